#include "run/driver.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "support/test_support.h"

namespace kv17::testing {
namespace {

// Runs the program in this process on files in a fresh temporary folder.
class DriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/kv17_driver_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    // This second falls on Tuesday 2023-11-14, the day that kBanner expects; the two have to be
    // changed together.
    setenv("SOURCE_DATE_EPOCH", "1700000000", 1);
  }
  void TearDown() override {
    unsetenv("SOURCE_DATE_EPOCH");
    // Removes the folder recursively, since tests leave reports and even a subfolder in it.
    std::string command = "rm -rf " + dir_;
    (void)system(command.c_str());
  }
  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  void write(const std::string& name, const std::string& text) {
    std::ofstream(path(name), std::ios::binary) << text;
  }
  // True for anything that has this name, a folder as well as a file.
  bool exists(const std::string& name) const {
    struct stat st;
    return stat(path(name).c_str(), &st) == 0;
  }
  // The output names are fixed, so a second run in the same test replaces the first report. Read
  // it before running again.
  int run(const std::string& corpus, const std::string& params) {
    return run_kv17(path(corpus), path(params), path("report.txt"), path("report.tex"));
  }
  std::string dir_;
};

// The text at the start of a report, up to and including the date line. Tests compare it as a
// prefix, or as the whole report but for one closing message.
constexpr const char* kBanner =
    "KV17 version 3.1. Copyright (c) 2023 the KV17 developers.\n"
    "This program comes with ABSOLUTELY NO WARRANTY.\n"
    "It explains New patterns by multiple alignment with Old patterns\n"
    "and judges every alignment by the bits of information it saves.\n"
    "The corpus notation and the settings are described in the README.\n"
    "Every figure below can be reproduced from the same input files.\n"
    "\n"
    "RESULTS FROM KV17, VERSION 3.1\n\n"
    "Date and time, GMT (ISO 8601): 2023-11-14 10:13 (Tuesday)\n\n";

TEST_F(DriverTest, UsageWithFewerThanFourFiles) {
  std::string program = "KV17";
  std::string a = path("a"), b = path("b"), c = path("c");
  // The count of 4 passed below covers the program name and three files; the null at the end is
  // not part of it.
  char* argv[] = {program.data(), a.data(), b.data(), c.data(), nullptr};
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(kv17_main(4, argv), 1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Usage:\n\tKV17 <in-file> <parameters-file> <out-file> <latex-file>\n");
  // The third name would be the out-file, and it must not have been created.
  EXPECT_FALSE(exists("c"));
}

// A file that cannot be opened: the program's line for it, then the file's
// name and the system's reason. A folder or a device as an input is refused
// the same way (it would give a syntax error, or never end).
TEST_F(DriverTest, FilesThatCannotBeOpened) {
  write("corpus.txt", "[ [ ] [ ] ]");
  write("params.txt", "PARAMETERS END_PARAMETERS");
  mkdir(path("folder").c_str(), 0700);
  const std::string corpus = path("corpus.txt"), params = path("params.txt");
  // The program's own lines for the three files, which standard error shows before the line with
  // the path and the system's reason.
  const std::string in = "Fatal: Unable to open input_file\n\n\n";
  const std::string pa = "Unable to open parameters file.\n\n\n";
  const std::string out = "Unable to open write file.\n\n\n";
  struct row {
    std::string corpus, params, out, expected;
  };
  const row rows[] = {
      {path("missing.txt"), params, path("r.txt"),
       in + "KV17: cannot open " + path("missing.txt") + ": No such file or directory\n"},
      {corpus, path("missing.txt"), path("r.txt"),
       pa + "KV17: cannot open " + path("missing.txt") + ": No such file or directory\n"},
      {path("folder"), params, path("r.txt"),
       in + "KV17: cannot open " + path("folder") + ": Is a directory\n"},
      {corpus, "/dev/zero", path("r.txt"),
       pa + "KV17: cannot open /dev/zero: a device, not a file\n"},
      {corpus, params, path("folder"),
       out + "KV17: cannot open " + path("folder") + ": Is a directory\n"},
      {corpus, params, path("nofolder/r.txt"),
       out + "KV17: cannot open " + path("nofolder/r.txt") + ": No such file or directory\n"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.expected);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(run_kv17(r.corpus, r.params, r.out, path("report.tex")), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), r.expected);
    // Neither output may appear, even when it is the second input that fails: both inputs have to
    // be accepted before the out-file is created.
    EXPECT_FALSE(exists("r.txt"));
    EXPECT_FALSE(exists("report.tex"));
  }
  // The latex file's line is the last one of the report.
  ::testing::internal::CaptureStderr();
  // The latex file is opened when the report already exists. The program's line for it therefore
  // goes into the report, and standard error gets only the line with the reason.
  EXPECT_EQ(run_kv17(corpus, params, path("r.txt"), path("folder")), 1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "KV17: cannot open " + path("folder") + ": Is a directory\n");
  std::string report = read_file(path("r.txt"));
  // The expected line has 32 characters and three newlines, 35 in all.
  EXPECT_EQ(report.substr(report.size() - 35), "Fatal: Unable to open latex_file\n\n\n");
}

