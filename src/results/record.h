// What a run reached, collected for the JSON record and the HTML view at the
// points where the report prints it: the settings, the corpus with the cost
// of every symbol, the best alignments of every New pattern and window, the
// composite alignments, the probabilities and the way the run ended. The
// collected data are plain copies, so that they outlive the objects of the
// run and can be written after a fatal error.
#pragma once

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ground/settings.h"

namespace kv17 {

class group;
class sequence;

// One symbol of a corpus pattern.
struct symbol_record {
  std::string text;
  int type = -1;    // CODE_SYMBOL ... RXB, -1 unset
  int status = -1;  // ID, CONTENTS, BM, -1 unset
  double bit_cost = 0.0;
};

struct pattern_record {
  int id = 0;
  int frequency = 1;
  int first_symbol = 0;      // the number of its first symbol among all corpus symbols
  double coding_cost = 0.0;  // Old patterns only
  std::vector<symbol_record> symbols;
};

// What one row of a column (or of a display row) holds: a symbol of a
// corpus pattern, or nothing (pattern 0). A symbol that the record's corpus
// holds at (pattern, pos), with the same text, is named by its number among
// the corpus symbols; otherwise the record keeps a copy of its text.
struct cell_record {
  int pattern = 0;    // identifier of the pattern the symbol belongs to (-1: none named)
  int pos = -1;       // its position in that pattern
  int symbol = -1;    // its number among the corpus symbols (pattern_record::first_symbol + pos)
  int own_text = -1;  // else: its text in results_record::own_texts
  bool filled() const { return pattern != 0; }
};

// A line of the vertical drawing: the column it shows (-1: a line of its own
// for a New symbol no column matches), and the New symbol the drawing puts
// in its row 0 when the column has none there.
struct line_record {
  int column = -1;
  bool hit = false;
  cell_record new_symbol;
};

// An alignment as the report printed it.
struct alignment_record {
  int id = 0;
  int driving_source = 0;  // 0: none
  int target_source = 0;
  double NSC = 0.0, EC = 0.0, CR = 0.0, CD = 0.0, absolute_p = -1.0;
  int category = -1;
  // A composite alignment: the alignments it was combined from, in the
  // order of their New symbols; empty for any other.
  std::vector<int> parts;
  int new_symbols = 0;            // filled cells of row 0
  int new_symbols_matched = 0;    // of them, those in a hit column
  std::vector<int> row_patterns;  // per row, the pattern its first column names (0: none)
  // The columns: whether each is a hit, and its cells one row after the
  // other (column c, row r at cells[c * rows() + r]). The flags are bytes:
  // as a std::vector<bool> they cost 6,500 instructions more on the grammar
  // example with --json and --html (2027-01-04).
  std::vector<char> column_hit;
  std::vector<cell_record> cells;
  // The lines of the vertical drawing, in reading order (collected for the
  // view only).
  std::vector<line_record> lines;

