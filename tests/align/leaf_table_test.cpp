// The leaf table: the order of the leaves by score.
#include "align/leaf_table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "align/hit_node.h"
#include "align/hit_structure_fixture.h"
#include "reference/leaf_sort_reference.h"

namespace kv17::testing {
namespace {

TEST_F(HitStructureTest, LeavesOfEqualScoreKeepThePartitionOrder) {
  const double nan = std::nan("");
  struct Case {
    std::vector<double> cds;  // by slot, slots used in order
    std::vector<int> expected;
  } cases[] = {
      {{1, 3, 1, 3}, {1, 3, 2, 0}},
      {{2, 2, 2}, {1, 2, 0}},
      {{nan, 1, nan, 2}, {3, 1, 2, 0}},
  };
  for (const Case& c : cases) {
    start(static_cast<int>(c.cds.size()));
    std::vector<std::unique_ptr<hit_node>> owned;
    for (double cd : c.cds) {
      owned.emplace_back(new hit_node());
      owned.back()->CD = cd;
      hits().leaf_array[take_leaf_slot()] = owned.back().get();
    }
    sort_leaves(0, hits().fe_sort - 1);
    EXPECT_EQ(hits().leaf_order, c.expected);
    hits().leaf_array.assign(hits().leaf_array.size(), nullptr);
  }
  // Many equal keys (deep partitions) and random keys give the scheme's order.
  std::mt19937 gen(5);
  for (int k = 0; k < 30; ++k) {
    int n = k == 0 ? 20000 : 1 + static_cast<int>(gen() % 300);
    start(n);
    std::vector<std::unique_ptr<hit_node>> owned;
    std::vector<double> cds;
    for (int i = 0; i < n; ++i) {
      owned.emplace_back(new hit_node());
      owned.back()->CD = k == 0 ? 1.0 : static_cast<double>(gen() % 5);
      cds.push_back(owned.back()->CD);
      hits().leaf_array[take_leaf_slot()] = owned.back().get();
    }
    std::vector<int> expected(hits().leaf_order.begin(), hits().leaf_order.begin() + n);
    if (k != 0) sort_by_partition(expected, cds, 0, n - 1);
    sort_leaves(0, hits().fe_sort - 1);
    if (k == 0) {
      // All equal: each partition moves its first entry to its end.
      for (int i = 0; i + 1 < n; ++i) expected[i] = i + 1;
      expected[n - 1] = 0;
      EXPECT_EQ(hits().leaf_order, expected);
    } else {
      EXPECT_EQ(hits().leaf_order, expected);
    }
    hits().leaf_array.assign(hits().leaf_array.size(), nullptr);
  }
}

}  // namespace
}  // namespace kv17::testing
