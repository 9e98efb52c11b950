// New patterns searched on several threads give the report, the JSON record
// and the HTML view of one thread, byte for byte: with every trace, with
// guessed bases of the identifiers that are right, wrong but of the same
// digits (the identifiers moved in place) and wrong in their digits (the
// patterns searched again), and where a New pattern in the middle ends the
// run.
#include "run/parallel_patterns.h"

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "run/driver.h"
#include "run/driver_state.h"
#include "support/test_support.h"

namespace kv17::testing {
namespace {

const char* const kGrammarOld =
    "(S NP #NP V #V NP #NP #S) (S NP #NP V #V #S) (NP D #D N #N #NP)*2 (D 0 t h e #D)*3 "
    "(D 1 a #D)*2 (N 0 c a t #N)*2 (N 1 d o g #N) (N 2 m a t #N) (V 0 s a t #V) "
    "(V 1 r a n #V) (V 2 s a w #V)";
const char* const kSearch =
    "COST_FACTOR 1.0\nFAIL_SCORE -20\nHIT_STRUCTURE_ROWS 500\nKEEP_ROWS 10\n"
    "DRIVING_KEEP_ROWS 5\nMAX_UNSUPPORTED_CYCLES 3\nMAX_ALIGNMENTS_IN_ONE_CYCLE 50\n"
    "MAX_NEW_GAP 10\nMAX_OLD_GAP 10\nBEST_ALIGNMENT_PRINT_LIMIT 3\n"
    "ONLY_ONE_NEW_PATTERN_IN_EACH_ALIGNMENT ON\n";
const char* const kEveryTrace =
    "AUDIT_TRAIL ON\nVERBOSE ON\nSHOW_AL_STRUCTURE ON\nSHOW_HIT_STRUCTURE ON\n"
    "SHOW_UNSELECTED_ALIGNMENTS ON\nSHOW_ALL_PARSING_ALIGNMENTS ON\nPROBABILITIES ON\n";

std::string grammar_corpus(const std::vector<std::string>& sentences) {
  std::string news;
  for (const std::string& s : sentences) news += "(" + s + ") ";
  return std::string("[ [ ") + news + "] [ " + kGrammarOld + " ] ]\n";
}

// Where two outputs part, for the message of a failed comparison.
std::string first_difference(const std::string& a, const std::string& b) {
  size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  const size_t from = i < 80 ? 0 : i - 80;
  return "at byte " + std::to_string(i) + ":\n" + a.substr(from, 160) + "\n---- one thread:\n" +
         b.substr(from, 160);
}

struct outputs {
  int status = -1;
  std::string report, record, view;
  parallel_tally tally;
};

class ParallelPatternsTest : public ::testing::Test {
 protected:
  void SetUp() override { setenv("SOURCE_DATE_EPOCH", "0", 1); }
  void TearDown() override { unsetenv("SOURCE_DATE_EPOCH"); }

  outputs run(const std::string& corpus, const std::string& settings, int jobs,
              int guess_error = 0) {
    std::ofstream(folder_.path("corpus.txt")) << corpus;
    std::ofstream(folder_.path("parameters.txt")) << "PARAMETERS\n"
                                                  << settings << "END_PARAMETERS\n";
    // The same command line for every run: the record names it.
    std::string program = "KV17", json = "--json", record = folder_.path("r.json"), html = "--html",
                view = folder_.path("r.html"), corpus_file = folder_.path("corpus.txt"),
                parameters_file = folder_.path("parameters.txt"), report = folder_.path("r.txt"),
                latex = folder_.path("r.tex");
    char* argv[] = {program.data(),
                    json.data(),
                    record.data(),
                    html.data(),
                    view.data(),
                    corpus_file.data(),
                    parameters_file.data(),
                    report.data(),
                    latex.data(),
                    nullptr};
    run_context context;
    context.driver->parallel = {jobs, guess_error};
    outputs o;
    o.status = kv17_main(context, 9, argv);
    o.report = without_times(read_file(report));
    o.record = read_file(record);
    o.view = read_file(view);
    o.tally = context.driver->parallel_done;
    return o;
  }

  // Every job count and guess against one thread.
  void expect_as_one_thread(const std::string& corpus, const std::string& settings,
                            int expected_status) {
    const outputs one = run(corpus, settings, 1);
    ASSERT_EQ(one.status, expected_status) << one.report.substr(one.report.size() - 300);
    EXPECT_EQ(one.tally.threads, 0);
    const struct {
      int jobs, guess_error;
    } variants[] = {{2, 0}, {4, 0}, {3, 1}, {2, 7}, {4, 100000}};
    for (const auto& v : variants) {
      SCOPED_TRACE("jobs " + std::to_string(v.jobs) + ", guesses off by " +
                   std::to_string(v.guess_error));
      const outputs many = run(corpus, settings, v.jobs, v.guess_error);
      EXPECT_EQ(many.status, one.status);
      EXPECT_TRUE(many.report == one.report) << first_difference(many.report, one.report);
      EXPECT_TRUE(many.record == one.record) << first_difference(many.record, one.record);
      EXPECT_TRUE(many.view == one.view) << first_difference(many.view, one.view);
      EXPECT_EQ(many.tally.threads, std::min(v.jobs, patterns_of(corpus)));
      // Guesses off by digits make patterns be searched again; the others
      // are mostly moved in place.
      (v.guess_error == 100000 ? searched_again_ : moved_) +=
          v.guess_error == 100000 ? many.tally.searched_again : many.tally.moved;
    }
  }

