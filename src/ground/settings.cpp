#include "ground/settings.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ground/failure.h"
#include "ground/report.h"
#include "ground/run_state.h"

namespace kv17 {

settings_t settings;

void reset_settings() {
  settings = settings_t();
}

namespace {

// The keyword table; the index of an entry selects its handling.
const char* const kKeywords[] = {
    "/*",
    "PROBABILITIES",
    "SHOW_AL_STRUCTURE",
    "SHOW_HIT_STRUCTURE",
    "SHOW_UNSELECTED_ALIGNMENTS",
    "VERBOSE",
    "USE_ABBREVIATIONS",
    "SHOW_ALL_PARSING_ALIGNMENTS",
    "ID_C_SYMBOL_CONSTRAINT",
    "RECOGNISE_BRACKETS",
    "RECOGNISE_XML_BRACKETS",
    "BRACKETS_ID_SYMBOL_CONSTRAINT",
    "MATCH_ALL_DATA_SYMBOLS",
    "MATCH_ALL_DATA_SYMBOLS_IN_COMPOSITE_ALIGNMENTS",
    "MATCH_ALL_DATA_SYMBOLS_IN_HIERARCHICAL_ALIGNMENTS",
    "MATCH_ALL_NEW_SYMBOLS",
    "COMBINE_ALIGNMENTS",
    "ONLY_ONE_NEW_PATTERN_IN_EACH_ALIGNMENT",
    "ALIGNMENT_FORMAT",
    "HIT_STRUCTURE_ROWS",
    "FAIL_SCORE",
    "COST_FACTOR",
    "KEEP_ROWS",
    "DRIVING_KEEP_ROWS",
    "BEST_ALIGNMENT_PRINT_LIMIT",
    "FIGURE_ID",
    "MAX_NEW_GAP",
    "MAX_OLD_GAP",
    "MAX_UNSUPPORTED_CYCLES",
    "MAX_ALIGNMENTS_IN_ONE_CYCLE",
    "ORIENTATION",
    "WRITE_AL_CHARS_LENGTH",
    "WRITE_SECTION_CHARS_LENGTH",
    "MINIMUM_FONT_HEIGHT",
    "MAXIMUM_FONT_HEIGHT",
    "WINDOW_SIZE",
    "COMBINATION_LIMIT",
    "AUDIT_TRAIL",
    "LAST_ITEM",
};
constexpr int kLastItem = 38;
static_assert(sizeof kKeywords / sizeof kKeywords[0] == kLastItem + 1);

const double kFontSizes[10] = {7.0, 8.0, 9.0, 10.0, 11.0, 12.0, 14.0, 17.28, 20.74, 24.88};

constexpr size_t kTokenCapacity = 100;  // a token has at most 99 characters

bool* switch_of(int index) {
  switch (index) {
    case 1:
      return &settings.PROBABILITIES;
    case 2:
      return &settings.SHOW_AL_STRUCTURE;
    case 3:
      return &settings.SHOW_HIT_STRUCTURE;
    case 4:
      return &settings.SHOW_UNSELECTED_ALIGNMENTS;
    case 5:
      return &settings.VERBOSE;
    case 6:
      return &settings.USE_ABBREVIATIONS;
    case 7:
      return &settings.SHOW_ALL_PARSING_ALIGNMENTS;
    case 8:
      return &settings.ID_C_SYMBOL_CONSTRAINT;
    case 9:
      return &settings.RECOGNISE_BRACKETS;
    case 10:
      return &settings.RECOGNISE_XML_BRACKETS;
    case 11:
      return &settings.BRACKETS_ID_SYMBOL_CONSTRAINT;
    case 12:
      return &settings.MATCH_ALL_DATA_SYMBOLS;
    case 13:
      return &settings.MATCH_ALL_DATA_SYMBOLS_IN_COMPOSITE_ALIGNMENTS;
    case 14:
      return &settings.MATCH_ALL_DATA_SYMBOLS_IN_HIERARCHICAL_ALIGNMENTS;
    case 15:
      return &settings.MATCH_ALL_NEW_SYMBOLS;
    case 16:
      return &settings.COMBINE_ALIGNMENTS;
    case 17:
      return &settings.ONLY_ONE_NEW_PATTERN_IN_EACH_ALIGNMENT;
    case 37:
      return &settings.AUDIT_TRAIL;
    default:
      return nullptr;
  }
}

int* integer_of(int index) {
  switch (index) {
    case 19:
      return &settings.HIT_STRUCTURE_ROWS;
    case 20:
      return &settings.FAIL_SCORE;
    case 22:
      return &settings.KEEP_ROWS;
    case 23:
      return &settings.DRIVING_KEEP_ROWS;
    case 24:
      return &settings.BEST_ALIGNMENT_PRINT_LIMIT;
    case 26:
      return &settings.MAX_NEW_GAP;
    case 27:
      return &settings.MAX_OLD_GAP;
    case 28:
      return &settings.MAX_UNSUPPORTED_CYCLES;
    case 29:
      return &settings.MAX_ALIGNMENTS_IN_ONE_CYCLE;
    case 31:
      return &settings.WRITE_AL_CHARS_LENGTH;
    case 32:
      return &settings.WRITE_SECTION_CHARS_LENGTH;
    case 35:
      return &settings.WINDOW_SIZE;
    case 36:
      return &settings.COMBINATION_LIMIT;
    default:
      return nullptr;
  }
}

double* real_of(int index) {
  switch (index) {
    case 21:
      return &settings.COST_FACTOR;
    case 33:
      return &settings.MINIMUM_FONT_HEIGHT;
    case 34:
      return &settings.MAXIMUM_FONT_HEIGHT;
    default:
      return nullptr;
  }
}

// A reader of the parameters text: white-space separated tokens, and the
// number conversions that read from the same position.
class parameter_reader {
 public:
  parameter_reader(const char* text, size_t length) : text_(text), length_(length) {}

