// The table of number texts against a std::unordered_map keyed by the bits
// of each double, on random values met many times over (zeros of both
// signs, NaNs of different bits, subnormals and values that share their low
// or their high bits), through many growths of the table.
#include "results/number_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <unordered_map>
#include <vector>

namespace kv17::testing {
namespace {

TEST(NumberTable, KeepsOneSpanPerDoubleAsAMapByItsBitsDoes) {
  std::mt19937_64 random(2027);
  std::vector<std::uint64_t> keys = {0, 0x8000000000000000ull, 0x7FF8000000000000ull,
                                     0x7FF8000000000001ull, 1};
  for (int i = 0; i < 3000; ++i) {
    const std::uint64_t r = random();
    keys.push_back(i % 3 == 0 ? r : i % 3 == 1 ? r << 40 : r >> 40);
  }
  number_table table;
  std::unordered_map<std::uint64_t, text_span> plain;
  for (int n = 0; n < 20000; ++n) {
    const std::uint64_t bits = keys[random() % keys.size()];
    double value;
    std::memcpy(&value, &bits, sizeof value);
    text_span& got = table.slot(value);
    text_span& expected = plain[bits];
    ASSERT_EQ(got.start, expected.start) << n;
    ASSERT_EQ(got.length, expected.length) << n;
    if (!got.length) got = expected = {static_cast<std::size_t>(n), 1 + bits % 7};
  }
}

}  // namespace
}  // namespace kv17::testing
