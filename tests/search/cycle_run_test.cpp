// Whole runs on a small corpus, read for the lines of the cycles of a window.
#include "support/test_support.h"

namespace kv17::testing {
namespace {

// One New pattern, a b c, and two Old patterns that each explain a part of it: X the symbols a b,
// Y the symbol c.
constexpr const char* kCorpus =
    "[\n"
    "  [ (a b c) ]\n"
    "  [ (X 0 a b #X) (Y 0 c #Y) ]\n"
    "]\n";

// Runs the corpus with the common settings plus extra ones; returns the report.
std::string run_with(const std::string& extra) {
  // The extra settings are placed just before END_PARAMETERS, so they must end with a newline or
  // the two would run together.
  run_result r = run_texts(kCorpus,
                           "PARAMETERS\nCOST_FACTOR 1.0\nHIT_STRUCTURE_ROWS 100\nKEEP_ROWS 2\n"
                           "DRIVING_KEEP_ROWS 1\nBEST_ALIGNMENT_PRINT_LIMIT 1\nAUDIT_TRAIL ON\n" +
                               extra + "END_PARAMETERS\n");
  EXPECT_EQ(r.status, 0);
  return r.report;
}

const std::string L1 = "PATTERN 1, WINDOW 1, CYCLE 1";
const std::string L2 = "PATTERN 1, WINDOW 1, CYCLE 2";

// The limit on alignments is 0, yet one is still added, so the limit stops formation only after an
// alignment has been made. The limit of one unsupported cycle then ends the window, so cycle 2
// never starts.
TEST(CycleRunTest, FormationCutShortAndOneCycle) {
  std::string r = run_with(
      "FAIL_SCORE -20\nMAX_UNSUPPORTED_CYCLES 1\nMAX_ALIGNMENTS_IN_ONE_CYCLE 0\n"
      "WINDOW_SIZE 10\n");
  expect_in_order(
      r, {"START OF " + L1 + ":\n\n", "DRIVING PATTERN FROM NEW (" + L1 + ")\n\nID1 (a b c)\n\n",
          "STARTING make_alignments (" + L1 + ")\n\n",
          "Formation of alignments cut short by MAX_ALIGNMENTS_IN_ONE_CYCLE (0)\n\n",
          "FINISHED make_alignments (" + L1 + ")\n\n",
          "The number of alignments added to current_alignments_from_parsing = 1\n\n",
          "SELECTED ALIGNMENTS FROM " + L1 + "\n\n",
          "FOR " + L1 +
              ", THE MAXIMUM NUMBER OF UNSUPPORTED CYCLES (1) HAS BEEN "
              "REACHED\n\nEND OF " +
              L1 + "\n\n"});
  EXPECT_EQ(r.find("START OF " + L2), std::string::npos);
}

// Cycle 1 leaves two alignments and cycle 2 finds nothing to add. That ends the window at once,
// although five unsupported cycles are allowed, and nothing is selected in the empty cycle.
TEST(CycleRunTest, WindowEndsWhenNoAlignmentIsFormed) {
  std::string r = run_with(
      "FAIL_SCORE -20\nMAX_UNSUPPORTED_CYCLES 5\nMAX_ALIGNMENTS_IN_ONE_CYCLE 50\n"
      "WINDOW_SIZE 10\n");
  expect_in_order(r, {"LIST OF 2 ALIGNMENTS AFTER " + L1, "START OF " + L2 + ":\n\n",
                      "FINISHED make_alignments (" + L2 + ")\n\nFOR " + L2 +
                          "\nNO NEW ALIGNMENTS HAVE BEEN FOUND.\n\nEND OF " + L2 + "\n\n"});
  EXPECT_EQ(r.find("SELECTED ALIGNMENTS FROM " + L2), std::string::npos);
  EXPECT_EQ(r.find("CYCLE 3:"), std::string::npos);
}

// No leaf scores above 100, so cycle 1 forms nothing and ends before make_selection is reached.
TEST(CycleRunTest, LeavesAtOrBelowTheFailScoreAreSkipped) {
  std::string r = run_with(
      "FAIL_SCORE 100\nMAX_UNSUPPORTED_CYCLES 5\nMAX_ALIGNMENTS_IN_ONE_CYCLE 50\n"
      "WINDOW_SIZE 10\n");
  expect_in_order(r, {"FINISHED make_alignments (" + L1 + ")\n\nFOR " + L1 +
                      "\nNO NEW ALIGNMENTS HAVE BEEN FOUND.\n\nEND OF " + L1 + "\n\n"});
  EXPECT_EQ(r.find("Start of make_selection()"), std::string::npos);
}

// Three New symbols do not fit in a window of 2, so a second window follows, and one cycle is
// enough to end each.
TEST(CycleRunTest, NewPatternShownOnlyInTheFirstWindow) {
  std::string r = run_with(
      "FAIL_SCORE -20\nMAX_UNSUPPORTED_CYCLES 1\nMAX_ALIGNMENTS_IN_ONE_CYCLE 50\n"
      "WINDOW_SIZE 2\n");
  expect_in_order(
      r, {"DRIVING PATTERN FROM NEW (" + L1 + ")", "START OF PATTERN 1, WINDOW 2, CYCLE 1:\n\n",
          "END OF PATTERN 1, WINDOW 2, CYCLE 1\n\n"});
  EXPECT_EQ(r.find("DRIVING PATTERN FROM NEW (PATTERN 1, WINDOW 2"), std::string::npos);
}

}  // namespace
}  // namespace kv17::testing