  static int patterns_of(const std::string& corpus) {
    // The New patterns: the parenthesised groups of the first list.
    const size_t end = corpus.find(']');
    int n = 0;
    for (size_t i = 0; i < end; ++i) n += corpus[i] == '(' && (i == 0 || corpus[i - 1] == ' ');
    return n;
  }

  int moved_ = 0, searched_again_ = 0;
  test_folder folder_;
};

TEST_F(ParallelPatternsTest, OutputsAreThoseOfOneThread) {
  const std::string sentences =
      grammar_corpus({"t h e c a t s a t", "a d o g r a n", "t h e m a t s a w a c a t",
                      "a c a t s a t", "t h e d o g s a w t h e m a t", "x a d o g"});
  const std::string brackets =
      "[ [ (< t h e > < c a t >) (< a > < d o g >) (< c a t > < t h e >) ] [ (< D t h e > #D)*2 "
      "(< D a > #D) (< N c a t > #N) (< N d o g > #N) (< NP < D > < N > >) ] ]\n";
  const std::string xml =
      "[ [ (<s> <np> t h e c a t </np> <vp> s a t </vp> </s>) (<np> a d o g </np>) "
      "(<s> <np> a d o g </np> <vp> r a n </vp> </s>) ] [ "
      "(<s> S <np> #NP </np> <vp> #VP </vp> #S </s>) (<np> NP t h e c a t #NP </np>) "
      "(<np> NP a d o g #NP </np>) (<vp> VP s a t #VP </vp>) (<vp> VP r a n #VP </vp>) ] ]\n";
  const struct {
    const char* name;
    std::string corpus, settings;
  } cases[] = {
      {"plain", sentences, std::string(kSearch) + "WINDOW_SIZE 50\n"},
      {"every trace in windows", sentences, std::string(kSearch) + kEveryTrace + "WINDOW_SIZE 6\n"},
      {"composites drawn across", sentences,
       std::string(kSearch) +
           "WINDOW_SIZE 8\nCOMBINE_ALIGNMENTS ON\nCOMBINATION_LIMIT 3\nAUDIT_TRAIL ON\n"
           "ALIGNMENT_FORMAT H\nWRITE_AL_CHARS_LENGTH 400\nWRITE_SECTION_CHARS_LENGTH 60\n"
           "USE_ABBREVIATIONS ON\nMATCH_ALL_NEW_SYMBOLS ON\nPROBABILITIES ON\n"},
      {"brackets", brackets, std::string(kSearch) + kEveryTrace + "RECOGNISE_BRACKETS ON\nWINDOW_SIZE 50\n"},
      {"xml-style brackets", xml,
       std::string(kSearch) + kEveryTrace + "RECOGNISE_XML_BRACKETS ON\nWINDOW_SIZE 50\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expect_as_one_thread(c.corpus, c.settings, 0);
  }
  // Both ways of coming to the exact identifiers were taken.
  EXPECT_GT(moved_, 0);
  EXPECT_GT(searched_again_, 0);
}

TEST_F(ParallelPatternsTest, AFatalErrorInAMiddlePatternEndsTheRunThere) {
  // The third of five New patterns is longer than matching allows.
  std::string long_pattern;
  for (int i = 0; i < 100; ++i) long_pattern += "c a ";
  const std::string corpus = grammar_corpus(
      {"t h e c a t s a t", "a d o g r a n", long_pattern, "a c a t s a t", "t h e d o g"});
  for (const char* trace : {"", "AUDIT_TRAIL ON\nVERBOSE ON\n"}) {
    SCOPED_TRACE(trace);
    expect_as_one_thread(corpus, std::string(kSearch) + trace + "WINDOW_SIZE 500\n", 1);
  }
}

TEST_F(ParallelPatternsTest, PatternsThatDependOnEachOtherRunOnOneThread) {
  const std::string search = std::string(kSearch) + "WINDOW_SIZE 50\n";
  const struct {
    const char* name;
    std::string corpus, settings;
  } cases[] = {
      {"alignments of several New patterns", grammar_corpus({"t h e c a t", "a d o g", "a c a t"}),
       search + "ONLY_ONE_NEW_PATTERN_IN_EACH_ALIGNMENT OFF\n"},
      // The best alignment for the probabilities is then an earlier one's.
      {"a last pattern without symbols", grammar_corpus({"t h e c a t", "a d o g", ""}),
       search + "PROBABILITIES ON\n"},
      {"one New pattern", grammar_corpus({"t h e c a t"}), search},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const outputs one = run(c.corpus, c.settings, 1);
    const outputs many = run(c.corpus, c.settings, 4);
    EXPECT_EQ(many.status, 0);
    EXPECT_EQ(many.tally.threads, 0);
    EXPECT_TRUE(many.report == one.report) << first_difference(many.report, one.report);
  }
}

}  // namespace
}  // namespace kv17::testing
