// A growing text in one piece of memory, for writing a page of many small
// parts: each part is copied straight to the end (a literal's length is known
// when the program is built), and numbers are converted in place.
//
// Kept by hand rather than as a std::string: the same class over a
// std::string (append, push_back for each character the JSON writer puts,
// resize for the parts written in place, numbers converted into a local
// array and appended) costs 148,000 more instructions on the grammar
// example with --json and --html, 4.1% of the run (bench/results_overhead.sh,
// release build, 2027-01-04).
#pragma once

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "ground/fixed_decimals.h"

namespace kv17 {

// Where a piece of text stands in a buffer; length 0: nothing (not yet
// written).
struct text_span {
  std::size_t start = 0, length = 0;
};

class text_buffer {
 public:
  explicit text_buffer(std::size_t capacity = 4096) { reserve(std::max<std::size_t>(capacity, 1)); }
  text_buffer(text_buffer&& other) noexcept
      : data_(std::move(other.data_)), at_(other.at_), end_(other.end_) {
    other.at_ = other.end_ = nullptr;
  }
  text_buffer(const text_buffer&) = delete;
  text_buffer& operator=(const text_buffer&) = delete;

  // Appends a literal (copied with a length known when the program is
  // built).
  template <std::size_t N>
  void put(const char (&literal)[N]) {
    room(N - 1);
    std::memcpy(at_, literal, N - 1);
    at_ += N - 1;
  }
  void put(std::string_view text) { append(text.data(), text.size()); }
  void put(char c) {
    room(1);
    *at_++ = c;
  }

  void append(const char* text, std::size_t length) {
    if (length == 0) return;  // an empty view may have no characters at all
    room(length);
    std::memcpy(at_, text, length);
    at_ += length;
  }

  // An integer in decimal, as std::to_string writes it.
  void number(long long value) {
    room(24);
    at_ = std::to_chars(at_, at_ + 24, value).ptr;
  }

  // A double as printf("%.*f", precision) writes it, cut to at most `limit`
  // characters (the room of a caller's buffer); or, when it is longer than
  // `fits`, as "?" (a conversion into a buffer of that size that failed).
  void fixed(double value, int precision, std::size_t limit = std::string::npos,
             std::size_t fits = std::string::npos) {
    convert(value, std::chars_format::fixed, precision, limit, fits);
  }

  // A double as printf("%.*g", digits) writes it, with the same two limits.
  void general(double value, int digits, std::size_t limit = std::string::npos,
               std::size_t fits = std::string::npos) {
    convert(value, std::chars_format::general, digits, limit, fits);
  }

  // Makes room for n more characters, to be added with put_unchecked.
  void make_room(std::size_t n) { room(n); }
  void put_unchecked(char c) { *at_++ = c; }

  // Makes room for up to n characters and gives where they go, for the
  // caller to write there and then pass the end of what it wrote to
  // end_at().
  char* free_end(std::size_t n) {
    room(n);
    return at_;
  }
  void end_at(char* end) { at_ = end; }

  // Adds n characters at the end and gives where they start, to be written
  // by the caller.
  char* extend(std::size_t n) {
    room(n);
    char* start = at_;
    at_ += n;
    return start;
  }

  const char* data() const { return data_.get(); }
  std::size_t size() const { return static_cast<std::size_t>(at_ - data_.get()); }
  std::string_view view(text_span s) const { return {data_.get() + s.start, s.length}; }
  std::string_view text() const { return {data_.get(), size()}; }

 private:
  // Room for the longest double "%f" gives (309 digits, sign, point and the
  // digits after it).
  static constexpr std::size_t kNumberRoom = 400;

  // The test inline, the growing out of line: a writer calls this for every
  // part it puts, and with the growing inlined the compiler kept the whole
  // of it as a call (39,600 instructions more on the grammar example with
  // --json and --html, 2027-01-04).
  [[gnu::always_inline]] void room(std::size_t n) {
    if (static_cast<std::size_t>(end_ - at_) < n) [[unlikely]]
      grow(n);
  }

  [[gnu::noinline]] void grow(std::size_t n) { reserve(std::max(2 * size(), size() + n)); }

  void reserve(std::size_t capacity) {
    const std::size_t used = data_ ? size() : 0;
    std::unique_ptr<char[]> bigger(new char[capacity]);
    if (used) std::memcpy(bigger.get(), data_.get(), used);
    data_ = std::move(bigger);
    at_ = data_.get() + used;
    end_ = data_.get() + capacity;
  }

  void convert(double value, std::chars_format format, int precision, std::size_t limit,
               std::size_t fits) {
    room(kNumberRoom + 1);
    std::size_t n = 0;
    char* end = format == std::chars_format::fixed ? fixed_decimals(at_, value, precision)
                                                   : general_digits(at_, value, precision);
    if (end) {
      n = static_cast<std::size_t>(end - at_);
    } else {
      const auto [to, error] = std::to_chars(at_, at_ + kNumberRoom, value, format, precision);
      if (error == std::errc()) n = static_cast<std::size_t>(to - at_);
    }
    if (n > fits) {
      *at_ = '?';
      n = 1;
    }
    at_ += std::min(n, limit);
  }

  std::unique_ptr<char[]> data_;
  char* at_ = nullptr;
  char* end_ = nullptr;
};

}  // namespace kv17