  bool starts_with_parameters() {
    if (length_ < 10 || memcmp(text_, "PARAMETERS", 10) != 0) return false;
    pos_ = 10;
    return true;
  }

  // The next token, or false at the end of the text.
  bool token(std::string& out) {
    skip_space();
    if (pos_ >= length_) return false;
    size_t start = pos_;
    while (pos_ < length_ && !is_space(text_[pos_])) ++pos_;
    if (pos_ - start >= kTokenCapacity) {
      fatal_error("A word of the parameters file is longer than 99 characters");
    }
    out.assign(text_ + start, pos_ - start);
    return true;
  }

  std::string token_or_fail(const char* expected) {
    std::string t;
    if (!token(t)) fail_at_end(expected);
    return t;
  }

  [[noreturn]] static void fail_at_end(const char* expected) {
    std::string message = "Unexpected end of parameters file: ";
    message += expected;
    message += " expected";
    fatal_error(message.c_str());
  }

  // Reads a decimal integer as a "%d" conversion reads it: leading white
  // space, an optional sign and the longest run of digits. Returns false
  // (nothing stored) when no digit follows.
  bool integer(const char* keyword, int& value) {
    skip_space();
    if (pos_ >= length_) fail_at_end("a whole number");
    size_t start = pos_;
    bool negative = false;
    if (text_[pos_] == '+' || text_[pos_] == '-') {
      negative = text_[pos_] == '-';
      ++pos_;
    }
    size_t digits_start = pos_;
    long long magnitude = 0;
    bool too_large = false;
    while (pos_ < length_ && isdigit(static_cast<unsigned char>(text_[pos_]))) {
      if (!too_large) {
        magnitude = magnitude * 10 + (text_[pos_] - '0');
        if (magnitude > static_cast<long long>(INT_MAX) + 1) too_large = true;
      }
      ++pos_;
    }
    if (pos_ == digits_start) return false;
    long long signed_value = negative ? -magnitude : magnitude;
    if (too_large || signed_value > INT_MAX || signed_value < INT_MIN) {
      std::string shown(text_ + start, std::min<size_t>(pos_ - start, 40));
      if (pos_ - start > 40) shown += "...";
      std::string message = "The value ";
      message += shown;
      message += " of ";
      message += keyword;
      message += " does not fit a 32-bit integer";
      fatal_error(message.c_str());
    }
    value = static_cast<int>(signed_value);
    return true;
  }

