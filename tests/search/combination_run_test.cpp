// A whole run in which the words of one sentence, each explained by its own
// Old pattern, are joined into composite alignments.
#include "support/test_support.h"

namespace kv17::testing {
namespace {

std::string run_sentence() {
  run_result r = run_texts(
      "[ [ (t h e c a t s a t) ]\n"
      "  [ (D 0 t h e #D)*3 (N 0 c a t #N)*2 (V 0 s a t #V)*2 (X 0 q #X) ] ]\n",
      "PARAMETERS COST_FACTOR 2.0 FAIL_SCORE -20 HIT_STRUCTURE_ROWS 200 KEEP_ROWS 4 "
      "DRIVING_KEEP_ROWS 2 MAX_UNSUPPORTED_CYCLES 2 MAX_ALIGNMENTS_IN_ONE_CYCLE 20 "
      "WINDOW_SIZE 50 MAX_NEW_GAP 2 MAX_OLD_GAP 2 BEST_ALIGNMENT_PRINT_LIMIT 1 "
      "COMBINE_ALIGNMENTS ON ONLY_ONE_NEW_PATTERN_IN_EACH_ALIGNMENT ON COMBINATION_LIMIT 2 "
      "AUDIT_TRAIL ON ALIGNMENT_FORMAT H WRITE_AL_CHARS_LENGTH 200 "
      "WRITE_SECTION_CHARS_LENGTH 60 END_PARAMETERS\n");
  EXPECT_EQ(r.status, 0);
  return r.report;
}

// The three words give a composite whose score is the sum of their CD, whose
// rows are the New pattern and the band of each word in New order, and which
// drives the next cycle and is the best alignment of the sentence. The
// combination identifiers count the combinations dropped as subsets too.
TEST(CombinationRunTest, WordsOfASentenceJoinIntoTheBestAlignment) {
  const std::string label = "PATTERN 1, WINDOW 1, CYCLE 1";
  const std::string drawing =
      "0     t h e        c a t        s a t    0\n"
      "      | | |        | | |        | | |   \n"
      "1 D 0 t h e #D     | | |        | | |    1\n"
      "                   | | |        | | |   \n"
      "2              N 0 c a t #N     | | |    2\n"
      "                                | | |   \n"
      "3                           V 0 s a t #V 3\n\n";
  std::string r = run_sentence();
  expect_in_order(
      r,
      {"Start of make_combinations()\n(" + label + ")\n\n", "Total number of combinations = 6\n\n",
       "Combination C_ID1 (score 31.93) sub-alignments:\n\nID7, ID10, ID8\n\n",
       "COMPOSITE ALIGNMENT (" + label +
           ")\n\n"
           "ID18 : NIL : NIL, NSC = 59.45, EC = 27.52, CR = 2.16, CD = 31.93,\n"
           "Absolute P = 5.20219173938e-09NULL_VALUE\n\n" +
           drawing + "Sequence ID18 as flat pattern:\n\n" +
           "(D 0 t h e #D N 0 c a t #N V 0 s a t #V)\n\n",
       "Combination C_ID4 (score 23.54) sub-alignments:\n\nID7, ID13, ID8\n\n",
       "End of combining alignments.\n(" + label + ")\n\nEnd of make_combinations()\n\n",
       "SELECTED ALIGNMENTS FROM " + label +
           "\n\nID7, ID8, ID10, ID13, ID14, ID15, ID16, ID17, ID18, ID19\n\n",
       "NEXT DRIVING PATTERN (PATTERN 1, WINDOW 1, CYCLE 2) ID18\n\n",
       "THE BEST ALIGNMENTS FOUND UP TO 1 FOR THE NEW PATTERN ID1 ARE:\n\nALIGNMENT:\n\n"
       "ID18 : NIL : NIL, NSC = 59.45, EC = 27.52, CR = 2.16, CD = 31.93,\n"
       "Absolute P = 5.20219173938e-09, PARTIAL\n\n" +
           drawing + "END OF PROCESSING\n\n"});
}

}  // namespace
}  // namespace kv17::testing