TEST_F(DriverTest, BannerParametersEchoAndEmptyCorpus) {
  write("corpus.txt", "[ [ ] [ ] ]");
  // Only three settings are given, so the other values in the echo below, such as COST_FACTOR =
  // 0.00, are what a run uses when the file is silent. WINDOW_SIZE stays 0, which an empty corpus
  // allows.
  write("params.txt",
        "PARAMETERS HIT_STRUCTURE_ROWS 9 MINIMUM_FONT_HEIGHT 9 "
        "MAXIMUM_FONT_HEIGHT 10 END_PARAMETERS");
  EXPECT_EQ(run("corpus.txt", "params.txt"), 0);
  std::string report_text = read_file(path("report.txt"));
  std::string expected = std::string(kBanner) +
                         "MINIMUM_FONT_HEIGHT is 9.00 pt\n\n"
                         "MAXIMUM_FONT_HEIGHT is 10.00 pt\n\n"
                         "PARAMETERS:\n\n";
  // The font heights are reported once as they are read, ahead of the PARAMETERS heading, and
  // again in the list under the names MINIMUM_FONT_SIZE and MAXIMUM_FONT_SIZE.
  ASSERT_EQ(report_text.substr(0, expected.size()), expected);
  EXPECT_NE(report_text.find("ALIGNMENT_FORMAT = VERTICAL\n\nHIT_STRUCTURE_ROWS = 9\n\n"
                             "FAIL_SCORE = 0\n\nCOST_FACTOR = 0.00\n\n"),
            std::string::npos);
  EXPECT_NE(report_text.find("MINIMUM_FONT_SIZE = 9.00\n\nMAXIMUM_FONT_SIZE = 10.00\n\n"
                             "WINDOW_SIZE = 0\n\nCOMBINATION_LIMIT = 0\n\nAUDIT_TRAIL = OFF\n\n"
                             "Corpus loaded successfully.\n\nMAX_ALIGNMENT_LENGTH = 100\n\n"),
            std::string::npos);
  EXPECT_NE(report_text.find("NEW PATTERNS: None\n\nOLD PATTERNS: None\n\n"), std::string::npos);
  // The closing text is 17 characters and two newlines, 19 in all. The length is tested first
  // because the subtraction would wrap round on a shorter report and substr would throw.
  EXPECT_TRUE(report_text.size() >= 20 &&
              report_text.substr(report_text.size() - 19) == "END OF PROCESSING\n\n");
  EXPECT_EQ(read_file(path("report.tex")), "");
}

TEST_F(DriverTest, FatalErrorWhileReadingParameters) {
  write("corpus.txt", "[ [ ] [ ] ]");
  write("params.txt", "PARAMETERS KEEP_ROWS 201 END_PARAMETERS");
  EXPECT_EQ(run("corpus.txt", "params.txt"), 1);
  // Nothing stands between banner and message, not even the PARAMETERS heading: the run stops
  // while the file is being read.
  EXPECT_EQ(read_file(path("report.txt")), std::string(kBanner) + "keep_rows too large\n\n");
}

