// The purge: the worst leaves go with their childless ancestors, the slots
// listed again, and the choice of the worst leaves.
#include "align/purge.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include "align/hit_node.h"
#include "align/hit_structure_fixture.h"
#include "reference/worst_leaves_reference.h"

namespace kv17::testing {
namespace {

TEST_F(HitStructureTest, PurgeRemovesWorstLeavesWithTheirChildlessAncestors) {
  test_settings().AUDIT_TRAIL = true;
  start(5);
  make_pair({"a", "b", "c", "d", "e"}, {"d", "c", "a", "b", "e"}, {1, 1, 4, 8, 16});
  add(2, 1);  // c
  add(3, 0);  // d
  add(0, 2);  // a
  add(1, 3);  // b, after a
  EXPECT_EQ(hits().fe_sort, 3);
  clear_report();
  add(4, 4);  // e follows c, d and a-b: three new nodes do not fit
  const std::string& r = report_text();
  EXPECT_EQ(r.find("PURGING OF HIT_STRUCTURE (PATTERN 0, WINDOW 0, CYCLE 1)\n\n"
                   "Value of fe_sort at start = 3\n\n"
                   "Finding worst leaf nodes started and finished.\n"
                   "(PATTERN 0, WINDOW 0, CYCLE 1)\n\nNumber of items = 3,\nSifting time = "),
            0u)
      << r;
  EXPECT_NE(r.find(" seconds,\nSifting time per item = "), std::string::npos);
  EXPECT_NE(r.find("seconds\n\nValue of fe_sort at end = 2\n\n"
                   "Current value of fe_sort is 0.67 of value before purging\n\n"
                   "PURGE IS COMPLETED (PATTERN 0, WINDOW 0, CYCLE 1)\n\n"),
            std::string::npos)
      << r;
  // The a-b sequence is gone, the pending nodes of the first attempt were
  // discarded (#7 to #9), and e was placed again on the purged tree.
  EXPECT_EQ(tree_text(),
            "HIT STRUCTURE (PATTERN 0, WINDOW 0, CYCLE 1)\n\n"
            "hit_root\n"
            "  #3: ID1, c, d_pos 2; ID2, c, t_pos 1 (NSC = 4.00 EC = 0.00, CD = 4.00)\n"
            "    #10: ID1, e, d_pos 4; ID2, e, t_pos 4 (NSC = 20.00 EC = 0.00, CD = 20.00)\n"
            "  #4: ID1, d, d_pos 3; ID2, d, t_pos 0 (NSC = 8.00 EC = 0.00, CD = 8.00)\n"
            "    #11: ID1, e, d_pos 4; ID2, e, t_pos 4 (NSC = 24.00 EC = 0.00, CD = 24.00)\n"
            "\n");
  EXPECT_EQ(hits().fe_sort, 2);
  EXPECT_EQ(hits().leaf_order, (std::vector<int>{0, 1, 2, 3, 4}));
  expect_slots_consistent();
}

TEST_F(HitStructureTest, PurgeListsUsedSlotsInSlotOrderThenFreeOnes) {
  start(4);
  make_pair({"a", "b", "c", "d"}, {"d", "c", "b", "a"}, {2, 1, 4, 8});
  add(0, 3);  // slot 0, CD 2
  add(1, 2);  // slot 1, CD 1 (worst)
  add(2, 1);  // slot 2, CD 4
  sort_leaves(0, hits().fe_sort - 1);
  EXPECT_EQ(hits().leaf_order, (std::vector<int>{2, 0, 1, 3}));
  add(3, 0);  // needs a purge: fe_sort 3 - 3 / 2
  EXPECT_EQ(hits().fe_sort, 3);
  EXPECT_EQ(hits().leaf_order, (std::vector<int>{0, 2, 1, 3}));
  EXPECT_EQ(hits().leaf_array[1]->d_pos, 3);
  expect_slots_consistent();
}

// Registered nodes with registered nodes below them (one bracket-mode hit
// sequence a prefix of another): no slot is left on a removed node, and a
// chosen node already removed with an earlier one is passed over.
TEST_F(HitStructureTest, PurgeOfPrefixSequences) {
  struct Case {
    std::vector<std::pair<int, int>> extra;  // further one-hit sequences
    int fe_sort_after;
    int root_children_after;
  } cases[] = {
      {{{2, 2}}, 1, 1},          // the prefix node goes, its registered child with it
      {{{2, 2}, {3, 3}}, 2, 2},  // the child goes first, and leaves the prefix childless
  };
  for (const Case& c : cases) {
    start(20);
    make_pair({"a", "b", "c", "d"}, {"a", "b", "c", "d"}, {1, 1, 8, 16});
    add_chain({{0, 0}, {1, 1}});
    add_chain({{0, 0}});
    for (auto p : c.extra) add_chain({p});
    EXPECT_EQ(hits().fe_sort, 2 + static_cast<int>(c.extra.size()));
    purge_hit_structure();
    EXPECT_EQ(hits().fe_sort, c.fe_sort_after);
    EXPECT_EQ(hits().root->count_children(), c.root_children_after);
    expect_slots_consistent();
  }
}

TEST_F(HitStructureTest, PurgeOfBothBranchesTakesTheirParent) {
  start(10);
  make_pair({"a", "b", "c", "d"}, {"a", "b", "c", "d"}, {1, 1, 1, 16});
  add_chain({{1, 3}});          // a poor sequence of its own
  add_chain({{0, 0}, {1, 1}});  // two poor branches below one node
  add_chain({{0, 0}, {2, 2}});
  for (int t = 0; t < 3; ++t) add_chain({{3, t}});
  ASSERT_EQ(hits().fe_sort, 6);
  purge_hit_structure();
  EXPECT_EQ(hits().fe_sort, 3);
  EXPECT_EQ(hits().root->count_children(), 3);
  EXPECT_EQ(hits().leaf_order, (std::vector<int>{3, 4, 5, 0, 1, 2, 6, 7, 8, 9}));
  expect_slots_consistent();
}

TEST_F(HitStructureTest, WorstLeavesAreChosenByReplacingTheMaximum) {
  const double nan = std::nan("");
  std::vector<std::vector<double>> fixed = {
      {5, 1, 4, 2, 3, 0},      {3, 3, 3, 3, 1, 1},
      {-5, -6, -7, -8},         // all at or below FAIL_SCORE: entry 0 replaced again and again
      {1, nan, 0, nan, -1, 2},  // scores that are not numbers
      {0.0, -0.0, 0.0, -1},
  };
  std::mt19937 gen(17);
  for (int k = 0; k < 40; ++k) {
    std::vector<double> cds(2 + gen() % 60);
    for (double& cd : cds) cd = static_cast<double>(gen() % 9) - 4;
    fixed.push_back(cds);
  }
  test_settings().FAIL_SCORE = -2;
  for (const std::vector<double>& cds : fixed) {
    start(static_cast<int>(cds.size()) + 2);
    std::vector<std::unique_ptr<hit_node>> owned;
    std::vector<hit_node*> leaves;
    for (double cd : cds) {
      owned.emplace_back(new hit_node());
      owned.back()->CD = cd;
      int slot = take_leaf_slot();
      hits().leaf_array[slot] = owned.back().get();
      leaves.push_back(owned.back().get());
    }
    find_worst_leaf_nodes();
    // The purge removes the leaves the list ends with, in any order.
    std::multiset<hit_node*> got(hits().half_list.begin(),
                                 hits().half_list.begin() + hits().half_list_count);
    std::multiset<hit_node*> expected;
    for (int i : worst_leaves_by_list(cds, static_cast<int>(cds.size()) / 2, -2))
      expected.insert(leaves[i]);
    EXPECT_EQ(got, expected) << cds.size();
    hits().leaf_array.assign(hits().leaf_array.size(), nullptr);
  }
  // With every score at or below FAIL_SCORE the last leaf ends up in entry 0,
  // in place of the first.
  start(6);
  std::vector<std::unique_ptr<hit_node>> owned;
  for (int i = 0; i < 4; ++i) {
    owned.emplace_back(new hit_node());
    owned.back()->CD = -10 - i;
    hits().leaf_array[take_leaf_slot()] = owned.back().get();
  }
  find_worst_leaf_nodes();
  ASSERT_EQ(hits().half_list_count, 2);
  EXPECT_EQ(std::set<hit_node*>(hits().half_list.begin(), hits().half_list.begin() + 2),
            std::set<hit_node*>({owned[1].get(), owned[3].get()}));
  hits().leaf_array.assign(hits().leaf_array.size(), nullptr);
}

}  // namespace
}  // namespace kv17::testing
