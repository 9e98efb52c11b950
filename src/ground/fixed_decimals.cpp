#include "ground/fixed_decimals.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>

namespace kv17 {

namespace {

using u128 = unsigned __int128;

constexpr std::array<u128, 39> kPowersOfTen = [] {
  std::array<u128, 39> t{};
  u128 p = 1;
  for (u128& x : t) {
    x = p;
    p *= 10;
  }
  return t;
}();

// What is dropped when a value is cut to an integer: nothing, under a half,
// exactly a half, over a half.
enum class dropped { none, under_half, half, over_half };

// mantissa * 2^exponent * 10^k cut to an integer, in *whole, and what was
// dropped; false when it does not fit the arithmetic here (then nothing is
// known of it).
inline bool scaled_cut(std::uint64_t mantissa, int exponent, int k, u128* whole,
                       dropped* rest_kind) {
  const u128 one = 1;
  if (k >= 0) {
    if (k > 22) return false;
    u128 n = k <= 19 ? static_cast<u128>(mantissa) * static_cast<std::uint64_t>(kPowersOfTen[k])
                     : mantissa * kPowersOfTen[k];  // under 2^53 * 10^22 < 2^127
    if (exponent >= 0) {
      if (exponent >= 127 || (n >> (127 - exponent)) != 0) return false;
      *whole = n << exponent;
      *rest_kind = dropped::none;
      return true;
    }
    const int shift = -exponent;
    if (shift >= 127) return false;
    const u128 rest = n & ((one << shift) - 1);
    const u128 half = one << (shift - 1);
    *whole = n >> shift;
    *rest_kind = rest == 0      ? dropped::none
                 : rest < half  ? dropped::under_half
                 : rest == half ? dropped::half
                                : dropped::over_half;
    return true;
  }
  if (k < -38) return false;
  u128 n = mantissa;
  u128 d = kPowersOfTen[-k];
  if (exponent >= 0) {
    if (exponent > 74) return false;
    n <<= exponent;
  } else {
    const int shift = -exponent;
    if (shift >= 127 || (d >> (127 - shift)) != 0) return false;
    d <<= shift;
  }
  const u128 q = n / d;
  const u128 twice_rest = 2 * (n - q * d);  // under 2^128: d < 2^127
  *whole = q;
  *rest_kind = twice_rest == 0   ? dropped::none
               : twice_rest < d  ? dropped::under_half
               : twice_rest == d ? dropped::half
                                 : dropped::over_half;
  return true;
}

}  // namespace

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
  // The value times 10^precision, rounded to an integer half to even.
  u128 scaled = 0;  // what is under 2^73 / 2^127 rounds to 0
  if (exponent > -127) {
    dropped rest;
    if (!scaled_cut(mantissa, exponent, precision, &scaled, &rest)) return nullptr;
    if (rest == dropped::over_half || (rest == dropped::half && (scaled & 1))) ++scaled;
  }
  if (scaled >> 64) return nullptr;
  const std::uint64_t digits = static_cast<std::uint64_t>(scaled);
  const std::uint64_t scale = kScales[precision];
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

namespace {

constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

}  // namespace

char* general_digits(char* out, double value, int precision) {
  if (precision == 0) precision = 1;
  if (precision < 0 || precision > 17) return nullptr;
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  const bool negative = bits >> 63;
  const int biased = static_cast<int>((bits >> 52) & 0x7FF);
  const std::uint64_t fraction_bits = bits & ((std::uint64_t{1} << 52) - 1);
  if (biased == 0x7FF) return nullptr;  // infinite or not a number
  if (biased == 0) {
    if (fraction_bits != 0) return nullptr;  // subnormal
    if (negative) *out++ = '-';
    *out++ = '0';
    return out;
  }
  const std::uint64_t mantissa = fraction_bits | (std::uint64_t{1} << 52);
  const int exponent = biased - 1075;  // value = mantissa * 2^exponent
  // 2^e2 <= |value| < 2^(e2 + 1), so the decimal exponent of |value| is
  // floor(e2 * log10(2)) or one more.
  const int e2 = biased - 1023;
  int e10 = (e2 * 78913) >> 18;
  u128 whole;
  dropped rest;
  if (!scaled_cut(mantissa, exponent, precision - 1 - e10, &whole, &rest)) return nullptr;
  const auto top = static_cast<std::uint64_t>(kPowersOfTen[precision]);
  if (whole >= top) {
    // One digit too many: the exponent is one more. The last digit joins
    // what is dropped.
    const auto last = static_cast<int>(whole % 10);
    whole /= 10;
    ++e10;
    if (last > 5 || (last == 5 && rest != dropped::none))
      rest = dropped::over_half;
    else if (last == 5)
      rest = dropped::half;
    else if (last > 0 || rest != dropped::none)
      rest = dropped::under_half;
  }
  auto n = static_cast<std::uint64_t>(whole);  // under 10^precision
  // Rounded half to even.
  if (rest == dropped::over_half || (rest == dropped::half && (n & 1))) ++n;
  if (n == top) {
    n /= 10;
    ++e10;
  }
  // The precision digits, then trailing zeros dropped.
  char digits[18];
  auto write_digits = [&](auto rest) {
    int i = precision;
    while (i >= 2) {
      i -= 2;
      std::memcpy(digits + i, kDigitPairs + 2 * (rest % 100), 2);
      rest /= 100;
    }
    if (i == 1) digits[0] = static_cast<char>('0' + rest);
  };
  if (precision <= 9)
    write_digits(static_cast<std::uint32_t>(n));  // the cheaper arithmetic
  else
    write_digits(n);
  int kept = precision;
  while (kept > 1 && digits[kept - 1] == '0') --kept;
  if (negative) *out++ = '-';
  if (e10 < -4 || e10 >= precision) {
    *out++ = digits[0];
    if (kept > 1) {
      *out++ = '.';
      std::memcpy(out, digits + 1, static_cast<size_t>(kept - 1));
      out += kept - 1;
    }
    *out++ = 'e';
    *out++ = e10 < 0 ? '-' : '+';
    const int x = e10 < 0 ? -e10 : e10;
    if (x >= 100) {
      *out++ = static_cast<char>('0' + x / 100);
    }
    std::memcpy(out, kDigitPairs + 2 * (x % 100), 2);
    out += 2;
  } else if (e10 >= 0) {
    const int whole_digits = e10 + 1;
    std::memcpy(out, digits, static_cast<size_t>(whole_digits));
    out += whole_digits;
    if (kept > whole_digits) {
      *out++ = '.';
      std::memcpy(out, digits + whole_digits, static_cast<size_t>(kept - whole_digits));
      out += kept - whole_digits;
    }
  } else {
    *out++ = '0';
    *out++ = '.';
    for (int z = -1; z > e10; --z) *out++ = '0';
    std::memcpy(out, digits, static_cast<size_t>(kept));
    out += kept;
  }
  return out;
}

}  // namespace kv17
