#include "search/cycle.h"

#include "align/hit_node.h"
#include "align/leaf_table.h"
#include "ground/run_context.h"
#include "search/search_fixture.h"

namespace kv17::testing {
namespace {

class CycleTest : public SearchTest {
 protected:
  void SetUp() override {
    SearchTest::SetUp();
    test_settings().HIT_STRUCTURE_ROWS = 20;
    hits().rows = 20;
    hits().half_list_capacity = 10;
    allocate_hit_tables();
  }
};

// Position of text in the report from `from` on, npos when missing.
size_t find_after(const std::string& report, const std::string& text, size_t from) {
  // Passing npos through lets calls be chained: once one text is missing, later results stay npos,
  // so one check at the end covers the whole order. The result is the start of the match, not its
  // end.
  return from == std::string::npos ? from : report.find(text, from);
}

TEST_F(CycleTest, MaxUnsupportedCyclesReached) {
  struct {
    int cycle;
    int limit;
    bool reached;
  } const cases[] = {{1, 1, true},  {1, 0, true}, {1, -3, true},
                     {1, 2, false}, {2, 2, true}, {3, 2, true}};
  for (const auto& c : cases) {
    run().cycle_number = c.cycle;
    test_settings().MAX_UNSUPPORTED_CYCLES = c.limit;
    EXPECT_EQ(max_unsupported_cycles_reached(ctx()), c.reached) << c.cycle << " " << c.limit;
  }
  test_settings().AUDIT_TRAIL = true;
  run().cycle_number = 4;
  test_settings().MAX_UNSUPPORTED_CYCLES = 4;
  clear_report();
  EXPECT_TRUE(max_unsupported_cycles_reached(ctx()));
  EXPECT_EQ(report_text(),
            "FOR PATTERN 1, WINDOW 1, CYCLE 4, THE MAXIMUM NUMBER OF UNSUPPORTED CYCLES (4) "
            "HAS BEEN REACHED\n\n");
}

TEST_F(CycleTest, HandOverKeepsOrderAndListsDrivingAlignments) {
  sequence* np = add_new_pattern(2);
  sequence* earlier = alignment(*np, {"0x"}, 1);
  run().retained_alignments->append(earlier);
  run().driving_alignments->append(earlier);
  sequence* a = alignment(*np, {"0x"}, 3);
  sequence* b = alignment(*np, {"1x"}, 2);
  sequence* c = alignment(*np, {"0x", "1x"}, 1);
  a->selection_mark = 1;
  b->selection_mark = 0;
  c->selection_mark = 1;
  for (sequence* s : {a, b, c}) run().current_alignments_from_parsing->append(s);
  hits().root = new hit_node();

  hand_over_cycle_alignments(ctx());

  EXPECT_EQ(hits().root, nullptr);
  EXPECT_FALSE(run().current_alignments_from_parsing->has_children());
  EXPECT_EQ(ids(*run().retained_alignments),
            (std::vector<int>{earlier->identifier, a->identifier, b->identifier, c->identifier}));
  EXPECT_EQ(ids(*run().driving_alignments), (std::vector<int>{a->identifier, c->identifier}));
}

TEST_F(CycleTest, CycleWithoutHitSequencesEndsTheWindow) {
  sequence* np = add_new_pattern(2);
  test_settings().AUDIT_TRAIL = true;
  test_settings().MAX_UNSUPPORTED_CYCLES = 5;
  run().window_end = 2;
  sequence* earlier = new sequence();
  run().retained_alignments->append(earlier);
  run().driving_alignments->append(earlier);

  EXPECT_FALSE(run_cycle(ctx()));

  const std::string& r = report_text();
  const std::string label = "PATTERN 1, WINDOW 1, CYCLE 1";
  const std::string start = "START OF " + label + ":\n\nDRIVING PATTERN FROM NEW (" + label +
                            ")\n\nID" + std::to_string(np->identifier) + " (n0 n1)\n\n";
  EXPECT_EQ(r.substr(0, start.size()), start);
  const std::string end = "END OF " + label + "\n\n";
  ASSERT_GE(r.size(), end.size());
  EXPECT_EQ(r.substr(r.size() - end.size()), end);
  EXPECT_EQ(r.find("make_alignments"), std::string::npos);
  EXPECT_EQ(r.find("SELECTED ALIGNMENTS"), std::string::npos);
  EXPECT_EQ(run().cycle_number, 2);
  EXPECT_EQ(hits().root, nullptr);
  EXPECT_FALSE(run().driving_alignments->has_children());

  // The New pattern is shown once per New pattern: not for a later window.
  run().window_number = 2;
  run().cycle_number = 1;
  clear_report();
  EXPECT_FALSE(run_cycle(ctx()));
  EXPECT_EQ(report_text().find("DRIVING PATTERN FROM NEW"), std::string::npos);
  EXPECT_EQ(report_text().substr(0, 38), "START OF PATTERN 1, WINDOW 2, CYCLE 1:");
}

TEST_F(CycleTest, MakeAlignmentsWithoutLeaves) {
  add_new_pattern(1);
  test_settings().AUDIT_TRAIL = true;
  run().cycle_number = 2;
  EXPECT_FALSE(make_alignments(ctx()));
  const std::string label = "PATTERN 1, WINDOW 1, CYCLE 2";
  EXPECT_EQ(report_text(), "STARTING make_alignments (" + label +
                               ")\n\nFINISHED make_alignments (" + label + ")\n\nFOR " + label +
                               "\nNO NEW ALIGNMENTS HAVE BEEN FOUND.\n\n");
}

TEST_F(CycleTest, SelectedListsAndCombinationsNeedingFullB) {
  sequence* np = add_new_pattern(4);
  test_settings().AUDIT_TRAIL = true;
  test_settings().COMBINE_ALIGNMENTS = true;
  test_settings().MATCH_ALL_DATA_SYMBOLS_IN_COMPOSITE_ALIGNMENTS = true;
  test_settings().COMBINATION_LIMIT = 5;
  sequence* full = alignment(*np, {"0x", "1x"}, 1);
  sequence* partial = alignment(*np, {"2x", "3x"}, 5);
  full->category = FULL_A;
  partial->category = PARTIAL;
  run().current_alignments_from_parsing->append(partial);
  run().current_alignments_from_parsing->append(full);

  combine_and_list_selected(ctx());

  // No FULL_B alignment: no combination is tried, the list ends in order of
  // identifiers.
  EXPECT_EQ(ids(*run().current_alignments_from_parsing),
            (std::vector<int>{full->identifier, partial->identifier}));
  const std::string& r = report_text();
  const std::string label = "PATTERN 1, WINDOW 1, CYCLE 1";
  size_t at = find_after(r,
                         "make_combinations() not run because\n"
                         "match_all_data_symbols_in_composite_alignments == true\n"
                         "but full_B_al_found == false.\n\n",
                         0);
  EXPECT_EQ(at, 0u);
  at = find_after(r,
                  "In the following lists, alignments that are new on this cycle\n"
                  "are marked with an asterisk ('*').\n\nSELECTED ALIGNMENTS FROM " +
                      label + "\n\n",
                  at);
  at = find_after(r, "SELECTED FULL ALIGNMENTS (A) FROM " + label + "\n\n", at);
  at = find_after(r, "NO FULL_B ALIGNMENTS FROM " + label + "\n\n", at);
  at = find_after(r, "SELECTED PARTIAL ALIGNMENTS FROM " + label + "\n\n", at);
  EXPECT_NE(at, std::string::npos) << r;
  EXPECT_EQ(r.find("make_combinations()\n("), std::string::npos);

  // With a FULL_B alignment the combinations are made.
  full->category = FULL_B;
  partial->category = FULL_B;
  clear_report();
  combine_and_list_selected(ctx());
  EXPECT_NE(report_text().find("Start of make_combinations()\n(" + label + ")\n\n"),
            std::string::npos);
  EXPECT_NE(report_text().find("NO FULL_A ALIGNMENTS FROM "), std::string::npos);
  EXPECT_EQ(run().current_alignments_from_parsing->count_children(), 3);
}

}  // namespace
}  // namespace kv17::testing
