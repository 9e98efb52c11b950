#include "ground/settings.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "ground/failure.h"
#include "ground/parameter_reader.h"
#include "ground/report.h"
#include "ground/run_context.h"
#include "ground/run_state.h"

namespace kv17 {

namespace {

// The settings of the current run, as the reader fills them.
settings_t& writable() {
  return ctx().settings;
}

// What a keyword is followed by in the parameters file.
enum class setting_kind {
  comment,  // "/*": words up to "*/" are passed over
  on_off,   // a switch: ON or OFF
  integer,  // a whole number, as a "%d" conversion reads it
  real,     // a number, as a "%lg" conversion reads it
  word,     // one word of at most 19 characters
  choice,   // one of two words, each storing its own value
  end,      // LAST_ITEM, the end of the table: no setting
};

// One word of a choice setting and the value it stores.
struct choice_word {
  const char* word;
  int stored;
};

// One keyword of the parameters file: how its value is read, which field it
// fills, its default, its checks and how it is echoed under "PARAMETERS:".
struct keyword_row {
  const char* keyword;
  setting_kind kind;
  // The field filled: the one member of its kind (none for comment and end).
  bool settings_t::*on_off = nullptr;
  int settings_t::*integer = nullptr;  // integer and choice
  double settings_t::*real = nullptr;
  char (settings_t::*word)[20] = nullptr;
  double default_value = 0;  // of a number, switch (0 OFF) or choice; a word's is empty
  const char* echo_label = nullptr;
  // integer: a larger value ends the run at once with too_large.
  int at_most = 0;
  const char* too_large = nullptr;
  // real: run right after a value is read (checks, snapping of font sizes).
  void (*after_read)() = nullptr;
  // integer: a larger value ends the run in the final checks with final_message.
  int final_at_most = 0;
  const char* final_message = nullptr;
  // choice: the two words, what the value expected is called at the end of
  // the file, and the code echoed when the setting holds neither.
  choice_word choices[2] = {};
  const char* expected = nullptr;
  int unset_echo_code = 0;
};

void check_cost_factor();
void snap_minimum_font_height();
void snap_maximum_font_height();

constexpr keyword_row on_off(const char* keyword, bool settings_t::*field, const char* label) {
  keyword_row r{keyword, setting_kind::on_off};
  r.on_off = field;
  r.echo_label = label;
  return r;
}

constexpr keyword_row integer(const char* keyword, int settings_t::*field, const char* label) {
  keyword_row r{keyword, setting_kind::integer};
  r.integer = field;
  r.echo_label = label;
  return r;
}

constexpr keyword_row checked_integer(keyword_row r, int at_most, const char* too_large) {
  r.at_most = at_most;
  r.too_large = too_large;
  return r;
}

constexpr keyword_row finally_checked_integer(keyword_row r, int at_most, const char* message) {
  r.final_at_most = at_most;
  r.final_message = message;
  return r;
}

constexpr keyword_row real(const char* keyword, double settings_t::*field, const char* label,
                           void (*after_read)()) {
  keyword_row r{keyword, setting_kind::real};
  r.real = field;
  r.echo_label = label;
  r.after_read = after_read;
  return r;
}

constexpr keyword_row choice(const char* keyword, int settings_t::*field, const char* label,
                             choice_word first, choice_word second, const char* expected,
                             int unset_echo_code) {
  keyword_row r{keyword, setting_kind::choice};
  r.integer = field;
  r.echo_label = label;
  r.choices[0] = first;
  r.choices[1] = second;
  r.expected = expected;
  r.unset_echo_code = unset_echo_code;
  return r;
}

constexpr keyword_row word(const char* keyword, char (settings_t::*field)[20], const char* label) {
  keyword_row r{keyword, setting_kind::word};
  r.word = field;
  r.echo_label = label;
  return r;
}

using S = settings_t;

// The keyword table, in the order a token is looked up and the settings are
// echoed. The position of LAST_ITEM is the number written when that word is
// met as a keyword.
constexpr keyword_row kKeywords[] = {
    {"/*", setting_kind::comment},
    on_off("PROBABILITIES", &S::PROBABILITIES, "PROBABILITIES = "),
    on_off("SHOW_AL_STRUCTURE", &S::SHOW_AL_STRUCTURE, "SHOW_AL_STRUCTURE = "),
    on_off("SHOW_HIT_STRUCTURE", &S::SHOW_HIT_STRUCTURE, "SHOW_HIT_STRUCTURE = "),
    on_off("SHOW_UNSELECTED_ALIGNMENTS", &S::SHOW_UNSELECTED_ALIGNMENTS,
           "SHOW_UNSELECTED_ALIGNMENTS = "),
    on_off("VERBOSE", &S::VERBOSE, "VERBOSE = "),
    on_off("USE_ABBREVIATIONS", &S::USE_ABBREVIATIONS, "USE_ABBREVIATIONS = "),
    on_off("SHOW_ALL_PARSING_ALIGNMENTS", &S::SHOW_ALL_PARSING_ALIGNMENTS,
           "SHOW_ALL_PARSING_ALIGNMENTS = "),
    on_off("ID_C_SYMBOL_CONSTRAINT", &S::ID_C_SYMBOL_CONSTRAINT, "ID_C_SYMBOL_CONSTRAINT = "),
    on_off("RECOGNISE_BRACKETS", &S::RECOGNISE_BRACKETS, "RECOGNISE_BRACKETS = "),
    on_off("RECOGNISE_XML_BRACKETS", &S::RECOGNISE_XML_BRACKETS, "RECOGNISE_XML_BRACKETS = "),
    on_off("BRACKETS_ID_SYMBOL_CONSTRAINT", &S::BRACKETS_ID_SYMBOL_CONSTRAINT,
           "BRACKETS_ID_SYMBOL_CONSTRAINT = "),
    on_off("MATCH_ALL_DATA_SYMBOLS", &S::MATCH_ALL_DATA_SYMBOLS, "MATCH_ALL_DATA_SYMBOLS = "),
    on_off("MATCH_ALL_DATA_SYMBOLS_IN_COMPOSITE_ALIGNMENTS",
           &S::MATCH_ALL_DATA_SYMBOLS_IN_COMPOSITE_ALIGNMENTS,
           "MATCH_ALL_DATA_SYMBOLS_IN_COMPOSITE_ALIGNMENTS = "),
    on_off("MATCH_ALL_DATA_SYMBOLS_IN_HIERARCHICAL_ALIGNMENTS",
           &S::MATCH_ALL_DATA_SYMBOLS_IN_HIERARCHICAL_ALIGNMENTS,
           "MATCH_ALL_DATA_SYMBOLS_IN_HIERARCHICAL_ALIGNMENTS = "),
    on_off("MATCH_ALL_NEW_SYMBOLS", &S::MATCH_ALL_NEW_SYMBOLS, "MATCH_ALL_NEW_SYMBOLS = "),
    on_off("COMBINE_ALIGNMENTS", &S::COMBINE_ALIGNMENTS, "COMBINE_ALIGNMENTS = "),
    on_off("ONLY_ONE_NEW_PATTERN_IN_EACH_ALIGNMENT", &S::ONLY_ONE_NEW_PATTERN_IN_EACH_ALIGNMENT,
           "ONLY_ONE_NEW_PATTERN_IN_EACH_ALIGNMENT = "),
    // Without a letter alignments are drawn vertically, and echoed so.
    choice("ALIGNMENT_FORMAT", &S::ALIGNMENT_FORMAT, "ALIGNMENT_FORMAT = ", {"H", 'H'}, {"V", 'V'},
           "H or V", 'V'),
    // Sizes tables allocated at start-up.
    finally_checked_integer(
        integer("HIT_STRUCTURE_ROWS", &S::HIT_STRUCTURE_ROWS, "HIT_STRUCTURE_ROWS = "),
        kMaxHitStructureRows,
        "HIT_STRUCTURE_ROWS is too large (the largest value accepted is 10000000)"),
    integer("FAIL_SCORE", &S::FAIL_SCORE, "FAIL_SCORE = "),
    real("COST_FACTOR", &S::COST_FACTOR, "COST_FACTOR = ", check_cost_factor),
    checked_integer(integer("KEEP_ROWS", &S::KEEP_ROWS, "KEEP_ROWS = "), 200,
                    "keep_rows too large"),
    integer("DRIVING_KEEP_ROWS", &S::DRIVING_KEEP_ROWS, "DRIVING_KEEP_ROWS = "),
    integer("BEST_ALIGNMENT_PRINT_LIMIT", &S::BEST_ALIGNMENT_PRINT_LIMIT,
            "BEST_ALIGNMENT_PRINT_LIMIT = "),
    word("FIGURE_ID", &S::FIGURE_ID, "FIGURE_ID = "),
    integer("MAX_NEW_GAP", &S::MAX_NEW_GAP, "MAX_NEW_GAP = "),
    integer("MAX_OLD_GAP", &S::MAX_OLD_GAP, "MAX_OLD_GAP = "),
    integer("MAX_UNSUPPORTED_CYCLES", &S::MAX_UNSUPPORTED_CYCLES, "MAX_UNSUPPORTED_CYCLES = "),
    integer("MAX_ALIGNMENTS_IN_ONE_CYCLE", &S::MAX_ALIGNMENTS_IN_ONE_CYCLE,
            "MAX_ALIGNMENTS_IN_ONE_CYCLE = "),
    choice("ORIENTATION", &S::ORIENTATION, "ORIENTATION = ", {"LANDSCAPE", 0}, {"PORTRAIT", 1},
           "LANDSCAPE or PORTRAIT", 0),
    // Sizes the line buffers of the horizontal drawings.
    finally_checked_integer(
        integer("WRITE_AL_CHARS_LENGTH", &S::WRITE_AL_CHARS_LENGTH, "WRITE_AL_CHARS_LENGTH = "),
        kMaxWriteAlCharsLength,
        "WRITE_AL_CHARS_LENGTH is too large (the largest value accepted is 1000000)"),
    integer("WRITE_SECTION_CHARS_LENGTH", &S::WRITE_SECTION_CHARS_LENGTH,
            "WRITE_SECTION_CHARS_LENGTH = "),
    real("MINIMUM_FONT_HEIGHT", &S::MINIMUM_FONT_HEIGHT,
         "MINIMUM_FONT_SIZE = ", snap_minimum_font_height),
    real("MAXIMUM_FONT_HEIGHT", &S::MAXIMUM_FONT_HEIGHT,
         "MAXIMUM_FONT_SIZE = ", snap_maximum_font_height),
    integer("WINDOW_SIZE", &S::WINDOW_SIZE, "WINDOW_SIZE = "),
    integer("COMBINATION_LIMIT", &S::COMBINATION_LIMIT, "COMBINATION_LIMIT = "),
    on_off("AUDIT_TRAIL", &S::AUDIT_TRAIL, "AUDIT_TRAIL = "),
    {"LAST_ITEM", setting_kind::end},
};
constexpr int kRows = sizeof kKeywords / sizeof kKeywords[0];
static_assert(kRows == 39);

// Every setting at the default of its row.
constexpr settings_t defaults_of_table() {
  settings_t d;
  for (const keyword_row& row : kKeywords) {
    switch (row.kind) {
      case setting_kind::on_off:
        d.*row.on_off = row.default_value != 0;
        break;
      case setting_kind::integer:
      case setting_kind::choice:
        d.*row.integer = static_cast<int>(row.default_value);
        break;
      case setting_kind::real:
        d.*row.real = row.default_value;
        break;
      case setting_kind::word:
        (d.*row.word)[0] = '\0';
        break;
      case setting_kind::comment:
      case setting_kind::end:
        break;
    }
  }
  return d;
}
constexpr settings_t kDefaults = defaults_of_table();

const double kFontSizes[10] = {7.0, 8.0, 9.0, 10.0, 11.0, 12.0, 14.0, 17.28, 20.74, 24.88};

[[noreturn]] void invalid_value(const std::string& value) {
  report_printf("%s%s", value.c_str(), "\n\n");
  fatal_error("Invalid parameter");
}

// Snaps a font height just read to an available size: the first size at
// or above it (the minimum, searching upwards) or at or below it (the maximum,
// searching downwards), and reports the result.
void snap_font_height(double& height, bool upwards, const char* is, const char* changed,
                      const char* none) {
  double value = height;
  int found = -1;
  for (int k = 0; k < 10; ++k) {
    int i = upwards ? k : 9 - k;
    if (upwards ? kFontSizes[i] >= value : kFontSizes[i] <= value) {
      found = i;
      break;
    }
  }
  if (found < 0) fatal_error(none);
  const bool same = kFontSizes[found] == value;
  if (same) {
    report_printf("%s%1.2f%s", is, value, " pt\n\n");
  } else {
    report_printf("%s%1.2f%s", changed, value, " pt to ");
    height = kFontSizes[found];
    report_printf("%1.2f%s", kFontSizes[found], " pt\n\n");
  }
  if (notes_wanted()) {
    char note[160];
    if (same) {
      snprintf(note, sizeof note, "%s%1.2f pt", is, value);
    } else {
      snprintf(note, sizeof note, "%s%1.2f pt to %1.2f pt", changed, value, kFontSizes[found]);
    }
    note_written(note);
  }
}

void snap_minimum_font_height() {
  snap_font_height(writable().MINIMUM_FONT_HEIGHT, true, "MINIMUM_FONT_HEIGHT is ",
                   "MINIMUM_FONT_HEIGHT changed from ",
                   "MINIMUM_FONT_HEIGHT is \t\t\t\t\t\t\t\t\t\t\t\t\tlarger than the largest "
                   "\t\t\t\t\t\t\t\t\t\t\t\t\tavailable font size");
}

void snap_maximum_font_height() {
  snap_font_height(
      writable().MAXIMUM_FONT_HEIGHT, false, "MAXIMUM_FONT_HEIGHT is ",
      "MAXIMUM_FONT_HEIGHT changed from ",
      "MAXIMUM_FONT_HEIGHT is \t\t\t\t\tsmaller than the smallest available font size");
}

void check_cost_factor() {
  if (!std::isfinite(writable().COST_FACTOR)) fatal_error("COST_FACTOR must be a finite number");
}

// The checks of settings that depend on each other, and the upper limits of
// the table, run once END_PARAMETERS is read.
void final_checks() {
  const settings_t& s = writable();
  if (s.MAXIMUM_FONT_HEIGHT < s.MINIMUM_FONT_HEIGHT)
    fatal_error("MAXIMUM_FONT_HEIGHT is smaller than MINIMUM_FONT_HEIGHT");
  if (s.RECOGNISE_BRACKETS && s.RECOGNISE_XML_BRACKETS)
    fatal_error("recognise_brackets and recognise_xml_brackets should not \t\t\tboth be true.");
  if (s.BRACKETS_ID_SYMBOL_CONSTRAINT && !s.RECOGNISE_BRACKETS)
    fatal_error(
        "Invalid combination of brackets_id_symbol_constraint \t\t\tand recognise_brackets.");
  if (s.DRIVING_KEEP_ROWS > s.KEEP_ROWS) fatal_error("DRIVING_KEEP_ROWS must be <= KEEP_ROWS.");
  for (const keyword_row& row : kKeywords)
    if (row.final_message && s.*row.integer > row.final_at_most) fatal_error(row.final_message);
  if (s.COMBINE_ALIGNMENTS && !s.ONLY_ONE_NEW_PATTERN_IN_EACH_ALIGNMENT) {
    report_puts("COMBINE_ALIGNMENTS has been set to OFF because\n");
    report_puts("ONLY_ONE_NEW_PATTERN_IN_EACH_ALIGNMENT is OFF.\n\n");
    if (notes_wanted())
      note_written(
          "COMBINE_ALIGNMENTS has been set to OFF because\nONLY_ONE_NEW_PATTERN_IN_EACH_ALIGNMENT "
          "is OFF.");
    writable().COMBINE_ALIGNMENTS = false;
  }
}

// The row of the keyword tok, or none. LAST_ITEM is found like any keyword.
const keyword_row* find_keyword(const std::string& tok) {
  for (const keyword_row& row : kKeywords)
    if (tok == row.keyword) return &row;
  return nullptr;
}

// Reads the value that follows row's keyword and stores it.
void read_value(parameter_reader& reader, const keyword_row& row) {
  switch (row.kind) {
    case setting_kind::comment: {
      std::string word;
      do {
        if (!reader.token(word)) parameter_reader::fail_at_end("the end of a comment */");
      } while (word != "*/");
      return;
    }
    case setting_kind::on_off: {
      std::string value = reader.token_or_fail("ON or OFF");
      if (value == "ON") {
        writable().*row.on_off = true;
      } else if (value == "OFF") {
        writable().*row.on_off = false;
      } else {
        invalid_value(value);
      }
      return;
    }
    case setting_kind::choice: {
      std::string value = reader.token_or_fail(row.expected);
      for (const choice_word& c : row.choices) {
        if (value == c.word) {
          writable().*row.integer = c.stored;
          return;
        }
      }
      invalid_value(value);
    }
    case setting_kind::integer:
      reader.integer(row.keyword, writable().*row.integer);
      if (row.too_large && writable().*row.integer > row.at_most) fatal_error(row.too_large);
      return;
    case setting_kind::real:
      if (reader.real(writable().*row.real) && row.after_read) row.after_read();
      return;
    case setting_kind::word: {
      std::string value = reader.token_or_fail("a word for FIGURE_ID");
      if (value.size() > 19) fatal_error("FIGURE_ID is longer than 19 characters");
      memcpy(writable().*row.word, value.c_str(), value.size() + 1);
      return;
    }
    case setting_kind::end:
      break;
  }
  report_printf("%d%s", static_cast<int>(&row - kKeywords), "\n\n");
  fatal_error("Default reached in read_parameters");
}

}  // namespace

settings_t& test_settings() {
  return writable();
}

void reset_settings() {
  writable() = kDefaults;
}

namespace {

// Reads the whole parameters text from reader.
void read_with(parameter_reader& reader) {
  if (!reader.starts_with_parameters())
    fatal_error("The parameters file does not begin with the word PARAMETERS");
  std::string tok = reader.token_or_fail("END_PARAMETERS");
  while (tok != "END_PARAMETERS") {
    const keyword_row* row = find_keyword(tok);
    if (!row) {
      report_printf("%s%s", tok.c_str(), "\n\n");
      fatal_error("Parameter not identified");
    }
    read_value(reader, *row);
    tok = reader.token_or_fail("END_PARAMETERS");
  }
  final_checks();
}

}  // namespace

void read_parameters_from(const char* text, unsigned long length) {
  parameter_reader reader(text, length);
  read_with(reader);
}

void read_parameters() {
  // Read in chunks: the file may be of any size (even endless, from a pipe).
  auto reader = std::make_unique<parameter_reader>(run().parameters_file);
  read_with(*reader);
}

const char* parameter_keyword(int index) {
  return index >= 0 && index < kRows ? kKeywords[index].keyword : nullptr;
}

bool is_switch_keyword(int index) {
  return index >= 0 && index < kRows && kKeywords[index].kind == setting_kind::on_off;
}

const char* name_of(int code, int flag) {
  switch (code) {
    case -1:
      return flag == 1 ? "ON" : "OFF";
    case 0:
      return "LANDSCAPE";
    case 1:
      return "PORTRAIT";
    case 'H':
      return "HORIZONTAL";
    case 'V':
      return "VERTICAL";
    default:
      return "INVALID CONVERSION";
  }
}

void echo_parameters() {
  report_puts("PARAMETERS:\n\n");
  for (const keyword_row& row : kKeywords) {
    const settings_t& s = settings();
    if (row.kind == setting_kind::comment || row.kind == setting_kind::end) continue;
    // Each line is the label, the value and a blank line.
    report_puts(row.echo_label);
    switch (row.kind) {
      case setting_kind::on_off:
        report_puts(name_of(-1, s.*row.on_off ? 1 : 0));
        break;
      case setting_kind::integer:
        report_int(s.*row.integer);
        break;
      case setting_kind::real:
        report_fixed(s.*row.real, 2);
        break;
      case setting_kind::word:
        report_puts(s.*row.word);
        break;
      case setting_kind::choice: {
        int code = row.unset_echo_code;
        for (const choice_word& c : row.choices)
          if (s.*row.integer == c.stored) code = c.stored;
        report_puts(name_of(code, 1));
        break;
      }
      case setting_kind::comment:
      case setting_kind::end:
        break;
    }
    report_write("\n\n", 2);
  }
}

}  // namespace kv17
