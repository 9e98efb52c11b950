#include "ground/fixed_decimals.h"

#include <charconv>
#include <cstdint>
#include <cstring>

namespace kv17 {

char* fixed_decimals(char* out, double value, int precision) {
  static constexpr std::uint64_t kScales[] = {1, 10, 100, 1000, 10000, 100000, 1000000};
  if (precision < 0 || precision > 6) return nullptr;
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  const bool negative = bits >> 63;
  const int biased = static_cast<int>((bits >> 52) & 0x7FF);
  std::uint64_t mantissa = bits & ((std::uint64_t{1} << 52) - 1);
  if (biased == 0x7FF) return nullptr;  // infinite or not a number
  // value = mantissa * 2^exponent exactly.
  int exponent = -1074;
  if (biased != 0) {
    mantissa |= std::uint64_t{1} << 52;
    exponent = biased - 1075;
  }
  const std::uint64_t scale = kScales[precision];
  // The value times 10^precision, exact (under 2^73) ...
  unsigned __int128 scaled = static_cast<unsigned __int128>(mantissa) * scale;
  if (exponent >= 0) {
    if (exponent > 50) return nullptr;
    scaled <<= exponent;
  } else if (exponent <= -127) {
    scaled = 0;  // under 2^73 / 2^127: rounds to 0
  } else {
    // ... rounded to an integer, half to even.
    const int shift = -exponent;
    const unsigned __int128 one = 1;
    const unsigned __int128 rest = scaled & ((one << shift) - 1);
    const unsigned __int128 half = one << (shift - 1);
    scaled >>= shift;
    if (rest > half || (rest == half && (scaled & 1))) ++scaled;
  }
  if (scaled >> 64) return nullptr;
  const std::uint64_t digits = static_cast<std::uint64_t>(scaled);
  if (negative) *out++ = '-';
  out = std::to_chars(out, out + 20, digits / scale).ptr;
  if (precision > 0) {
    *out++ = '.';
    std::uint64_t fraction = digits % scale;
    for (int i = precision - 1; i >= 0; --i) {
      out[i] = static_cast<char>('0' + fraction % 10);
      fraction /= 10;
    }
    out += precision;
  }
  return out;
}

}  // namespace kv17
