// The short conversion of doubles with a fixed number of decimals against
// printf's "%.*f": the same characters for every value it takes on, ties
// rounded half to even on the exact binary value, the sign of negative values
// kept when they round to zero, and the values it leaves to printf's kind of
// conversion refused. The same for the conversion with significant digits
// against printf's "%.*g", with many values close to where the rounding
// turns.
#include "ground/fixed_decimals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

namespace kv17::testing {
namespace {

// What a writer of the program (fixed_decimals, general_digits) writes, or
// "(refused)".
using writer = char* (*)(char*, double, int);
std::string written_by(writer write, double value, int precision) {
  char out[64];
  char* end = write(out, value, precision);
  return end ? std::string(out, end) : std::string("(refused)");
}

// What printf writes with format ("%.*f" or "%.*g").
std::string printed(const char* format, double value, int precision) {
  char out[512];
  snprintf(out, sizeof out, format, precision, value);
  return out;
}

std::string ours(double value, int precision) {
  return written_by(fixed_decimals, value, precision);
}
std::string printf_form(double value, int precision) {
  return printed("%.*f", value, precision);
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

std::string ours_general(double value, int precision) {
  return written_by(general_digits, value, precision);
}
std::string printf_general(double value, int precision) {
  return printed("%.*g", value, precision);
}

// Refused only outside the range of its arithmetic.
bool may_refuse(double value, int precision) {
  const double a = std::fabs(value);
  return !std::isnormal(value) || a < std::pow(10.0, std::max(precision, 1) - 21) || a >= 0x1p126;
}

TEST(GeneralDigits, WritesWhatPrintfWrites) {
  const double cases[] = {
      0.0,       -0.0,        1.0,         -1.0,         0.5,      2.5,     0.25,     0.125,
      1234565.0, 1234575.0,   999999.5,    9999995.0,    999999.0, 1e6,     123456.0, 0.0001,
      0.00001,   9.99999e-5,  9.999995e-5, 0.0001234565, 1e-5,     0.1,     1.0 / 3,  2.0 / 3,
      0.013018,  2.65085e-05, 1e15,        1e16,         1e17,     0x1p53,  0x1p64,   1e38,
      1e-17,     1e-300,      DBL_MIN,     -DBL_MIN,     4.9e-324, DBL_MAX, INFINITY, -INFINITY,
      NAN,       0.8333890,   4.8e-15,     -99.5,        9.5,      95.0,    0.95,     0.0095};
  for (double v : cases)
    for (int p : {0, 1, 2, 3, 6, 12, 15, 17}) {
      const std::string got = ours_general(v, p);
      if (got == "(refused)")
        EXPECT_TRUE(may_refuse(v, p)) << v << " with " << p;
      else
        EXPECT_EQ(got, printf_general(v, p)) << v << " with " << p;
    }
  // Values of every size; values within a few units in the last place of
  // halfway between two results; exact ties; values next to powers of ten.
  std::mt19937_64 random(29);
  const int precisions[] = {6, 1, 2, 12, 15, 17};
  for (int i = 0; i < 1000000; ++i) {
    const int p = i % 2 == 0 ? 6 : precisions[(i / 2) % 6];
    const std::uint64_t bits = random();
    double any;
    std::memcpy(&any, &bits, sizeof any);
    const int e = static_cast<int>(random() % 40) - 24;
    const std::uint64_t digits = random() % 900000 + 100000;  // six of them
    const double halfway = (static_cast<double>(digits) + 0.5) * std::pow(10.0, e);
    const double next_to_ten = std::pow(10.0, e) * (1 - 1e-7 * static_cast<double>(random() % 10));
    const double values[] = {
        any,
        std::ldexp(static_cast<double>(random() >> 11), static_cast<int>(random() % 160) - 130),
        std::nextafter(halfway, static_cast<int>(bits % 3) - 1.0),
        halfway,
        static_cast<double>(2 * (random() % 4000000) + 1) / static_cast<double>(1 << (bits % 24)),
        next_to_ten,
        -std::nextafter(next_to_ten, 0.0)};
    for (double v : values) {
      const std::string got = ours_general(v, p);
      if (got == "(refused)") {
        ASSERT_TRUE(may_refuse(v, p)) << v << " with " << p;
      } else {
        ASSERT_EQ(got, printf_general(v, p)) << v << " with " << p;
      }
    }
  }
}

}  // namespace
}  // namespace kv17::testing
