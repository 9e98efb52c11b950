// The report's own formatting against snprintf: the same characters for the conversions it writes itself
// (%s, %d with a width, %lld, %c, %.Nf) and for those it hands on (%g and
// the like), in formats that mix them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "ground/report_format.h"

namespace kv17::testing {
namespace {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
// Renders the format with snprintf itself, so format_text is compared with the C library and not
// with text typed by hand. Arguments go on by value through C varargs, so callers pass c_str() and
// not a std::string.
template <class... Args>
std::string reference(const char* format, Args... args) {
  // Every expected text must be shorter than 8192 characters. snprintf returns the length it would
  // have needed, so for a longer text the resize below would pad with zero bytes.
  std::string out(8192, '\0');
  int n = snprintf(out.data(), out.size(), format, args...);
  out.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return out;
}
#pragma GCC diagnostic pop

TEST(ReportFormat, WritesWhatSnprintfWrites) {
  // Chosen for rounding, sign and range: with two decimals the exact tie 0.125 gives 0.12, while
  // 2.675, stored slightly below its name, gives 2.67. -0.0 keeps its sign, and -1e19 and 1e300
  // are beyond a 64-bit signed integer.
  const double reals[] = {0.125,
                          2.5,
                          1.25e-5,
                          0.0,
                          -0.0,
                          0.005,
                          2.675,
                          -2.5,
                          123456.789,
                          1e300,
                          -1e19,
                          5e-7,
                          99.995,
                          4.890770930245242,
                          std::numeric_limits<double>::infinity(),
                          std::nan("")};
  for (double v : reals) {
    SCOPED_TRACE(v);
    EXPECT_EQ(format_text("fr = %d, bit_cost = %1.2f\n", 7, v),
              reference("fr = %d, bit_cost = %1.2f\n", 7, v));
    EXPECT_EQ(format_text("[%8.3f|%.0f|%1.6f]", v, v, v), reference("[%8.3f|%.0f|%1.6f]", v, v, v));
    EXPECT_EQ(format_text("%1.12g %g %1.2g", v, v, v), reference("%1.12g %g %1.2g", v, v, v));
  }
  // The smallest int is written as a subtraction because the literal 2147483648 does not fit an
  // int.
  const int ints[] = {0, 7, -7, 42, -2147483647 - 1, 2147483647};
  for (int i : ints) {
    SCOPED_TRACE(i);
    EXPECT_EQ(format_text("ID%d%s%2d|%1d|%5d%%", i, " of ", i, i, i),
              reference("ID%d%s%2d|%1d|%5d%%", i, " of ", i, i, i));
    // The cast comes before the product, which would overflow an int. Even -2147483648 *
    // 3000000000, about -6.4e18, fits a long long.
    EXPECT_EQ(format_text("%lld %c%c", static_cast<long long>(i) * 3000000000LL, 'x', 'y'),
              reference("%lld %c%c", static_cast<long long>(i) * 3000000000LL, 'x', 'y'));
    EXPECT_EQ(format_text("%-4d|%04d|%+d|%ld", i, i, i, static_cast<long>(i)),
              reference("%-4d|%04d|%+d|%ld", i, i, i, static_cast<long>(i)));
  }
  const std::string long_text(3000, 'a');
  EXPECT_EQ(format_text("<%s>%6s|%-3s|", long_text.c_str(), "ab", "c"),
            reference("<%s>%6s|%-3s|", long_text.c_str(), "ab", "c"));
  EXPECT_EQ(format_text("no conversion"), "no conversion");
  EXPECT_EQ(format_text("%s", ""), "");
}

TEST(ReportFormat, WritesDoublesAsSnprintfDoesWhateverTheirBits) {
  // The fixed seed gives the same 20000 values on each run, so a mismatch can be repeated.
  std::mt19937_64 random(17);
  for (int i = 0; i < 20000; ++i) {
    uint64_t bits = random();
    double v;
    memcpy(&v, &bits, sizeof v);
    // Odd rounds keep the raw bits, which may be a NaN, an infinity or a huge exponent. Even
    // rounds scale a 53-bit integer by 2 to a power from -110 to 9, giving values from 0 to below
    // 2^62, where the digits after the point matter more often.
    if (i % 2 == 0)
      v = std::ldexp(static_cast<double>(bits >> 11), static_cast<int>(bits % 120) - 110);
    SCOPED_TRACE(v);
    ASSERT_EQ(format_text("%1.12g|%g|%1.2g|%1.2f", v, v, v, v),
              reference("%1.12g|%g|%1.2g|%1.2f", v, v, v, v));
  }
}

}  // namespace
}  // namespace kv17::testing
