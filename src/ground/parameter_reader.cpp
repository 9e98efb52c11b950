/*
 * Serves words, integers and reals from one window of unread bytes, data_[pos_] up to data_[end_].
 * For text in memory the window is the whole text and refill always fails; for a file it lies in
 * chunk_, and look_ahead slides the unread bytes to the front before reading more. Each reading
 * method skips white space, consumes what it accepts and leaves pos_ just after it, so calls can
 * be mixed freely. starts_with_parameters skips no white space, so it must come first.
 */
#include "ground/parameter_reader.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "ground/failure.h"

namespace kv17 {

namespace {

// The white space of the C locale, looked up by byte: the reader may meet
// a gigabyte of text, so this test must be cheap.
struct space_table {
  bool is[256] = {};
  constexpr space_table() {
    for (unsigned char c : {' ', '\t', '\n', '\v', '\f', '\r'}) is[c] = true;
  }
};
constexpr space_table kSpaces;

}  // namespace

parameter_reader::parameter_reader(const char* text, size_t length) : data_(text), end_(length) {}

parameter_reader::parameter_reader(FILE* file) : file_(file), data_(chunk_) {}

bool parameter_reader::refill() {
  if (!file_) return false;
  look_ahead(1);
  return pos_ < end_;
}

void parameter_reader::look_ahead(size_t n) {
  // The move below shifts the bytes and resets pos_, so positions in data_ taken before a call
  // that reads are stale afterwards.
  if (!file_ || end_ - pos_ >= n) return;
  memmove(chunk_, chunk_ + pos_, end_ - pos_);
  end_ -= pos_;
  pos_ = 0;
  while (end_ < n) {
    size_t got = fread(chunk_ + end_, 1, kChunk - end_, file_);
    // A read error ends the text just as the end of the file does.
    if (got == 0) break;
    end_ += got;
  }
}

void parameter_reader::skip_space() {
  for (;;) {
    while (pos_ < end_ && kSpaces.is[static_cast<unsigned char>(data_[pos_])]) ++pos_;
    if (pos_ < end_ || !refill()) return;
  }
}

void parameter_reader::word_too_long() {
  fatal_error("A word of the parameters file is longer than 99 characters");
}

bool parameter_reader::starts_with_parameters() {
  // Three bytes of mark plus ten of PARAMETERS.
  look_ahead(13);
  if (end_ - pos_ >= 3 && memcmp(data_ + pos_, "\xEF\xBB\xBF", 3) == 0) pos_ += 3;
  if (end_ - pos_ < 10 || memcmp(data_ + pos_, "PARAMETERS", 10) != 0) return false;
  pos_ += 10;
  return true;
}

bool parameter_reader::token(std::string& out) {
  skip_space();
  if (peek() < 0) return false;
  out.clear();
  // Whole stretches of the chunk at a time; a word may go on in the next.
  for (;;) {
    size_t start = pos_;
    while (pos_ < end_ && !kSpaces.is[static_cast<unsigned char>(data_[pos_])]) ++pos_;
    // Tested before appending, and before refill overwrites the stretch: 60 characters held plus
    // 40 more make 100, which ends the run.
    if (out.size() + (pos_ - start) >= kWordCapacity) word_too_long();
    out.append(data_ + start, pos_ - start);
    if (pos_ < end_ || !refill()) return true;
  }
}

std::string parameter_reader::token_or_fail(const char* expected) {
  std::string t;
  if (!token(t)) fail_at_end(expected);
  return t;
}

void parameter_reader::fail_at_end(const char* expected) {
  std::string message = "Unexpected end of parameters file: ";
  message += expected;
  message += " expected";
  fatal_error(message.c_str());
}

bool parameter_reader::integer(const char* keyword, int& value) {
  skip_space();
  if (peek() < 0) fail_at_end("a whole number");
  // The start of the value, for the message when it does not fit.
  std::string shown;
  size_t length = 0;
  auto take = [&](int c) {
    if (length < 40) shown.push_back(static_cast<char>(c));
    ++length;
    ++pos_;
  };
  bool negative = false;
  if (peek() == '+' || peek() == '-') {
    negative = peek() == '-';
    take(peek());
  }
  // This is 1 after a sign, so a lone "-" returns false, with the sign already consumed.
  size_t digits_start = length;
  long long magnitude = 0;
  bool too_large = false;
  for (int c; (c = peek()) >= 0 && isdigit(c);) {
    if (!too_large) {
      magnitude = magnitude * 10 + (c - '0');
      // One above INT_MAX must pass here because -2147483648 is valid; unsigned 2147483648 is
      // caught below. Accumulation then stops, so magnitude cannot overflow, while the remaining
      // digits are still consumed.
      if (magnitude > static_cast<long long>(INT_MAX) + 1) too_large = true;
    }
    take(c);
  }
  if (length == digits_start) return false;
  long long signed_value = negative ? -magnitude : magnitude;
  if (too_large || signed_value > INT_MAX || signed_value < INT_MIN) {
    if (length > 40) shown += "...";
    std::string message = "The value ";
    message += shown;
    message += " of ";
    message += keyword;
    message += " does not fit a 32-bit integer";
    fatal_error(message.c_str());
  }
  value = static_cast<int>(signed_value);
  return true;
}

bool parameter_reader::real(double& value) {
  skip_space();
  if (peek() < 0) fail_at_end("a number");
  // Brings the whole word into one contiguous stretch, since strtod cannot continue across a
  // refill.
  look_ahead(kNumberCapacity);
  size_t run = 0;
  while (pos_ + run < end_ && run < kNumberCapacity &&
         !kSpaces.is[static_cast<unsigned char>(data_[pos_ + run])])
    ++run;
  if (run >= kNumberCapacity)
    fatal_error("A number of the parameters file is longer than 4000 characters");
  // The conversion needs a terminated text, and stops at a zero byte.
  std::string piece(data_ + pos_, run);
  char* stop = nullptr;
  double v = strtod(piece.c_str(), &stop);
  if (stop == piece.c_str()) return false;
  // Only the converted part is consumed: "1.5pt" stores 1.5 and leaves "pt" as the next word.
  pos_ += static_cast<size_t>(stop - piece.c_str());
  value = v;
  return true;
}

}  // namespace kv17
