// The words and numbers of a parameters file, read from the file in chunks:
// however large or strange the file, the reader holds no more than one chunk
// and one word (at most 99 characters), so memory stays small.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

namespace kv17 {

class parameter_reader {
 public:
  // Reads text already in memory.
  parameter_reader(const char* text, size_t length);
  // Reads the file from where it stands, a chunk at a time.
  explicit parameter_reader(FILE* file);
  parameter_reader(const parameter_reader&) = delete;
  parameter_reader& operator=(const parameter_reader&) = delete;

  // True when the text begins with the ten characters PARAMETERS (after a
  // UTF-8 byte-order mark, which editors may write first); reading goes on
  // after them.
  bool starts_with_parameters();

  // The next word (a run of characters other than white space), or false at
  // the end of the text. Ends the run when a word has more than 99
  // characters.
  bool token(std::string& out);

  // The next word; ends the run at the end of the text, naming expected.
  std::string token_or_fail(const char* expected);

  [[noreturn]] static void fail_at_end(const char* expected);

  // Reads a decimal integer as a "%d" conversion reads it: leading white
  // space, an optional sign and the longest run of digits. Returns false
  // (nothing stored) when no digit follows. Ends the run when the value does
  // not fit 32 bits, naming keyword.
  bool integer(const char* keyword, int& value);

  // Reads a real as a "%lg" conversion reads it: the longest start of the
  // word that forms a number. Returns false when no number can be read
  // here. Ends the run when the word holding the number has more than 4000
  // characters (digits may run on far beyond the 99 of other words, but
  // not without end).
  bool real(double& value);

 private:
  static constexpr size_t kChunk = 8192;
  static constexpr size_t kWordCapacity = 100;     // a word has at most 99 characters
  static constexpr size_t kNumberCapacity = 4001;  // a number's word at most 4000

  static_assert(kNumberCapacity < kChunk);

  // The byte at the position (0..255), or -1 at the end of the text.
  int peek() {
    if (pos_ == end_ && !refill()) return -1;
    return static_cast<unsigned char>(data_[pos_]);
  }
  // Makes at least n bytes stand from the position, or all that are left.
  void look_ahead(size_t n);
  bool refill();
  void skip_space();
  [[noreturn]] static void word_too_long();

  FILE* file_ = nullptr;
  const char* data_ = nullptr;  // the text, or chunk_ when reading a file
  size_t pos_ = 0;
  size_t end_ = 0;
  char chunk_[kChunk];
};

}  // namespace kv17