TEST_F(DriverTest, CorpusShapesAndWindowSizeThatCannotRun) {
  struct Case {
    const char* corpus;
    const char* parameters;
    const char* message;
  };
  // The cases cover a missing Old part, a wrong outer shape and wrong nesting inside New or Old.
  // The last corpus is well formed and fails only because New has a symbol to process while
  // WINDOW_SIZE is left at 0.
  const Case cases[] = {
      {"[ [ (a b ] ] [ (c) ] ]", "PARAMETERS END_PARAMETERS", "main(): invalid Old object"},
      {"[ [ (a b) ] ]", "PARAMETERS END_PARAMETERS", "main(): invalid Old object"},
      {"x", "PARAMETERS END_PARAMETERS", "main(): invalid New object"},
      {"( [ ] [ ] )", "PARAMETERS END_PARAMETERS", "main(): invalid New object"},
      {"[ [ (a (b)) ] [ ] ]", "PARAMETERS END_PARAMETERS", "main(): invalid New object"},
      {"[ [ [a] ] [ ] ]", "PARAMETERS END_PARAMETERS", "main(): invalid New object"},
      {"[ [ ] [ (a [b]) ] ]", "PARAMETERS END_PARAMETERS", "main(): invalid Old object"},
      {"[ [ (a) ] [ (a b) ] ]", "PARAMETERS END_PARAMETERS",
       "WINDOW_SIZE must be 1 or more: set WINDOW_SIZE in the parameters file "
       "(New patterns are processed in windows of that many symbols)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.corpus);
    write("corpus.txt", c.corpus);
    write("params.txt", c.parameters);
    EXPECT_EQ(run("corpus.txt", "params.txt"), 1);
    std::string report_text = read_file(path("report.txt"));
    std::string tail = std::string(c.message) + "\n\n";
    // Without this check a report shorter than the message would make the subtraction below wrap
    // round.
    ASSERT_GE(report_text.size(), tail.size());
    EXPECT_EQ(report_text.substr(report_text.size() - tail.size()), tail);
  }
  // Empty New patterns need no window.
  write("corpus.txt", "[ [ () ] [ (a b) ] ]");
  // Uses the params.txt left by the last case, which sets no WINDOW_SIZE. The empty pattern has no
  // symbols to divide into windows, so the same parameters now succeed.
  EXPECT_EQ(run("corpus.txt", "params.txt"), 0);
}

// Not a number, or a time too far ahead for the C library to give a date.
TEST_F(DriverTest, BadSourceDateEpoch) {
  write("corpus.txt", "[ [ ] [ ] ]");
  write("params.txt", "PARAMETERS END_PARAMETERS");
  for (const char* epoch : {"yesterday", "9223372036854775807", "-1"}) {
    SCOPED_TRACE(epoch);
    // Replaces the value from SetUp; TearDown removes whichever value is last.
    setenv("SOURCE_DATE_EPOCH", epoch, 1);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(run("corpus.txt", "params.txt"), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "SOURCE_DATE_EPOCH must be a whole number of seconds since 1970-01-01\n\n");
    // The time is checked before the out-file is created, so a bad value leaves no report behind.
    EXPECT_FALSE(exists("report.txt"));
  }
}

// Counts the occurrences of part in text.
int count_of(const std::string& text, const std::string& part) {
  int n = 0;
  // The search goes on one character after each match, so overlapping occurrences count too: "aa"
  // is found twice in "aaa".
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The common start of a parameters text. It opens PARAMETERS but does not close it: each user
// appends its own settings and END_PARAMETERS, and the space at the end keeps the first of them
// apart from the last number.
constexpr const char* kSearchSettings =
    "PARAMETERS COST_FACTOR 1.0 FAIL_SCORE -20 HIT_STRUCTURE_ROWS 50 KEEP_ROWS 2 "
    "DRIVING_KEEP_ROWS 1 MAX_UNSUPPORTED_CYCLES 1 MAX_ALIGNMENTS_IN_ONE_CYCLE 5 MAX_NEW_GAP 2 "
    "MAX_OLD_GAP 2 ";

TEST_F(DriverTest, NewPatternIsProcessedInWindows) {
  write("corpus.txt", "[ [ (a b c d e f g h i j) ] [ (X 0 a b c d e f g h i j #X) ] ]");
  const struct {
    // The number of windows is 10 symbols divided by the window size, rounded up: size 4 gives 4 +
    // 4 + 2 symbols in 3 windows, size 3 gives 3 + 3 + 3 + 1 in 4, and size 11 still gives 1.
    int window_size;
    int windows;
  } cases[] = {{4, 3}, {10, 1}, {11, 1}, {3, 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.window_size);
    write("params.txt", std::string(kSearchSettings) + "AUDIT_TRAIL ON WINDOW_SIZE " +
                            std::to_string(c.window_size) + " END_PARAMETERS");
    ASSERT_EQ(run("corpus.txt", "params.txt"), 0);
    std::string report_text = read_file(path("report.txt"));
    // Every window starts again at cycle 1, so these headings count the windows. The next check
    // finds the highest window number exactly once, which shows that the numbering runs up to the
    // expected total.
    EXPECT_EQ(count_of(report_text, ", CYCLE 1:\n\n"), c.windows);
    EXPECT_EQ(count_of(report_text, "START OF PATTERN 1, WINDOW " + std::to_string(c.windows) +
                                        ", CYCLE 1:\n\n"),
              1);
    // The New pattern drives the first cycle of every window, but is shown once.
    EXPECT_EQ(count_of(report_text, "DRIVING PATTERN FROM NEW ("), 1);
    EXPECT_EQ(count_of(report_text, "NEXT DRIVING PATTERN (PATTERN 1, WINDOW "), c.windows);
  }
}

// Each New pattern ends with the heading of its best alignments, whatever the
// trace settings; a limit of 0 still prints the first one; an empty New
// pattern gets no window and shows what earlier New patterns left, unless
// each of them takes its alignments away with it.
TEST_F(DriverTest, BestAlignmentsOfEachNewPattern) {
  write("corpus.txt", "[ [ (t h e) () (c a t) ] [ (D 0 t h e #D)*2 (N 0 c a t #N)*2 ] ]");
  // ID2 is the empty pattern, the second of the three in New.
  const std::string heading_2 =
      "THE BEST ALIGNMENTS FOUND UP TO 0 FOR THE NEW PATTERN ID2 ARE:\n\n";
  const struct {
    const char* setting;
    // The text expected directly after the empty pattern. With OFF an alignment is printed under
    // its heading, left by the first pattern; with ON the heading is followed at once by the third
    // pattern.
    std::string after_empty_pattern;
  } cases[] = {
      {"OFF", "NEXT PATTERN FROM NEW:\n\nID2 ()\n\nIN THIS ONE BATCH OF 3 NEW PATTERNS,\n" +
                  heading_2 + "ALIGNMENT:\n\nID"},
      {"ON", "NEXT PATTERN FROM NEW:\n\nID2 ()\n\n" + heading_2 +
                 "NEXT PATTERN FROM NEW:\n\nID3 (c a t)\n\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting);
    write("params.txt", std::string(kSearchSettings) +
                            "WINDOW_SIZE 5 BEST_ALIGNMENT_PRINT_LIMIT 0 "
                            "ONLY_ONE_NEW_PATTERN_IN_EACH_ALIGNMENT " +
                            c.setting + " END_PARAMETERS");
    ASSERT_EQ(run("corpus.txt", "params.txt"), 0);
    std::string report_text = read_file(path("report.txt"));
    EXPECT_NE(report_text.find(c.after_empty_pattern), std::string::npos);
    // With OFF each of the three patterns prints one alignment in spite of the limit of 0. With ON
    // the empty pattern has none to show, which leaves 2.
    EXPECT_EQ(count_of(report_text, "ALIGNMENT:\n\n"), std::string(c.setting) == "ON" ? 2 : 3);
    EXPECT_EQ(count_of(report_text, "THE BEST ALIGNMENTS FOUND UP TO 0 FOR THE NEW PATTERN ID"), 3);
    // The line about one batch belongs to the OFF setting only, where alignments are shared
    // between New patterns.
    EXPECT_EQ(count_of(report_text, "IN THIS ONE BATCH OF 3 NEW PATTERNS,\n"),
              std::string(c.setting) == "ON" ? 0 : 3);
  }
}

// Probabilities need a best alignment: without one, only the trace says so.
TEST_F(DriverTest, NoBestAlignmentNoProbabilities) {
  write("corpus.txt", "[ [ (t h e) (q q) ] [ (D 0 t h e #D)*2 (N 0 c a t q #N)*2 ] ]");
  for (const char* audit : {"ON", "OFF"}) {
    SCOPED_TRACE(audit);
    // FAIL_SCORE now appears twice, as -20 in kSearchSettings and as 20 here. The test needs the
    // later value to count, so the new settings must come after the common ones.
    write("params.txt", std::string(kSearchSettings) +
                            "FAIL_SCORE 20 WINDOW_SIZE 5 PROBABILITIES ON "
                            "ONLY_ONE_NEW_PATTERN_IN_EACH_ALIGNMENT ON AUDIT_TRAIL " +
                            audit + " END_PARAMETERS");
    ASSERT_EQ(run("corpus.txt", "params.txt"), 0);
    std::string report_text = read_file(path("report.txt"));
    if (std::string(audit) == "ON") {
      // The second pattern, (q q), ends its search without a best alignment, and that is the state
      // in which the probabilities are asked for.
      EXPECT_NE(report_text.find("BEST ALIGNMENT FOUND SINCE START: None\n\n"
                                 "END OF PATTERN 2, WINDOW 1, CYCLE 2\n\n"),
                std::string::npos);
      EXPECT_NE(report_text.find("END OF PROCESSING\n\n"
                                 "NIL best_alignment - no probabilities calculated.\n\n"
                                 "STATISTICS\n\n"),
                std::string::npos);
    } else {
      // Without the trace the report stops at its usual last line: neither the note about
      // probabilities nor the STATISTICS heading follows.
      EXPECT_EQ(report_text.substr(report_text.size() - 19), "END OF PROCESSING\n\n");
    }
  }
}

// With one New pattern in each alignment, the alignments of every New pattern
// but the last are dropped after it; the last one's stay, and the
// probabilities find among them the second explanation of f u r r y.
TEST_F(DriverTest, LastNewPatternKeepsItsAlternativesForTheProbabilities) {
  write("corpus.txt",
        "[ [ (b a r k s) (f u r r y) ] "
        "[ (A 0 f u r r y t a i l #A)*3 (B 0 f u r r y c a t #B) (C 0 b a r k s #C) ] ]");
  write("params.txt", std::string(kSearchSettings) +
                          "KEEP_ROWS 10 WINDOW_SIZE 50 PROBABILITIES ON "
                          "ONLY_ONE_NEW_PATTERN_IN_EACH_ALIGNMENT ON END_PARAMETERS");
  ASSERT_EQ(run("corpus.txt", "params.txt"), 0);
  std::string report_text = read_file(path("report.txt"));
  EXPECT_NE(report_text.find("END OF PROCESSING\n\n"
                             "ID3, p = 0.9 (A 0 f u r r y t a i l #A)\n\n"
                             "ID4, p = 0.1 (B 0 f u r r y c a t #B)\n\n"),
            std::string::npos)
      << report_text.substr(report_text.find("END OF PROCESSING"));
}

// Editors on some systems begin a text file with a UTF-8 byte-order mark;
// the corpus and the parameters read as if it were not there.
TEST_F(DriverTest, AByteOrderMarkIsSkipped) {
  // The three bytes that encode the mark in UTF-8. They are put before both texts below, so corpus
  // and parameters are tested in one run.
  const std::string bom = "\xEF\xBB\xBF";
  const std::string corpus = "[ [ (t h e c a t) ] [ (D 0 t h e #D) (N 0 c a t #N) ] ]";
  const std::string params = std::string(kSearchSettings) + "WINDOW_SIZE 9 END_PARAMETERS";
  run_result plain = run_texts(corpus, params);
  // The plain run is the reference and must succeed first; two runs that failed alike would also
  // give equal reports.
  ASSERT_EQ(plain.status, 0) << plain.report;
  run_result marked = run_texts(bom + corpus, bom + params);
  EXPECT_EQ(marked.status, 0);
  EXPECT_EQ(marked.report, plain.report);
}

}  // namespace
}  // namespace kv17::testing
