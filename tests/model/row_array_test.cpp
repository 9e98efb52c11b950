#include "model/row_array.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>

namespace kv17 {
namespace {

symbol* fake_symbol(int n) {
  return reinterpret_cast<symbol*>(static_cast<std::uintptr_t>(n * 8));
}

TEST(RowArrayTest, EntriesStartEmptyAndSurviveCopiesGrowthAndReuse) {
  row_array a(3);
  ASSERT_EQ(a.size(), 3u);
  for (const row_entry& e : a) {
    EXPECT_EQ(e.sym, nullptr);
    EXPECT_EQ(e.same_column_above, -1);
    EXPECT_EQ(e.same_column_below, -1);
    EXPECT_EQ(e.original_pattern, nullptr);
  }
  for (int i = 0; i < 3; ++i) a[i].sym = fake_symbol(i + 1);

  row_array copy(a);
  copy[0].same_column_below = 2;
  EXPECT_EQ(a[0].same_column_below, -1);  // copies do not share entries
  EXPECT_EQ(copy[2].sym, fake_symbol(3));

  row_array other(5);
  other = a;  // a different size
  EXPECT_EQ(other.size(), 3u);
  EXPECT_EQ(other[1].sym, fake_symbol(2));

  a.push_back(a[0]);  // an entry of the array itself
  a.resize(6);
  EXPECT_EQ(a.size(), 6u);
  EXPECT_EQ(a[3].sym, fake_symbol(1));
  EXPECT_EQ(a[5].sym, nullptr);

  row_array moved(std::move(a));
  EXPECT_TRUE(a.empty());
  EXPECT_EQ(moved[2].sym, fake_symbol(3));

  // Blocks handed back are reused without mixing up their entries.
  for (int round = 0; round < 100; ++round) {
    row_array r(round % 7 + 1);
    r[0].same_column_above = round;
    EXPECT_EQ(r[r.size() - 1].original_pattern, nullptr);
    EXPECT_EQ(r[0].same_column_above, round);
  }
  EXPECT_EQ(row_array(0).size(), 0u);
}

}  // namespace
}  // namespace kv17
