// The leaf order against the first-entry partition scheme written out
// literally (reference/leaf_sort_reference.h), on arrays with many equal keys;
// so is the order of marked entries among themselves where only those count.
#include "align/leaf_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <numeric>
#include <random>
#include <utility>
#include <vector>

#include "reference/leaf_sort_reference.h"

namespace kv17::testing {
namespace {

// Sorts the keys with some entries marked, as sort_marked_by_key_descending
// wants them, and expects the marked entries in the order of expected (the
// partition's permutation), every entry once, each key still with its entry.
void expect_same_order_of_marked(const std::vector<double>& keys, const std::vector<int>& expected,
                                 const std::vector<bool>& marked) {
  const int n = static_cast<int>(keys.size());
  std::vector<int> order(n);
  for (int k = 0; k < n; ++k) order[k] = marked[k] ? ~k : k;
  std::vector<double> sorted_keys = keys;
  sort_marked_by_key_descending(order.data(), sorted_keys.data(), n);
  std::vector<int> marked_order, expected_marked;
  std::vector<int> seen(n, 0);
  for (int k = 0; k < n; ++k) {
    const int entry = order[k] < 0 ? ~order[k] : order[k];
    ASSERT_TRUE(entry >= 0 && entry < n && seen[entry]++ == 0) << "entry " << entry;
    ASSERT_EQ(marked[entry], order[k] < 0);
    ASSERT_TRUE(sorted_keys[k] == keys[entry]) << "at " << k;
    if (order[k] < 0) marked_order.push_back(entry);
    if (marked[expected[k]]) expected_marked.push_back(expected[k]);
  }
  ASSERT_EQ(marked_order, expected_marked) << "n = " << n;
}

// Sorts keys both ways and expects the same permutation; then the same for a
// few entries marked, a twentieth of them, and a half.
void expect_same_order(const std::vector<double>& keys) {
  int n = static_cast<int>(keys.size());
  std::vector<int> expected(n);
  std::iota(expected.begin(), expected.end(), 0);
  std::vector<int> order = expected;
  std::vector<double> expected_keys = keys;
  std::vector<double> sorted_keys = keys;
  sort_by_partition(expected, expected_keys, 0, n - 1);
  sort_by_key_descending(order.data(), sorted_keys.data(), n);
  ASSERT_EQ(order, expected) << "n = " << n;
  ASSERT_EQ(sorted_keys, expected_keys);
  std::mt19937 gen(static_cast<unsigned>(n));
  for (int one_in : {n + 1, 20, 2}) {
    std::vector<bool> marked(n);
    for (int k = 0; k < n; ++k) marked[k] = gen() % one_in == 0;
    // At least two, at times of one key.
    if (n >= 2) {
      const int a = static_cast<int>(gen() % n);
      marked[a] = true;
      int b = static_cast<int>(gen() % n);
      for (int k = 0; k < n && gen() % 2; ++k)
        if (k != a && keys[k] == keys[a]) b = k;
      marked[b] = true;
    }
    expect_same_order_of_marked(keys, expected, marked);
  }
}

TEST(LeafSort, GivesThePartitionOrderOnManyTies) {
  const double inf = std::numeric_limits<double>::infinity();
  std::mt19937 gen(17);
  for (int round = 0; round < 3000; ++round) {
    int n = static_cast<int>(gen() % (round < 2000 ? 40 : 600));
    // Few distinct values, so that most keys have equals; some rounds mix in
    // infinities, negative zero and runs of one value.
    int distinct = 1 + static_cast<int>(gen() % 6);
    std::vector<double> keys(n);
    for (int k = 0; k < n; ++k) {
      int v = static_cast<int>(gen() % distinct);
      keys[k] = v == 0 && round % 3 == 0 ? -inf : static_cast<double>(v) - 2.0;
      if (keys[k] == 0.0 && round % 5 == 0) keys[k] = -0.0;
    }
    if (round % 4 == 1) {
      // In order already, or nearly: runs of equal keys, greatest first.
      std::sort(keys.begin(), keys.end(), std::greater<double>());
      if (round % 8 == 1 && n > 2) std::swap(keys[gen() % n], keys[gen() % n]);
    }
    if (round % 7 == 0 && n > 4) {
      // A long run of one key somewhere in the array.
      int start = static_cast<int>(gen() % n);
      for (int k = start; k < n && k < start + n / 2; ++k) keys[k] = 1.0;
    }
    expect_same_order(keys);
  }
}

TEST(LeafSort, GivesThePartitionOrderOnShapedArrays) {
  std::vector<std::vector<double>> arrays;
  arrays.push_back(std::vector<double>(5000, 3.0));  // all equal
  std::vector<double> up(300), down(300), saw(900), halves(2000), steps(3000), pairs(3000);
  for (int k = 0; k < 300; ++k) up[k] = k, down[k] = -k;
  for (int k = 0; k < 3000; ++k) pairs[k] = k / 2;  // rising in pairs of equal keys
  for (int k = 0; k < 3000; ++k) steps[k] = -(k / 7) - (k % 11 == 0 ? 0.5 : 0.0);
  for (int k = 0; k < 900; ++k) saw[k] = k % 3;
  for (int k = 0; k < 2000; ++k) halves[k] = k < 1000 ? 1.0 : 2.0;
  arrays.insert(arrays.end(), {up, down, saw, halves, steps, pairs});
  std::mt19937 gen(3);
  std::vector<double> distinct(1000);
  for (double& d : distinct) d = static_cast<double>(gen()) / 7.0;
  arrays.push_back(distinct);
  for (const std::vector<double>& keys : arrays) expect_same_order(keys);
}

// Keys in falling runs with a few entries out of place, as the leaves are
// when sorted a second time: the runs before the first rise, and those after
// a partition that moved nothing, are taken a run at a time.
TEST(LeafSort, GivesThePartitionOrderOnNearlyFallingRuns) {
  std::mt19937 gen(41);
  for (int round = 0; round < 600; ++round) {
    int n = 2 + static_cast<int>(gen() % 400);
    std::vector<double> keys(n);
    for (int k = 0; k < n; ++k) keys[k] = -static_cast<double>(k / (1 + round % 5));
    int moved = static_cast<int>(gen() % 4);
    for (int s = 0; s < moved; ++s) {
      // An entry raised a little, or one from the front placed later.
      int at = static_cast<int>(gen() % n);
      if (s % 2 == 0)
        keys[at] = keys[at] + 0.5;
      else
        std::rotate(keys.begin(), keys.begin() + 1, keys.begin() + at + 1);
    }
    expect_same_order(keys);
  }
}

// Keys that rise, or nearly, make the partition take one entry at a time: past
// a budget of work the rest is sorted through a tree of the keys, which must
// give the same permutation from wherever it takes over.
TEST(LeafSort, GivesThePartitionOrderWhenPartitionsAreLopsided) {
  std::mt19937 gen(29);
  for (int round = 0; round < 400; ++round) {
    int n = 200 + static_cast<int>(gen() % 2500);
    int distinct = 1 + static_cast<int>(gen() % (round % 2 ? 8 : n));
    std::vector<double> keys(n);
    for (double& k : keys) k = static_cast<double>(gen() % distinct);
    std::sort(keys.begin(), keys.end());
    switch (round % 4) {
      case 0:  // rising, a few entries out of place
        for (int s = 0; s < 1 + n / 100; ++s) std::swap(keys[gen() % n], keys[gen() % n]);
        break;
      case 1:  // rising to the middle, then falling
        std::reverse(keys.begin() + n / 2, keys.end());
        break;
      case 2:  // rising, but the greatest key first
        std::rotate(keys.begin(), keys.end() - 1, keys.end());
        break;
      default:  // rising, with minus infinity and negative zero among them
        keys[gen() % n] = -std::numeric_limits<double>::infinity();
        keys[gen() % n] = -0.0;
        break;
    }
    expect_same_order(keys);
  }
}

// Long runs of falling keys of many values with a few rises, as the leaves
// are when sorted a second time: past some thousands of such keys the
// partitions go through the tree from the first one.
TEST(LeafSort, GivesThePartitionOrderOnLongNearlyFallingKeys) {
  std::mt19937 gen(53);
  for (int round = 0; round < 12; ++round) {
    const int n = 5000 + static_cast<int>(gen() % 4000);
    std::vector<double> keys(n);
    // Mostly distinct values, at times in pairs.
    for (int k = 0; k < n; ++k) keys[k] = -static_cast<double>(round % 2 ? k : k / 2);
    const int rises = 1 + static_cast<int>(gen() % (n / 200));
    for (int s = 0; s < rises; ++s) {
      const int at = static_cast<int>(gen() % n);
      if (s % 3 == 0)
        keys[at] += static_cast<double>(gen() % 50);  // raised a little
      else if (s % 3 == 1)
        keys[at] = keys[gen() % n];  // an equal of another key
      else
        std::swap(keys[at], keys[gen() % n]);
    }
    expect_same_order(keys);
  }
}

}  // namespace
}  // namespace kv17::testing
