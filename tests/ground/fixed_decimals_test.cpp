// The short conversion of doubles with a fixed number of decimals against
// printf's "%.*f": the same characters for every value it takes on, ties
// rounded half to even on the exact binary value, the sign of negative values
// kept when they round to zero, and the values it leaves to printf's kind of
// conversion refused.
#include "ground/fixed_decimals.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

namespace kv17::testing {
namespace {

// What fixed_decimals writes, or "(refused)".
std::string ours(double value, int precision) {
  char out[64];
  char* end = fixed_decimals(out, value, precision);
  return end ? std::string(out, end) : std::string("(refused)");
}

std::string printf_form(double value, int precision) {
  char out[512];
  snprintf(out, sizeof out, "%.*f", precision, value);
  return out;
}

TEST(FixedDecimals, WritesWhatPrintfWrites) {
  const double cases[] = {0.0,
                          -0.0,
                          0.125,
                          0.375,
                          -0.125,
                          0.005,
                          1.005,
                          2.675,
                          0.5,
                          1.5,
                          2.5,
                          -2.5,
                          0.995,
                          99.995,
                          -0.001,
                          5e-7,
                          1.5e-6,
                          2.5e-6,
                          DBL_MIN,
                          -DBL_MIN,
                          4.9e-324,
                          1e18,
                          9.2e15,
                          123456.789,
                          4.890770930245242,
                          1.8446744073709551e19};
  for (double v : cases)
    for (int p : {0, 1, 2, 6}) {
      const std::string got = ours(v, p);
      // Refused only when the value scaled is 2^64 or more.
      if (got == "(refused)") {
        EXPECT_GE(std::fabs(v) * std::pow(10.0, p), 0x1p64) << v;
      } else {
        EXPECT_EQ(got, printf_form(v, p)) << v << " with " << p;
      }
    }
  // Many values of every size, and many exact ties (multiples of 1/8 and 1/200).
  std::mt19937_64 random(12);
  for (int i = 0; i < 200000; ++i) {
    const std::uint64_t bits = random();
    double any;
    std::memcpy(&any, &bits, sizeof any);
    const double values[] = {
        any, std::ldexp(static_cast<double>(random() >> 11), int(random() % 140) - 120),
        static_cast<double>(static_cast<long long>(random() % 200001) - 100000) / 8.0,
        static_cast<double>(random() % 100000) / 200.0};
    for (double v : values)
      for (int p : {2, 6}) {
        const std::string got = ours(v, p);
        if (got != "(refused)") {
          ASSERT_EQ(got, printf_form(v, p)) << v << " with " << p;
        }
      }
  }
}

TEST(FixedDecimals, LeavesWhatItCannotWriteExactly) {
  EXPECT_EQ(ours(NAN, 2), "(refused)");
  EXPECT_EQ(ours(-INFINITY, 2), "(refused)");
  EXPECT_EQ(ours(DBL_MAX, 2), "(refused)");
  EXPECT_EQ(ours(1e18, 2), "(refused)");  // 1e20 once scaled: past 2^64
  EXPECT_EQ(ours(1.0, 7), "(refused)");
}

}  // namespace
}  // namespace kv17::testing
