#include "ground/report_format.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "ground/fixed_decimals.h"

namespace kv17 {

namespace {

// Room for what %g writes with the precisions of the program's formats.
constexpr size_t kNumberRoom = 64;

}  // namespace

// The conversions of the program's formats that come by the thousand (%s,
// %d and %c, an int width, %lld, %.Nf for 0 to 6 decimals, and %g) are written
// here; any other conversion is handed to snprintf alone, with its own
// argument, so the text is the same as vsnprintf's throughout. Measured with
// callgrind on the release build's benchmark cases, vsnprintf into a buffer
// in its place costs 24.5% more instructions on the case with the audit
// trail (purge), 1.0 to 2.0% on the small cases (scale20 to scale80), at
// most 0.5% on the others.
void format_pieces(const char* format, va_list args, text_piece_sink put_piece, void* context) {
  auto put = [&](const char* data, size_t length) { put_piece(context, data, length); };
  char out[512];
  size_t used = 0;
  auto flush = [&] {
    if (used > 0) put(out, used);
    used = 0;
  };
  // Room for n more characters in out, or false when they must be handed
  // over directly.
  auto room = [&](size_t n) {
    if (used + n <= sizeof out) return true;
    flush();
    return n <= sizeof out;
  };
  auto append = [&](const char* data, size_t n) {
    if (room(n)) {
      memcpy(out + used, data, n);
      used += n;
    } else {
      put(data, n);
    }
  };
  // Left-pads the piece at out + from to width characters with spaces.
  auto pad_to = [&](size_t from, int width) {
    const size_t length = used - from;
    if (width <= 0 || static_cast<size_t>(width) <= length) return;
    const size_t spaces = static_cast<size_t>(width) - length;
    memmove(out + from + spaces, out + from, length);
    memset(out + from, ' ', spaces);
    used += spaces;
  };
  // An integer (int or long long) as "%*d" / "%*lld" write it.
  auto put_integer = [&](auto value, int width) {
    room(24 + static_cast<size_t>(width));
    const size_t from = used;
    used = static_cast<size_t>(std::to_chars(out + used, out + used + 24, value).ptr - out);
    pad_to(from, width);
  };
  // A text as "%*s" writes it.
  auto put_text = [&](const char* text, int width) {
    if (!text) text = "(null)";
    const size_t length = strlen(text);
    if (static_cast<size_t>(width) > length) {
      const size_t spaces = static_cast<size_t>(width) - length;
      room(spaces);
      memset(out + used, ' ', spaces);
      used += spaces;
    }
    append(text, length);
  };
  // A double by snprintf with the given width and precision (under 256 and
  // at most 17: the text always fits in the piece).
  auto append_by_snprintf = [&](const char* conversion, int width, int precision, double value) {
    char piece[512];
    int n = snprintf(piece, sizeof piece, conversion, width, precision, value);
    if (n > 0)
      append(piece,
             static_cast<size_t>(n) < sizeof piece ? static_cast<size_t>(n) : sizeof piece - 1);
  };
  const char* f = format;
  for (;;) {
    // Most of the program's formats are conversions one after another, and
    // end with one.
    if (*f != '%') {
      if (*f == '\0') break;
      const char* next = strchr(f, '%');
      if (!next) {
        append(f, strlen(f));
        break;
      }
      append(f, static_cast<size_t>(next - f));
      f = next;
    }
    // The bare %s and %d, the most common conversions, first.
    if (f[1] == 's') {
      put_text(va_arg(args, const char*), 0);
      f += 2;
      continue;
    }
    if (f[1] == 'd') {
      put_integer(va_arg(args, int), 0);
      f += 2;
      continue;
    }
    const char* percent = f;
    const char* spec = percent + 1;
    const char* c = spec;
    int width = 0;
    bool plain = true;  // no flags, a literal width at most
    while (*c == '-' || *c == '+' || *c == ' ' || *c == '#' || *c == '0') {
      plain = false;
      ++c;
    }
    if (*c == '*') {
      plain = false;
      ++c;
    }
    while (*c >= '0' && *c <= '9') width = width * 10 + (*c++ - '0');
    int precision = -1;
    if (*c == '.') {
      ++c;
      precision = 0;
      if (*c == '*') {
        plain = false;
        ++c;
      }
      while (*c >= '0' && *c <= '9') precision = precision * 10 + (*c++ - '0');
    }
    int longs = 0;
    while (*c == 'l') {
      ++longs;
      ++c;
    }
    const char conversion = *c;
    f = c + 1;
    if (conversion == '%' && c == spec) {
      append("%", 1);
      continue;
    }
    if (plain && width < 256) {
      if (conversion == 'd' && precision < 0 && longs != 1) {
        if (longs == 0)
          put_integer(va_arg(args, int), width);
        else
          put_integer(va_arg(args, long long), width);
        continue;
      }
      if (conversion == 's' && precision < 0 && longs == 0) {
        put_text(va_arg(args, const char*), width);
        continue;
      }
      if (conversion == 'c' && precision < 0 && longs == 0) {
        const char ch = static_cast<char>(va_arg(args, int));
        room(static_cast<size_t>(width) + 1);
        const size_t from = used;
        out[used++] = ch;
        pad_to(from, width);
        continue;
      }
      if (conversion == 'f' && precision >= 0 && precision <= 6 && longs == 0) {
        const double value = va_arg(args, double);
        room(32 + static_cast<size_t>(width));
        const size_t from = used;
        if (char* end = fixed_decimals(out + used, value, precision)) {
          used = static_cast<size_t>(end - out);
          pad_to(from, width);
          continue;
        }
        // Not finite, or too large for the exact conversion.
        append_by_snprintf("%*.*f", width, precision, value);
        continue;
      }
      if (conversion == 'g' && longs == 0 && precision <= 17) {
        const double value = va_arg(args, double);
        room(kNumberRoom + static_cast<size_t>(width));
        const size_t from = used;
        if (char* end = general_digits(out + used, value, precision < 0 ? 6 : precision)) {
          used = static_cast<size_t>(end - out);
          pad_to(from, width);
          continue;
        }
        if (std::isfinite(value)) {
          // std::to_chars writes the significant digits as printf does.
          const auto [end, error] =
              std::to_chars(out + used, out + used + kNumberRoom, value, std::chars_format::general,
                            precision < 0 ? 6 : precision);
          if (error == std::errc()) {
            used = static_cast<size_t>(end - out);
            pad_to(from, width);
            continue;
          }
        }
        append_by_snprintf("%*.*g", width, precision < 0 ? 6 : precision, value);
        continue;
      }
    }
    // Any other conversion: snprintf with the conversion alone and its
    // argument, read with the type the conversion names.
    char one[32];
    const size_t spec_length = static_cast<size_t>(f - percent);
    if (spec_length >= sizeof one || strchr("diouxXeEfFgGaAcsp", conversion) == nullptr ||
        conversion == '\0') {
      // Not a conversion of the program's formats: the rest goes to
      // vsnprintf as it is.
      flush();
      va_list copy;
      va_copy(copy, args);
      std::vector<char> rest(4096);
      int n = vsnprintf(rest.data(), rest.size(), percent, copy);
      va_end(copy);
      if (n >= static_cast<int>(rest.size())) {
        rest.resize(static_cast<size_t>(n) + 1);
        va_copy(copy, args);
        vsnprintf(rest.data(), rest.size(), percent, copy);
        va_end(copy);
      }
      if (n > 0) put(rest.data(), static_cast<size_t>(n));
      return;
    }
    memcpy(one, percent, spec_length);
    one[spec_length] = '\0';
    // Arguments of * come first, as ints.
    int stars[2];
    int star_count = 0;
    for (const char* q = percent + 1; q < c; ++q)
      if (*q == '*') stars[star_count++] = va_arg(args, int);
    char small_piece[512];
    std::vector<char> big_piece;
    auto emit = [&](auto value) {
      int n;
      if (star_count == 0)
        n = snprintf(small_piece, sizeof small_piece, one, value);
      else if (star_count == 1)
        n = snprintf(small_piece, sizeof small_piece, one, stars[0], value);
      else
        n = snprintf(small_piece, sizeof small_piece, one, stars[0], stars[1], value);
      if (n < 0) return;
      if (static_cast<size_t>(n) < sizeof small_piece) {
        append(small_piece, static_cast<size_t>(n));
        return;
      }
      big_piece.resize(static_cast<size_t>(n) + 1);
      if (star_count == 0)
        snprintf(big_piece.data(), big_piece.size(), one, value);
      else if (star_count == 1)
        snprintf(big_piece.data(), big_piece.size(), one, stars[0], value);
      else
        snprintf(big_piece.data(), big_piece.size(), one, stars[0], stars[1], value);
      append(big_piece.data(), static_cast<size_t>(n));
    };
    switch (conversion) {
      case 'e':
      case 'E':
      case 'f':
      case 'F':
      case 'g':
      case 'G':
      case 'a':
      case 'A':
        emit(va_arg(args, double));
        break;
      case 's':
        emit(va_arg(args, const char*));
        break;
      case 'p':
        emit(va_arg(args, void*));
        break;
      case 'c':
        emit(va_arg(args, int));
        break;
      default:  // d i o u x X
        if (longs >= 2)
          emit(va_arg(args, long long));
        else if (longs == 1)
          emit(va_arg(args, long));
        else
          emit(va_arg(args, int));
        break;
    }
  }
  flush();
}

std::string format_text(const char* format, ...) {
  std::string text;
  va_list args;
  va_start(args, format);
  format_pieces(
      format, args,
      [](void* context, const char* data, size_t length) {
        static_cast<std::string*>(context)->append(data, length);
      },
      &text);
  va_end(args);
  return text;
}

}  // namespace kv17
