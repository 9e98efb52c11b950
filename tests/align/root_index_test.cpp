// The index of the root's children: for every pair of patterns, whenever it
// is met again (its target back with the same driver, or its driver back
// after another), the index lists what a look at all of the root's children
// finds.
#include "align/root_index.h"

#include <gtest/gtest.h>

#include <memory>
#include <tuple>
#include <vector>

#include "align/hit_node.h"
#include "align/hit_structure_fixture.h"

namespace kv17::testing {
namespace {

// The root's children of the pair, in child order, with their positions.
std::vector<std::tuple<hit_node*, int, int>> plain_children(sequence* driving, sequence* target) {
  std::vector<std::tuple<hit_node*, int, int>> listed;
  for (hit_node* c = hits().root->first_child; c; c = c->next_sibling)
    if (c->driving_pattern == driving && c->target_pattern == target)
      listed.emplace_back(c, c->d_pos, c->t_pos);
  return listed;
}

std::vector<std::tuple<hit_node*, int, int>> indexed_children() {
  std::vector<std::tuple<hit_node*, int, int>> listed;
  for (const hit_structure_state::root_child& c : root_children_of_current_pair(hits()))
    listed.emplace_back(c.node, c.d_pos, c.t_pos);
  return listed;
}

TEST_F(HitStructureTest, RootIndexListsThePairsChildrenWheneverThePairComesBack) {
  std::unique_ptr<sequence> patterns[4];
  for (int i = 0; i < 4; ++i) {
    patterns[i].reset(make_pattern({"a", "b", "c", "d"}));
    patterns[i]->identifier = i;
  }
  start(200);
  // (driver, target) visits: targets back with the same driver, a driver
  // back after another, a pair first met late.
  const std::pair<int, int> visits[] = {{0, 1}, {0, 2}, {0, 1}, {3, 1}, {3, 2}, {0, 2},
                                        {0, 1}, {3, 1}, {0, 3}, {3, 2}, {0, 1}};
  int step = 0;
  for (auto [d, t] : visits) {
    SCOPED_TRACE(::testing::Message() << "visit " << step << ": " << d << " with " << t);
    set_current_driving(patterns[d].get());
    set_current_target(patterns[t].get());
    EXPECT_EQ(indexed_children(), plain_children(patterns[d].get(), patterns[t].get()));
    // Hits below the root (d_pos 0 or a t_pos no child is before) and below
    // its children.
    for (auto [dp, tp] : {std::pair{0, step % 4}, {step % 3 + 1, 3}, {0, (step + 1) % 4}}) {
      set_current_hit_symbols(static_cast<symbol*>(patterns[d]->child_at(dp)), dp,
                              static_cast<symbol*>(patterns[t]->child_at(tp)), tp);
      add_hit_to_hit_structure();
    }
    EXPECT_EQ(indexed_children(), plain_children(patterns[d].get(), patterns[t].get()));
    step += 1;
  }
  EXPECT_GT(hits().root->count_children(), 8);
}

}  // namespace
}  // namespace kv17::testing