  // Reads a real as a "%lg" conversion reads it. Returns false when no
  // number can be read here.
  bool real(double& value) {
    skip_space();
    if (pos_ >= length_) fail_at_end("a number");
    // The conversion needs a terminated text; a copy of the rest of this
    // run of non-blank characters is enough, since a number has no blank.
    size_t end = pos_;
    while (end < length_ && !is_space(text_[end]) && text_[end] != '\0') ++end;
    std::string piece(text_ + pos_, end - pos_);
    char* stop = nullptr;
    double v = strtod(piece.c_str(), &stop);
    if (stop == piece.c_str()) return false;
    pos_ += static_cast<size_t>(stop - piece.c_str());
    value = v;
    return true;
  }

 private:
  static bool is_space(char c) { return isspace(static_cast<unsigned char>(c)) != 0; }
  void skip_space() {
    while (pos_ < length_ && is_space(text_[pos_])) ++pos_;
  }

  const char* text_;
  size_t length_;
  size_t pos_ = 0;
};

[[noreturn]] void invalid_value(const std::string& value) {
  report_printf("%s%s", value.c_str(), "\n\n");
  fatal_error("Invalid parameter");
}

void snap_minimum_font_height() {
  double value = settings.MINIMUM_FONT_HEIGHT;
  int found = -1;
  for (int i = 0; i < 10; ++i) {
    if (kFontSizes[i] >= value) {
      found = i;
      break;
    }
  }
  if (found < 0) {
    fatal_error(
        "MINIMUM_FONT_HEIGHT is \t\t\t\t\t\t\t\t\t\t\t\t\tlarger than the largest "
        "\t\t\t\t\t\t\t\t\t\t\t\t\tavailable font size");
  }
  if (kFontSizes[found] == value) {
    report_printf("%s%1.2f%s", "MINIMUM_FONT_HEIGHT is ", value, " pt\n\n");
  } else {
    report_printf("%s%1.2f%s", "MINIMUM_FONT_HEIGHT changed from ", value, " pt to ");
    settings.MINIMUM_FONT_HEIGHT = kFontSizes[found];
    report_printf("%1.2f%s", kFontSizes[found], " pt\n\n");
  }
}

void snap_maximum_font_height() {
  double value = settings.MAXIMUM_FONT_HEIGHT;
  int found = -1;
  for (int i = 9; i >= 0; --i) {
    if (kFontSizes[i] <= value) {
      found = i;
      break;
    }
  }
  if (found < 0) {
    fatal_error("MAXIMUM_FONT_HEIGHT is \t\t\t\t\tsmaller than the smallest available font size");
  }
  if (kFontSizes[found] == value) {
    report_printf("%s%1.2f%s", "MAXIMUM_FONT_HEIGHT is ", value, " pt\n\n");
  } else {
    report_printf("%s%1.2f%s", "MAXIMUM_FONT_HEIGHT changed from ", value, " pt to ");
    settings.MAXIMUM_FONT_HEIGHT = kFontSizes[found];
    report_printf("%1.2f%s", kFontSizes[found], " pt\n\n");
  }
}

void final_checks() {
  if (settings.MAXIMUM_FONT_HEIGHT < settings.MINIMUM_FONT_HEIGHT)
    fatal_error("MAXIMUM_FONT_HEIGHT is smaller than MINIMUM_FONT_HEIGHT");
  if (settings.RECOGNISE_BRACKETS && settings.RECOGNISE_XML_BRACKETS)
    fatal_error("recognise_brackets and recognise_xml_brackets should not \t\t\tboth be true.");
  if (settings.BRACKETS_ID_SYMBOL_CONSTRAINT && !settings.RECOGNISE_BRACKETS)
    fatal_error(
        "Invalid combination of brackets_id_symbol_constraint \t\t\tand recognise_brackets.");
  if (settings.DRIVING_KEEP_ROWS > settings.KEEP_ROWS)
    fatal_error("DRIVING_KEEP_ROWS must be <= KEEP_ROWS.");
  // Both settings size tables allocated at start-up.
  if (settings.HIT_STRUCTURE_ROWS > kMaxHitStructureRows)
    fatal_error("HIT_STRUCTURE_ROWS is too large (the largest value accepted is 10000000)");
  if (settings.WRITE_AL_CHARS_LENGTH > kMaxWriteAlCharsLength)
    fatal_error("WRITE_AL_CHARS_LENGTH is too large (the largest value accepted is 1000000)");
  if (settings.COMBINE_ALIGNMENTS && !settings.ONLY_ONE_NEW_PATTERN_IN_EACH_ALIGNMENT) {
    report_puts("COMBINE_ALIGNMENTS has been set to OFF because\n");
    report_puts("ONLY_ONE_NEW_PATTERN_IN_EACH_ALIGNMENT is OFF.\n\n");
    settings.COMBINE_ALIGNMENTS = false;
  }
}

}  // namespace

void read_parameters_from(const char* text, unsigned long length) {
  parameter_reader reader(text, length);
  if (!reader.starts_with_parameters())
    fatal_error("The parameters file does not begin with the word PARAMETERS");
  std::string tok = reader.token_or_fail("END_PARAMETERS");
  while (tok != "END_PARAMETERS") {
    int index = 0;
    while (index < kLastItem && tok != kKeywords[index]) ++index;
    if (index == kLastItem && tok != kKeywords[kLastItem]) {
      report_printf("%s%s", tok.c_str(), "\n\n");
      fatal_error("Parameter not identified");
    }
    const char* keyword = kKeywords[index];
    if (index == 0) {
      std::string word;
      do {
        if (!reader.token(word)) parameter_reader::fail_at_end("the end of a comment */");
      } while (word != "*/");
    } else if (bool* sw = switch_of(index)) {
      std::string value = reader.token_or_fail("ON or OFF");
      if (value == "ON") {
        *sw = true;
      } else if (value == "OFF") {
        *sw = false;
      } else {
        invalid_value(value);
      }
    } else if (index == 18) {
      std::string value = reader.token_or_fail("H or V");
      if (value == "H") {
        settings.ALIGNMENT_FORMAT = 'H';
      } else if (value == "V") {
        settings.ALIGNMENT_FORMAT = 'V';
      } else {
        invalid_value(value);
      }
    } else if (index == 30) {
      std::string value = reader.token_or_fail("LANDSCAPE or PORTRAIT");
      if (value == "LANDSCAPE") {
        settings.ORIENTATION = 0;
      } else if (value == "PORTRAIT") {
        settings.ORIENTATION = 1;
      } else {
        invalid_value(value);
      }
    } else if (int* integer = integer_of(index)) {
      reader.integer(keyword, *integer);
      if (index == 22 && settings.KEEP_ROWS > 200) fatal_error("keep_rows too large");
    } else if (double* real = real_of(index)) {
      if (reader.real(*real)) {
        if (index == 21 && !std::isfinite(settings.COST_FACTOR))
          fatal_error("COST_FACTOR must be a finite number");
        if (index == 33) snap_minimum_font_height();
        if (index == 34) snap_maximum_font_height();
      }
    } else if (index == 25) {
      std::string value = reader.token_or_fail("a word for FIGURE_ID");
      if (value.size() > 19) fatal_error("FIGURE_ID is longer than 19 characters");
      memcpy(settings.FIGURE_ID, value.c_str(), value.size() + 1);
    } else {
      report_printf("%d%s", index, "\n\n");
      fatal_error("Default reached in read_parameters");
    }
    tok = reader.token_or_fail("END_PARAMETERS");
  }
  final_checks();
}

void read_parameters() {
  std::string text;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, run.parameters_file)) > 0) text.append(buffer, n);
  read_parameters_from(text.data(), text.size());
}

