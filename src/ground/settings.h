// The settings of one run, read once from the parameters file. Every field is
// named by its keyword; a keyword the file does not give keeps its default,
// which is zero for every setting (switches OFF). One table in settings.cpp
// says, for each keyword, its kind, its field, its default, its checks and
// its echo: the reader, the final checks and the echo all walk it.
#pragma once

namespace kv17 {

struct settings_t {
  bool PROBABILITIES = false;
  bool SHOW_AL_STRUCTURE = false;
  bool SHOW_HIT_STRUCTURE = false;
  bool SHOW_UNSELECTED_ALIGNMENTS = false;
  bool VERBOSE = false;
  bool USE_ABBREVIATIONS = false;
  bool SHOW_ALL_PARSING_ALIGNMENTS = false;
  bool ID_C_SYMBOL_CONSTRAINT = false;
  bool RECOGNISE_BRACKETS = false;
  bool RECOGNISE_XML_BRACKETS = false;
  bool BRACKETS_ID_SYMBOL_CONSTRAINT = false;
  bool MATCH_ALL_DATA_SYMBOLS = false;
  bool MATCH_ALL_DATA_SYMBOLS_IN_COMPOSITE_ALIGNMENTS = false;
  bool MATCH_ALL_DATA_SYMBOLS_IN_HIERARCHICAL_ALIGNMENTS = false;
  bool MATCH_ALL_NEW_SYMBOLS = false;
  bool COMBINE_ALIGNMENTS = false;
  bool ONLY_ONE_NEW_PATTERN_IN_EACH_ALIGNMENT = false;
  int ALIGNMENT_FORMAT = 0;  // 'H', 'V' or 0 when not given (drawn vertically)
  int HIT_STRUCTURE_ROWS = 0;
  int FAIL_SCORE = 0;
  double COST_FACTOR = 0.0;
  int KEEP_ROWS = 0;
  int DRIVING_KEEP_ROWS = 0;
  int BEST_ALIGNMENT_PRINT_LIMIT = 0;
  char FIGURE_ID[20] = {0};
  int MAX_NEW_GAP = 0;
  int MAX_OLD_GAP = 0;
  int MAX_UNSUPPORTED_CYCLES = 0;
  int MAX_ALIGNMENTS_IN_ONE_CYCLE = 0;
  int ORIENTATION = 0;  // 0 LANDSCAPE, 1 PORTRAIT
  int WRITE_AL_CHARS_LENGTH = 0;
  int WRITE_SECTION_CHARS_LENGTH = 0;
  double MINIMUM_FONT_HEIGHT = 0.0;
  double MAXIMUM_FONT_HEIGHT = 0.0;
  int WINDOW_SIZE = 0;
  int COMBINATION_LIMIT = 0;
  bool AUDIT_TRAIL = false;
};

// The settings of a run live in its context (ground/run_context.h), read
// through settings. Written only by the reader of ground/settings.cpp (and
// by test_settings).

// For tests only: the settings, writable, so that a test can set up a case
// without a parameters file. The program never calls it.
settings_t& test_settings();

// Puts every setting back to its default (start-up state).
void reset_settings();

// Largest accepted sizes of the tables allocated from the settings.
constexpr int kMaxHitStructureRows = 10000000;
constexpr int kMaxWriteAlCharsLength = 1000000;

// Reads the parameters file the driver opened (run.parameters_file), sets the
// settings and writes the notes of snapped font heights and of a switched-off
// COMBINE_ALIGNMENTS to the report. Ends the run on any error: an unknown
// keyword, a bad value, a value out of range, a failed final check, or the end
// of the file before END_PARAMETERS.
void read_parameters();

// The body of read_parameters, on text already in memory (length bytes, not
// necessarily terminated).
void read_parameters_from(const char* text, unsigned long length);

// The printed word of a switch (code -1, flag 1 for ON) or of an enumerated
// setting (its stored value as code); "INVALID CONVERSION" for any other code.
const char* name_of(int code, int flag);

// The keyword of entry index of the keyword table (0 is the comment mark
// "/*", 38 the end mark LAST_ITEM), or nullptr outside the table; and
// whether that entry is an ON/OFF switch.
const char* parameter_keyword(int index);
bool is_switch_keyword(int index);

// Writes "PARAMETERS:" and the echo of every setting, one line each.
void echo_parameters();

}  // namespace kv17