  int rows() const { return static_cast<int>(row_patterns.size()); }
  int columns() const { return static_cast<int>(column_hit.size()); }
  const cell_record& cell(int column, int row) const { return cells[column * rows() + row]; }
};

// What row `row` of a drawing line holds (nullptr: nothing).
inline const cell_record* line_cell(const alignment_record& a, const line_record& line, int row) {
  const cell_record* c = nullptr;
  if (row == 0 && line.new_symbol.filled()) {
    c = &line.new_symbol;
  } else if (line.column >= 0 && row < a.rows()) {
    c = &a.cell(line.column, row);
  }
  return c && c->filled() ? c : nullptr;
}

// What one cycle of a window did, counted whether or not the trace is on.
struct cycle_record {
  int number = 0;            // from 1 within the window
  std::vector<int> driving;  // identifiers of the driving alignments (none in cycle 1)
  long long hits_added = 0;
  long long hit_nodes = 0;  // hit nodes made
  long long purges = 0;
  long long leaves = 0;  // leaves of the hit structure when forming began
  long long formed = 0;  // alignments formed
  std::vector<std::pair<std::string, long long>> refused;  // by reason, in order first met
  long long duplicates = 0;
  long long kept = 0;     // kept by the selection
  bool has_best = false;  // a best alignment exists after the cycle
  double best_CD = 0.0;   // its CD
};

struct window_record {
  int number = 0;
  int start = 0;
  int end = 0;
  std::vector<int> best;  // identifiers, sorted by CD, up to the print limit
  std::vector<cycle_record> cycles;
};

struct new_pattern_result {
  int id = 0;
  std::vector<window_record> windows;
  std::vector<int> best;  // identifiers, as printed after the last window
  // With MATCH_ALL_NEW_SYMBOLS: alignments of the window lists left out of
  // `best` because they do not match every New symbol.
  int left_out_not_all_new = 0;
  // The cycles of the window in progress, moved to its window_record when
  // it ends (a run that stops inside a window leaves them here).
  std::vector<cycle_record> open_cycles;
};

// A note or warning the report writes, and where it was written (0: not
// inside a New pattern, window or cycle).
struct note_record {
  std::string text;
  int pattern = 0, window = 0, cycle = 0;
};

struct composite_record {
  int pattern_number = 0, window_number = 0, cycle_number = 0;
  bool accepted = false;  // false: discarded, its New symbols out of order
  int alignment = 0;      // its identifier
};

struct alternative_record {
  alignment_record alignment;
  bool contained = false;  // another alternative was formed from it
  bool edited = false;     // redundant rows were removed and it was scored again
  double relative_p = 0.0;
};

struct pattern_probability {
  int id = 0;
  double p = 0.0;
};

struct symbol_probability {
  std::string text;
  double p = 0.0;
  bool inferred = false;  // no alternative matches a New symbol of this text
};

struct probability_record {
  double total_absolute_p = 0.0;
  std::vector<alternative_record> alternatives;  // in descending relative P
  std::vector<pattern_probability> patterns;     // in descending p
  std::vector<symbol_probability> symbols;       // in descending p
};

// Where the results come from: the program, its command line, digests of
// its two input files and the time of the run.
struct provenance_record {
  bool known = false;  // false until the run has its time (a refused run has none)
  std::vector<std::string> command_line;         // every argument, the program's name first
  std::string corpus_sha256, parameters_sha256;  // hex; empty: not read (or no JSON record)
  std::string date;                              // the report's date line
  std::string timestamp;           // the same time in ISO 8601, UTC ("2027-01-04T01:28:00Z")
  bool source_date_epoch = false;  // the time came from SOURCE_DATE_EPOCH
};

// The figures of the report's statistics section (written under
// AUDIT_TRAIL; collected either way once the New patterns are processed).
struct statistics_record {
  bool known = false;
  int original_alphabet_size = 0, current_alphabet_size = 0;
  int old_patterns = 0, new_patterns = 0;  // in the corpus
  int old_symbols = 0, new_symbols = 0;
  int final_alignments = 0;  // retained by the last selection
};

struct results_record {
  // What is collected for whom: the digests of the input files only for the
  // JSON record, the drawing lines of the alignments only for the view.
  bool for_the_record = true, for_the_view = true;
  provenance_record provenance;
  std::vector<std::string> files;  // in-file, parameters, out-file, latex-file
  bool settings_read = false;
  settings_t settings;
  bool corpus_read = false;
  bool costs_prepared = false;
  std::vector<pattern_record> new_patterns;
  std::vector<pattern_record> old_patterns;
  // Where each corpus pattern is, by identifier: 0 none, k > 0
  // new_patterns[k - 1], k < 0 old_patterns[-k - 1].
  std::vector<int> pattern_slots;
  int corpus_symbols = 0;  // how many symbols the patterns hold in all
  // Texts of cells that are not the corpus symbol at their place.
  std::vector<std::string> own_texts;
  // Every alignment printed as a best one or made as a composite, once, in
  // the order first met; an alignment does not change once it has been
  // retained (until the probabilities edit their alternatives, which are
  // kept apart).
  std::vector<alignment_record> alignments;
  std::unordered_map<int, size_t> alignment_index;  // identifier -> entry
  std::vector<new_pattern_result> results;          // per New pattern processed
  std::vector<composite_record> composites;
  bool processing_ended = false;
  bool probabilities_computed = false;
  probability_record probabilities;
  int status = -1;  // exit status; -1 while the run goes on
  std::string fatal_message;
  // Where the run was when it ended (0: not inside one).
  int stop_pattern = 0, stop_window = 0, stop_cycle = 0;
  int signal = 0;  // the signal that interrupted the run, 0 none
  std::vector<note_record> notes;
  statistics_record statistics;
  // The key of abbreviations, (abbreviation, text) as the report lists it
  // (empty without USE_ABBREVIATIONS).
  std::vector<std::pair<std::string, std::string>> key;
  // Every symbol text of the corpus with its frequency, in the alphabet's
  // order, once the costs are prepared.
  std::vector<std::pair<std::string, long long>> symbol_frequencies;
};

// The corpus pattern with that identifier, or nullptr.
const pattern_record* corpus_pattern(const results_record& record, int id);

// The corpus symbol at (pattern, pos), or nullptr.
const symbol_record* corpus_symbol(const results_record& record, int pattern, int pos);

// The text of a filled cell.
const std::string& cell_text(const results_record& record, const cell_record& cell);

// The record being collected (results_state::collected) is nullptr when the
// run writes neither a JSON record nor an HTML view: every collection point
// tests it first and costs nothing more then.

// A copy of an alignment with its scores, rows, columns and drawing lines
// (texts that are not those of the record's corpus are kept in record).
alignment_record record_alignment(results_record& record, sequence& alignment);

// Adds a copy of alignment to record.alignments unless its identifier is
// there already, and so on for the alignments it was built from (its
// driving and target sources that are not corpus patterns), back to the
// first cycle; gives the identifier.
int note_alignment(results_record& record, sequence& alignment);

// Collection points, each called by the run driver where the report prints
// the same things. All do nothing when no record is collected.
void collect_provenance(const std::vector<std::string>& command_line, long long time,
                        bool from_environment, const std::string& date_line);
void collect_settings();                      // after the settings' echo
void collect_corpus();                        // once the costs are prepared
void collect_new_pattern(sequence& pattern);  // before its windows
void collect_window();                        // after a window, its alignments sorted
void collect_best(sequence& alignment);       // a best alignment printed for the New pattern
void collect_left_out_not_all_new();          // one left out of them by MATCH_ALL_NEW_SYMBOLS
void collect_end_of_processing();             // after the probabilities step

// Takes the corpus as it stands when the run ends before collect_corpus
// (the costs then not prepared), and the way the run ended.
void collect_end_of_run(int status, const char* fatal_message);

// A composite alignment once its category and New order are known, with
// the alignments it was combined from (a group of them, in order).
void collect_composite(sequence& composite, bool accepted, group& parts);

// Any alignment the report prints with its scores (a trace, a selected or
// a new alignment).
void collect_printed(sequence& alignment);

// Starts collecting into record (nullptr: stops): sets the collected record
// and the observers of the lower layers.
void collect_results_into(results_record* record);

}  // namespace kv17