const char* parameter_keyword(int index) {
  return index >= 0 && index <= kLastItem ? kKeywords[index] : nullptr;
}

bool is_switch_keyword(int index) {
  return switch_of(index) != nullptr;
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
  const settings_t& s = settings;
  auto sw = [](const char* label, bool value) {
    report_printf("%s%s%s", label, name_of(-1, value ? 1 : 0), "\n\n");
  };
  auto integer = [](const char* label, int value) {
    report_printf("%s%d%s", label, value, "\n\n");
  };
  auto real = [](const char* label, double value) {
    report_printf("%s%1.2f%s", label, value, "\n\n");
  };
  report_puts("PARAMETERS:\n\n");
  sw("PROBABILITIES = ", s.PROBABILITIES);
  sw("SHOW_AL_STRUCTURE = ", s.SHOW_AL_STRUCTURE);
  sw("SHOW_HIT_STRUCTURE = ", s.SHOW_HIT_STRUCTURE);
  sw("SHOW_UNSELECTED_ALIGNMENTS = ", s.SHOW_UNSELECTED_ALIGNMENTS);
  sw("VERBOSE = ", s.VERBOSE);
  sw("USE_ABBREVIATIONS = ", s.USE_ABBREVIATIONS);
  sw("SHOW_ALL_PARSING_ALIGNMENTS = ", s.SHOW_ALL_PARSING_ALIGNMENTS);
  sw("ID_C_SYMBOL_CONSTRAINT = ", s.ID_C_SYMBOL_CONSTRAINT);
  sw("RECOGNISE_BRACKETS = ", s.RECOGNISE_BRACKETS);
  sw("RECOGNISE_XML_BRACKETS = ", s.RECOGNISE_XML_BRACKETS);
  sw("BRACKETS_ID_SYMBOL_CONSTRAINT = ", s.BRACKETS_ID_SYMBOL_CONSTRAINT);
  sw("MATCH_ALL_DATA_SYMBOLS = ", s.MATCH_ALL_DATA_SYMBOLS);
  sw("MATCH_ALL_DATA_SYMBOLS_IN_COMPOSITE_ALIGNMENTS = ",
     s.MATCH_ALL_DATA_SYMBOLS_IN_COMPOSITE_ALIGNMENTS);
  sw("MATCH_ALL_DATA_SYMBOLS_IN_HIERARCHICAL_ALIGNMENTS = ",
     s.MATCH_ALL_DATA_SYMBOLS_IN_HIERARCHICAL_ALIGNMENTS);
  sw("MATCH_ALL_NEW_SYMBOLS = ", s.MATCH_ALL_NEW_SYMBOLS);
  sw("COMBINE_ALIGNMENTS = ", s.COMBINE_ALIGNMENTS);
  sw("ONLY_ONE_NEW_PATTERN_IN_EACH_ALIGNMENT = ", s.ONLY_ONE_NEW_PATTERN_IN_EACH_ALIGNMENT);
  // An absent format letter means vertical drawing, and is echoed so.
  report_printf("%s%s%s", "ALIGNMENT_FORMAT = ", name_of(s.ALIGNMENT_FORMAT == 'H' ? 'H' : 'V', 1),
                "\n\n");
  integer("HIT_STRUCTURE_ROWS = ", s.HIT_STRUCTURE_ROWS);
  integer("FAIL_SCORE = ", s.FAIL_SCORE);
  real("COST_FACTOR = ", s.COST_FACTOR);
  integer("KEEP_ROWS = ", s.KEEP_ROWS);
  integer("DRIVING_KEEP_ROWS = ", s.DRIVING_KEEP_ROWS);
  integer("BEST_ALIGNMENT_PRINT_LIMIT = ", s.BEST_ALIGNMENT_PRINT_LIMIT);
  report_printf("%s%s%s", "FIGURE_ID = ", s.FIGURE_ID, "\n\n");
  integer("MAX_NEW_GAP = ", s.MAX_NEW_GAP);
  integer("MAX_OLD_GAP = ", s.MAX_OLD_GAP);
  integer("MAX_UNSUPPORTED_CYCLES = ", s.MAX_UNSUPPORTED_CYCLES);
  integer("MAX_ALIGNMENTS_IN_ONE_CYCLE = ", s.MAX_ALIGNMENTS_IN_ONE_CYCLE);
  report_printf("%s%s%s", "ORIENTATION = ", name_of(s.ORIENTATION, 1), "\n\n");
  integer("WRITE_AL_CHARS_LENGTH = ", s.WRITE_AL_CHARS_LENGTH);
  integer("WRITE_SECTION_CHARS_LENGTH = ", s.WRITE_SECTION_CHARS_LENGTH);
  real("MINIMUM_FONT_SIZE = ", s.MINIMUM_FONT_HEIGHT);
  real("MAXIMUM_FONT_SIZE = ", s.MAXIMUM_FONT_HEIGHT);
  integer("WINDOW_SIZE = ", s.WINDOW_SIZE);
  integer("COMBINATION_LIMIT = ", s.COMBINATION_LIMIT);
  sw("AUDIT_TRAIL = ", s.AUDIT_TRAIL);
}

}  // namespace kv17
