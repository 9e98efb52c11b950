// Whole runs of the program on a small corpus: the drawings, the key and the
// alignment structure as they stand in the report.
#include <stdlib.h>

#include <fstream>

#include "support/test_support.h"

namespace kv17::testing {
namespace {

class ReportOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp() replaces the X's in place, so the name must be in a writable array.
    char pattern[] = "/tmp/kv17_output_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    std::string command = "rm -rf " + dir_;
    (void)system(command.c_str());
  }
  // Runs the program with the common settings and the extra lines given;
  // returns the report.
  std::string run_with(const std::string& extra) {
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // the program reads it. Opening it also empties the file of the previous case.
    std::ofstream(path("corpus.txt")) << "[\n  [ (t h e) ]\n  [ (Det 0 t h e #Det) ]\n]\n";
    std::ofstream(path("parameters.txt"))
        << "PARAMETERS\nCOST_FACTOR 1.0\nFAIL_SCORE -20\nHIT_STRUCTURE_ROWS 1000\n"
           "KEEP_ROWS 10\nDRIVING_KEEP_ROWS 5\nMAX_UNSUPPORTED_CYCLES 2\n"
           "MAX_ALIGNMENTS_IN_ONE_CYCLE 50\nWINDOW_SIZE 50\nBEST_ALIGNMENT_PRINT_LIMIT 1\n"
           "WRITE_AL_CHARS_LENGTH 200\nWRITE_SECTION_CHARS_LENGTH 100\n"
        << extra << "END_PARAMETERS\n";
    EXPECT_EQ(run_kv17(path("corpus.txt"), path("parameters.txt"), path("report.txt"),
                       path("report.tex")),
              0);
    return read_file(path("report.txt"));
  }
  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  std::string dir_;
};

TEST_F(ReportOutputTest, DrawingsKeyAndStructureInTheReport) {
  // New holds t h e and Old holds Det 0 t h e #Det. Row 0 starts with blanks as wide as "Dt 0 ",
  // which puts its t above the t of row 1.
  const std::string horizontal_abbreviated =
      "0      t h e     0\n       | | |    \n1 Dt 0 t h e #Dt 1\n\n";
  const std::string vertical =
      "0   1   \n\n    Det \n    0   \nt - t   \nh - h   \ne - e   \n    #Det\n\n0   1   \n\n";
  // Det and #Det have separate lines in the key but share one core, so Dt = Det appears once in
  // the second list.
  const std::string key =
      "KEY\n\n#Dt = #Det\n0 = 0\nDt = Det\ne = e\nh = h\nt = t\n\n"
      "ABBREVIATIONS OF SYMBOL CORES\n\n0 = 0, Dt = Det, e = e, h = h, t = t.\n\n";
  struct run_case {
    std::string settings;
    std::vector<std::string> present;
    std::vector<std::string> absent;
  };
  // The first case checks that the structure listing repeats the drawing just before its closing
  // line. The last case gives no format and expects the vertical drawing, which is thus the
  // default.
  const std::vector<run_case> cases = {
      {"ALIGNMENT_FORMAT H\nUSE_ABBREVIATIONS ON\nSHOW_AL_STRUCTURE ON\n",
       {key, horizontal_abbreviated, "\n\nColumn 0:\nsequence_depth = 2, ",
        "\n\n" + horizontal_abbreviated + "End of alignment ID"},
       {vertical}},
      {"ALIGNMENT_FORMAT V\n", {vertical}, {"KEY\n", "Column 0:"}},
      {"", {vertical}, {"KEY\n"}},
  };
  for (const run_case& c : cases) {
    // Each case is a complete run with new parameters, so no setting carries over from the case
    // before.
    std::string report = run_with(c.settings);
    for (const std::string& text : c.present)
      EXPECT_NE(report.find(text), std::string::npos) << c.settings << text;
    // Texts that belong to a switched-off option must not appear anywhere in the report.
    for (const std::string& text : c.absent)
      EXPECT_EQ(report.find(text), std::string::npos) << c.settings << text;
  }
}

}  // namespace
}  // namespace kv17::testing
