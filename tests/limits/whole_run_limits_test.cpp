// Whole runs of small generated corpora at the fixed limits of the program:
// the largest accepted value runs to the end, one more ends the run with its
// message, and (under the sanitizers) nothing is written past a buffer.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "support/test_support.h"

namespace kv17::testing {
namespace {

namespace fs = std::filesystem;

// Settings that let alignments form: data symbols cost their bits, a hit
// sequence may start below zero, and one window holds a whole New pattern.
const char* const kBaseSettings =
    "COST_FACTOR 1.0\n"
    "FAIL_SCORE -20\n"
    "HIT_STRUCTURE_ROWS 500\n"
    "KEEP_ROWS 10\n"
    "DRIVING_KEEP_ROWS 5\n"
    "MAX_UNSUPPORTED_CYCLES 2\n"
    "MAX_ALIGNMENTS_IN_ONE_CYCLE 20\n"
    "WINDOW_SIZE 250\n";

// Runs KV17 on corpus and parameters written to a folder of this test's own.
class WholeRunTest : public Kv17Test {
 protected:
  void SetUp() override {
    Kv17Test::SetUp();
    // A fixed report date, given back to the other tests afterwards.
    const char* epoch = getenv("SOURCE_DATE_EPOCH");
    had_epoch_ = epoch != nullptr;
    if (had_epoch_) saved_epoch_ = epoch;
    setenv("SOURCE_DATE_EPOCH", "0", 1);
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "_" + info->name();
    for (char& c : name)
      if (!isalnum(static_cast<unsigned char>(c))) c = '_';
    dir_ = fs::temp_directory_path() / ("kv17_limits_" + name + "_" + std::to_string(getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    fs::remove_all(dir_);
    if (had_epoch_) {
      setenv("SOURCE_DATE_EPOCH", saved_epoch_.c_str(), 1);
    } else {
      unsetenv("SOURCE_DATE_EPOCH");
    }
    Kv17Test::TearDown();
  }

  // Runs the corpus with the base settings plus extra; returns the status and
  // leaves the report in report_.
  int run(const std::string& corpus, const std::string& extra = "") {
    write(dir_ / "corpus.txt", corpus);
    write(dir_ / "parameters.txt",
          "PARAMETERS\n" + std::string(kBaseSettings) + extra + "END_PARAMETERS\n");
    int status = run_kv17((dir_ / "corpus.txt").string(), (dir_ / "parameters.txt").string(),
                          (dir_ / "report.txt").string(), (dir_ / "report.tex").string());
    report_ = read_file((dir_ / "report.txt").string());
    return status;
  }

  // Runs and checks the outcome: status 0, or the report ending with the
  // message and a blank line.
  void expect_outcome(const std::string& corpus, const std::string& extra,
                      const std::string& message, const std::string& shows = "") {
    int status = run(corpus, extra);
    if (message.empty()) {
      EXPECT_EQ(status, 0) << tail();
      EXPECT_NE(report_.find(shows), std::string::npos) << shows;
    } else {
      EXPECT_EQ(status, 1);
      std::string end = message + "\n\n";
      ASSERT_GE(report_.size(), end.size());
      EXPECT_EQ(report_.substr(report_.size() - end.size()), end) << tail();
    }
  }

  // The line where two reports first differ, for a short failure message.
  static std::string first_difference(const std::string& a, const std::string& b) {
    size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
    size_t from = a.rfind('\n', at);
    from = from == std::string::npos ? 0 : from + 1;
    return "first difference at: " + a.substr(from, at - from + 40) +
           "\nagainst: " + b.substr(from, at - from + 40);
  }

  std::string tail() const {
    return report_.size() > 600 ? report_.substr(report_.size() - 600) : report_;
  }

  static void write(const fs::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary) << text;
  }

  fs::path dir_;
  std::string report_;
  bool had_epoch_ = false;
  std::string saved_epoch_;
};

// n symbols "<stem>0 <stem>1 ..." separated by spaces.
std::string numbered(const std::string& stem, int n, int from = 0) {
  std::string out;
  for (int i = from; i < from + n; ++i) out += stem + std::to_string(i) + " ";
  return out;
}

// A corpus of one New pattern and the given Old patterns.
std::string corpus_of(const std::string& new_pattern, const std::vector<std::string>& old) {
  std::string out = "[ [ (" + new_pattern + ") ] [ ";
  for (const std::string& p : old) out += "(" + p + ") ";
  return out + "] ]\n";
}

struct Case {
  std::string name;
  std::string corpus;
  std::string extra;    // settings added to the base ones
  std::string message;  // empty: the run ends normally
  std::string shows;    // a text the report of a normal end holds
  Case(std::string n, std::string c, std::string e, std::string m, std::string s = "")
      : name(std::move(n)),
        corpus(std::move(c)),
        extra(std::move(e)),
        message(std::move(m)),
        shows(std::move(s)) {}
};

// The corpus padded with spaces to n characters.
std::string padded(std::string corpus, size_t n) {
  corpus.resize(n, ' ');
  return corpus;
}

TEST_F(WholeRunTest, LimitsOfTheCorpusText) {
  const std::string small = corpus_of("a b c", {"a b", "q"});
  const std::string x98(98, 'x');
  const std::vector<Case> cases = {
      {"10000 characters", padded(small, 10000), "", ""},
      {"10001 characters", padded(small, 10001), "", "Array overflow in 'in_syntax'"},
      {"symbol of 98", corpus_of(x98 + " a", {x98 + " b", "a"}), "", ""},
      {"symbol of 99", corpus_of(x98 + "x a", {"a"}), "", "Symbol too long in 'symbol'"},
      {"quoted symbol of 99", corpus_of("\"" + x98 + "x\" a", {"a"}), "",
       "Symbol too long in 'symbol'"},
      {"19 frequency digits", "[ [ (a b) ] [ (a b)*" + std::string(18, '0') + "3 ] ]", "", ""},
      {"20 frequency digits", "[ [ (a b) ] [ (a b)*" + std::string(19, '0') + "3 ] ]", "",
       "Frequency digits in input too long"},
      {"largest frequency", "[ [ (a b) ] [ (a b) (q)*2147483647 ] ]", "", ""},
      {"frequency past 32 bits", "[ [ (a b) ] [ (a b) (q)*2147483648 ] ]", "",
       "Frequency 2147483648 in input is too large (the largest frequency is 2147483647)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expect_outcome(c.corpus, c.extra, c.message, c.shows);
  }
}

TEST_F(WholeRunTest, LimitsOfTheParametersFile) {
  const std::string corpus = corpus_of("a b c", {"a b", "q"});
  const std::string drawn =
      "ALIGNMENT_FORMAT H\nBEST_ALIGNMENT_PRINT_LIMIT 1\nWRITE_SECTION_CHARS_LENGTH 80\n";
  // Words are limited; numbers are read as far as they go.
  auto comment = [](int n) { return "/* " + std::string(n, 'w') + " */\n"; };
  const std::vector<Case> cases = {
      {"word of 99", corpus, comment(99), ""},
      {"word of 100", corpus, comment(100),
       "A word of the parameters file is longer than 99 characters"},
      {"number of 200 characters", corpus, "COST_FACTOR 1." + std::string(198, '0') + "\n", "",
       "\nCOST_FACTOR = 1.00\n"},
      {"figure name of 19", corpus, "FIGURE_ID " + std::string(19, 'f') + "\n", "",
       "\nFIGURE_ID = " + std::string(19, 'f') + "\n"},
      {"figure name of 20", corpus, "FIGURE_ID " + std::string(20, 'f') + "\n",
       "FIGURE_ID is longer than 19 characters"},
      {"lines of 1000000", corpus, drawn + "WRITE_AL_CHARS_LENGTH 1000000\n", "",
       "\n0 a b c 0\n  | |  \n1 a b   1\n"},
      {"lines of 1000001", corpus, drawn + "WRITE_AL_CHARS_LENGTH 1000001\n",
       "WRITE_AL_CHARS_LENGTH is too large (the largest value accepted is 1000000)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expect_outcome(c.corpus, c.extra, c.message, c.shows);
  }
}

TEST_F(WholeRunTest, SymbolsPerPattern) {
  // New and Old patterns of 199 symbols are matched; 200 are too many. The
  // vertical drawing gives row 0 up to 99 unmatched New symbols in one gap,
  // and finds places for them among up to 99 free display rows.
  const std::string gaps = "MAX_NEW_GAP 10\nMAX_OLD_GAP 150\n";
  const std::vector<Case> cases = {
      {"New of 199", corpus_of(numbered("x", 199), {"x99"}), "", "", "\nx99 -- x99\n"},
      {"New of 200", corpus_of(numbered("x", 200), {"x99"}), "", "MCOLS is too small."},
      {"Old of 199", corpus_of("x3 x4 x5", {numbered("x", 199)}), "", "", "\nx5 - x5  \n"},
      {"Old of 200", corpus_of("x3 x4 x5", {"x4", numbered("x", 200)}), "", "MCOLS is too small."},
      {"gap of 100 in row 0", corpus_of(numbered("x", 101), {"x100"}), "",
       "Too many unmatched New symbols in \t\t\t\t\tsequence::write_alignment_vertical()."},
      {"gap of 100 at the end of row 0", corpus_of(numbered("x", 101), {"x0"}), "",
       "Too many unmatched New symbols in \t\t\t\tsequence::write_alignment_vertical()."},
      {"gap of 100 free rows", corpus_of("x0 y x101", {numbered("x", 102)}), gaps,
       "Too many display rows in \t\t\t\t\t\tsequence::write_alignment_vertical()."},
      {"gap of 99 free rows", corpus_of("x0 y x100", {numbered("x", 101)}), gaps, "",
       "\nx100 - x100\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expect_outcome(c.corpus, c.extra, c.message, c.shows);
  }
}

TEST_F(WholeRunTest, KeptRows) {
  // 250 Old patterns hold "a": each New "a" has more alignments than 200
  // rows of the selection table keep.
  std::string corpus = "[ [ (a b a) ] [ ";
  for (int k = 0; k < 150; ++k) corpus += "(a c" + std::to_string(k) + ") ";
  for (int k = 0; k < 100; ++k) corpus += "(c" + std::to_string(k) + " a) ";
  corpus += "(b) ] ]\n";
  const std::string rows =
      "DRIVING_KEEP_ROWS 200\nHIT_STRUCTURE_ROWS 2000\nMAX_ALIGNMENTS_IN_ONE_CYCLE 1000\n"
      "WINDOW_SIZE 10\nAUDIT_TRAIL ON\n";
  expect_outcome(corpus, rows + "KEEP_ROWS 200\n", "", "symbol_selection_array[][] IS 200\n");
  expect_outcome(corpus, rows + "KEEP_ROWS 201\n", "keep_rows too large");
}

// Old patterns (of fewer than 200 symbols each) that hold n symbol types.
std::vector<std::string> alphabet_of(int n) {
  std::vector<std::string> old;
  for (int from = 0; from < n; from += 150)
    old.push_back(numbered("s", std::min(150, n - from), from));
  return old;
}

TEST_F(WholeRunTest, SymbolTypes) {
  // 999 types are sorted and costed; the key of abbreviations holds 998.
  const std::vector<Case> cases = {
      {"999 types", corpus_of("s1 s2 s3", alphabet_of(999)), "", ""},
      {"1000 types", corpus_of("s1 s2 s3", alphabet_of(1000)), "",
       "Array overflow in sort_by_name"},
      {"key of 998", corpus_of("s1 s2 s3", alphabet_of(998)), "USE_ABBREVIATIONS ON\n", ""},
      {"key of 999", corpus_of("s1 s2 s3", alphabet_of(999)), "USE_ABBREVIATIONS ON\n",
       "sort_array[] too small in write_key()"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expect_outcome(c.corpus, c.extra, c.message, c.shows);
  }
}

// depth opening brackets, a symbol, then closes closing brackets.
std::string nested(const std::string& open, const std::string& close, int depth, int closes) {
  std::string out;
  for (int i = 0; i < depth; ++i) out += open + " ";
  out += "a ";
  for (int i = 0; i < closes; ++i) out += close + " ";
  return out;
}

TEST_F(WholeRunTest, BracketNesting) {
  const std::string brackets = "RECOGNISE_BRACKETS ON\n";
  const std::vector<Case> cases = {
      {"10 deep in New", corpus_of(nested("<", ">", 10, 10), {"< a >"}), brackets, ""},
      {"11 deep in New", corpus_of(nested("<", ">", 11, 11), {"< a >"}), brackets,
       "Overflow of brackets_array[] in check_brackets()."},
      {"10 deep in Old", corpus_of("< a >", {nested("<", ">", 10, 10)}), brackets, ""},
      {"11 deep in Old", corpus_of("< a >", {nested("<", ">", 11, 11)}), brackets,
       "Overflow of brackets_array[] in check_brackets()."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expect_outcome(c.corpus, c.extra, c.message, c.shows);
  }
}

// depth nested opening tags <t0> ..., a symbol, then the innermost closing tags.
std::string nested_tags(int depth, int closes) {
  std::string out;
  for (int i = 0; i < depth; ++i) out += "<t" + std::to_string(i) + "> ";
  out += "a ";
  for (int i = depth - 1; i >= depth - closes; --i) out += "</t" + std::to_string(i) + "> ";
  return out;
}

TEST_F(WholeRunTest, XmlTagNesting) {
  // Fully closed, 100 tags make a pattern of 201 symbols, too long to be
  // matched; left open after the innermost one, the pattern is reported as
  // unbalanced and the run goes on.
  const std::string xml = "RECOGNISE_XML_BRACKETS ON\n";
  // The New pattern shares no symbol with the Old one: no alignment is drawn.
  const std::string small = "b c";
  const std::vector<Case> cases = {
      {"100 open", corpus_of(small, {nested_tags(100, 1)}), xml, ""},
      {"101 open", corpus_of(small, {nested_tags(101, 1)}), xml,
       "Overflow in sequence::check_xml_brackets()."},
      {"99 closed", corpus_of(small, {nested_tags(99, 99)}), xml, ""},
      {"100 closed", corpus_of(small, {nested_tags(100, 100)}), xml, "MCOLS is too small."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expect_outcome(c.corpus, c.extra, c.message, c.shows);
  }
}

TEST_F(WholeRunTest, HitsPerChain) {
  // A New pattern found whole in an Old one makes a chain of one hit per
  // symbol.
  const std::vector<Case> cases = {
      {"99 hits", corpus_of(numbered("h", 99), {numbered("h", 99)}), "", "", "\nh98 - h98\n"},
      {"100 hits", corpus_of(numbered("h", 100), {numbered("h", 100)}), "",
       "Chain of hit_nodes is too long in unify_best"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expect_outcome(c.corpus, c.extra, c.message, c.shows);
  }
}

// New patterns "b ... b a" of 199 symbols and a last one, total symbols in
// all, and Old patterns that match each once.
std::string long_new_patterns(int total) {
  std::string out = "[ [ ";
  for (int left = total; left > 0; left -= 199) {
    out += "(";
    for (int i = 1; i < std::min(left, 199); ++i) out += "b ";
    out += "a) ";
  }
  return out + "] [ (a) (b c) ] ]\n";
}

TEST_F(WholeRunTest, NewNodesOfOneHit) {
  // In "a ... a b" against "a ... a c" each hit follows every hit sequence
  // before it: with eleven a's one hit would follow 20000 or more of them.
  // (Ten run to the end, but slowly; the largest accepted number is tested
  // on the hit structure itself.)
  std::string a11;
  for (int i = 0; i < 11; ++i) a11 += "a ";
  expect_outcome(corpus_of(a11 + "b", {a11 + "c"}), "FAIL_SCORE -1000\nHIT_STRUCTURE_ROWS 100000\n",
                 "hit_node_array[] is too small.");
}

TEST_F(WholeRunTest, HorizontalDrawingLimits) {
  // 99 columns are drawn; 100 are too many. The lines of a section lose the
  // row labels: 14 characters leave the shortest section allowed.
  const std::string h = "ALIGNMENT_FORMAT H\nBEST_ALIGNMENT_PRINT_LIMIT 3\n";
  const std::string s80 = h + "WRITE_SECTION_CHARS_LENGTH 80\nWRITE_AL_CHARS_LENGTH 2000\n";
  const std::string s14 = h + "WRITE_SECTION_CHARS_LENGTH 14\nWRITE_AL_CHARS_LENGTH 200\n";
  const std::string s13 = h + "WRITE_SECTION_CHARS_LENGTH 13\nWRITE_AL_CHARS_LENGTH 200\n";
  const std::string letters = "a b c d e f g";
  const std::vector<Case> cases = {
      {"99 columns", corpus_of(numbered("h", 98), {numbered("h", 98) + "z"}), s80, "",
       "\n1 h97 z 1\n"},
      {"100 columns", corpus_of(numbered("h", 99), {numbered("h", 99) + "z"}), s80,
       "max_alignment_length has been exceeded"},
      // Row 0 shows the New patterns before the current one too.
      {"row 0 of 999", long_new_patterns(999), s80, "", "FOR THE NEW PATTERN ID6 ARE:"},
      {"row 0 of 1000", long_new_patterns(1000), s80,
       "row_0_array[] is too small in sequence::write_alignment_horizontal()"},
      {"sections of 14", corpus_of(letters, {letters}), s14, "",
       "\n0 a b c d e 0\n  | | | | |\n1 a b c d e 1\n\n\n0 f g 0\n"},
      {"sections of 13", corpus_of(letters, {letters}), s13,
       "write_section_chars_length is too short"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expect_outcome(c.corpus, c.extra, c.message, c.shows);
  }
}

// Settings at the ends of the 32-bit range are used without overflow: a
// window wider than any pattern gives the report of an ordinary wide window,
// and the most negative section length is too short like any other.
TEST_F(WholeRunTest, SettingsAtTheEndsOfTheirRange) {
  const std::string letters = "a b c d e f g";
  const std::string corpus = corpus_of(letters, {letters});
  ASSERT_EQ(run(corpus), 0);
  const std::string wide_window = without_times(report_);
  for (const char* size : {"1073741824", "2147483647"}) {
    SCOPED_TRACE(size);
    ASSERT_EQ(run(corpus, std::string("WINDOW_SIZE ") + size + "\n"), 0) << tail();
    std::string expected = wide_window;
    expected.replace(expected.find("WINDOW_SIZE = 250"), 17, std::string("WINDOW_SIZE = ") + size);
    EXPECT_EQ(without_times(report_), expected)
        << first_difference(without_times(report_), expected);
  }
  expect_outcome(corpus,
                 "ALIGNMENT_FORMAT H\nWRITE_AL_CHARS_LENGTH 200\n"
                 "WRITE_SECTION_CHARS_LENGTH -2147483648\n",
                 "write_section_chars_length is too short");
}

// A New symbol of w characters under four levels of Old patterns whose
// codes take 97 and 98 characters: the vertical drawing of all five rows
// takes w + 4 * 98 + 4 * 3 characters a line.
std::string wide_grammar(int w) {
  const std::string top(w, 'q');
  auto code = [](int k) {
    std::string name = "N" + std::to_string(k);
    return name + std::string(97 - name.size(), '_');
  };
  std::string out = "[ [ (" + top + ") ] [ (" + code(1) + " " + top + " #" + code(1) + ") ";
  for (int k = 2; k <= 4; ++k)
    out += "(" + code(k) + " " + code(k - 1) + " #" + code(k - 1) + " #" + code(k) + ") ";
  return out + "] ]\n";
}

TEST_F(WholeRunTest, LinesOfAVerticalDrawing) {
  const std::string all =
      "FAIL_SCORE -1000\nMAX_UNSUPPORTED_CYCLES 100\nAUDIT_TRAIL ON\n"
      "SHOW_ALL_PARSING_ALIGNMENTS ON\n";
  expect_outcome(wide_grammar(95), all, "", "#N4" + std::string(95, '_') + "\n");
  expect_outcome(wide_grammar(96), all,
                 "d_row_chars_length too large in \t\t\tsequence::write_alignment_vertical().");
}

// Old patterns (a c0) ... of which New (a) is a part, then (c0 a) ...
std::string alternatives(int a_first, int a_last) {
  std::string out = "[ [ (a) ] [ ";
  for (int k = 0; k < a_first; ++k) out += "(a c" + std::to_string(k) + ") ";
  for (int k = 0; k < a_last; ++k) out += "(c" + std::to_string(k) + " a) ";
  return out + "] ]\n";
}

TEST_F(WholeRunTest, TablesOfProbabilities) {
  // Each Old pattern gives one alternative for the New symbol: the best one
  // and up to 98 others are rated, with up to 99 patterns and 99 symbols.
  const std::string p =
      "PROBABILITIES ON\nKEEP_ROWS 200\nHIT_STRUCTURE_ROWS 1000\n"
      "MAX_ALIGNMENTS_IN_ONE_CYCLE 500\nMAX_UNSUPPORTED_CYCLES 1\n";
  const std::vector<Case> cases = {
      {"99 alternatives, 99 patterns", alternatives(50, 49), p, "", "\nID100, p = "},
      {"100 alternatives", alternatives(50, 50), p, "best_alignments[] too small."},
      {"99 symbols", alternatives(98, 0), p, "", "\nc97, p = "},
      {"100 symbols", alternatives(99, 0), p, "symbols_in_alingments[] \t\t\t\t\tis too small"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expect_outcome(c.corpus, c.extra, c.message, c.shows);
  }
}

// A chain of depth Old patterns, each the code of the one before inside its
// own code: every cycle adds one row, up to depth + 1 rows.
std::string chain_grammar(int depth) {
  std::string out = "[ [ (a) ] [ (X1 a #X1) ";
  for (int k = 2; k <= depth; ++k) {
    std::string x = "X" + std::to_string(k), y = "X" + std::to_string(k - 1);
    out += "(" + x + " " + y + " #" + y + " #" + x + ") ";
  }
  return out + "] ]\n";
}

TEST_F(WholeRunTest, RowsPerAlignment) {
  // Every alignment of every cycle is drawn: vertically up to the 49 rows an
  // alignment may have, horizontally up to 20 rows.
  const std::string deep =
      "FAIL_SCORE -1000\nMAX_UNSUPPORTED_CYCLES 100\nAUDIT_TRAIL ON\n"
      "SHOW_ALL_PARSING_ALIGNMENTS ON\n";
  const std::string h = deep +
                        "ALIGNMENT_FORMAT H\nWRITE_SECTION_CHARS_LENGTH 80\n"
                        "WRITE_AL_CHARS_LENGTH 200\n";
  const std::vector<Case> cases = {
      {"49 rows", chain_grammar(48), deep, "", "X47 -- X47"},
      {"50 rows", chain_grammar(49), deep, "Too many rows in alignment in unify_best"},
      {"20 rows drawn", chain_grammar(19), h, "", "\n19 #X18 #X19 19\n"},
      {"21 rows drawn", chain_grammar(20), h, "Too many rows in alignment"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expect_outcome(c.corpus, c.extra, c.message, c.shows);
  }
}

// A small grammar and two sentences, and settings that use most of the
// program: vertical drawing, and horizontal drawing of composite alignments.
const char* const kGrammar =
    "[ [ (t h e c a t s a t) (a d o g r a n) ] [ (S NP #NP V #V #S) (NP D #D N #N #NP)*2 "
    "(D 0 t h e #D)*3 (D 1 a #D)*2 (N 0 c a t #N)*2 (N 1 d o g #N) (V 0 s a t #V) "
    "(V 1 r a n #V) ] ]\n";
const char* const kGrammarSettings[] = {
    "AUDIT_TRAIL ON\nMAX_NEW_GAP 10\nMAX_OLD_GAP 10\nBEST_ALIGNMENT_PRINT_LIMIT 3\n"
    "PROBABILITIES ON\nUSE_ABBREVIATIONS ON\n",
    "AUDIT_TRAIL ON\nMAX_NEW_GAP 10\nMAX_OLD_GAP 10\nBEST_ALIGNMENT_PRINT_LIMIT 3\n"
    "ALIGNMENT_FORMAT H\nWRITE_SECTION_CHARS_LENGTH 60\nWRITE_AL_CHARS_LENGTH 200\n"
    "WINDOW_SIZE 4\nCOMBINE_ALIGNMENTS ON\nONLY_ONE_NEW_PATTERN_IN_EACH_ALIGNMENT ON\n"
    "COMBINATION_LIMIT 5\nPROBABILITIES ON\n",
};

TEST_F(WholeRunTest, TheSameCorpusTwiceGivesTheSameReport) {
  // Nothing of one run may leak into the next one in the same process.
  for (const char* extra : kGrammarSettings) {
    SCOPED_TRACE(extra);
    ASSERT_EQ(run(kGrammar, extra), 0) << tail();
    const std::string first = report_;
    ASSERT_EQ(run(kGrammar, extra), 0) << tail();
    EXPECT_TRUE(without_times(report_) == without_times(first)) << first_difference(report_, first);
  }
}

TEST_F(WholeRunTest, RunsEndedByAFatalErrorLeaveNothingBehind) {
  // Runs that stop half way through drawing, forming or matching.
  const std::string h =
      "ALIGNMENT_FORMAT H\nBEST_ALIGNMENT_PRINT_LIMIT 3\nWRITE_SECTION_CHARS_LENGTH 80\n"
      "WRITE_AL_CHARS_LENGTH 200\nMAX_UNSUPPORTED_CYCLES 1\n";
  const std::vector<std::pair<std::string, std::string>> interrupted = {
      {long_new_patterns(1000), h},
      {corpus_of(numbered("h", 100), {numbered("h", 100)}), "PROBABILITIES ON\n"},
      {corpus_of(numbered("x", 101), {"x100"}), "USE_ABBREVIATIONS ON\n"},
      {chain_grammar(49), "FAIL_SCORE -1000\nMAX_UNSUPPORTED_CYCLES 100\n"},
  };
  for (const char* extra : kGrammarSettings) {
    SCOPED_TRACE(extra);
    ASSERT_EQ(run(kGrammar, extra), 0) << tail();
    const std::string first = report_;
    for (const auto& [corpus, settings] : interrupted) ASSERT_EQ(run(corpus, settings), 1);
    ASSERT_EQ(run(kGrammar, extra), 0) << tail();
    EXPECT_TRUE(without_times(report_) == without_times(first)) << first_difference(report_, first);
  }
}

}  // namespace
}  // namespace kv17::testing
