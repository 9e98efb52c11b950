// The report file: every line the program writes for its user goes through
// here. Formats are always literal strings of the program; texts that come
// from input files are only ever passed as %s arguments.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

namespace kv17 {

// The kinds of identifier the report prints, each from a counter of its own.
enum class id_kind : unsigned char { group, sequence, hit_node, combination, kinds };

// Where an identifier was printed into a capture string: its digits are
// bytes [offset, offset + length) of it.
struct id_mark {
  size_t offset;
  int value;
  unsigned char length;
  id_kind kind;
};

// Where report output goes: a real file, or (in tests) a string.
struct report_sink {
  FILE* file = nullptr;            // owned: closed by report_close
  std::string* capture = nullptr;  // not owned; takes precedence over file
  int wrap_column = 0;             // column count of write_wrapped
  // errno of the first write, flush or close of the file that failed; 0
  // while everything written has reached the file. Set back to 0 by whoever
  // opens a new report file.
  int write_error = 0;
  // What is bound for the file, gathered by report.cpp and handed over in
  // large pieces (when full, and on every flush and close).
  char pending[8192];
  size_t pending_length = 0;
  // When set (with capture), every identifier report_id writes is listed
  // here, so that its digits can be found and replaced afterwards.
  std::vector<id_mark>* id_log = nullptr;
  // Set when memory did not allow the capture string to grow (nothing more
  // is captured or listed then): the capture misses what came after. A
  // write to a capture never throws, as writes come from destructors too
  // (the end of a compound's notation).
  bool capture_failed = false;
};

// Makes file (none when it could not be opened) the report file, owned from
// now on, with no write error yet.
void report_open(FILE* file);
// True once a report file is open or a capture string is set.
bool report_is_open();
// Write to the report (nothing while none is open). REQUIRES: format is a
// literal of the program.
void report_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void report_puts(const char* text);
void report_puts(const std::string& text);
// The length bytes at data.
void report_write(const char* data, size_t length);
// value as "%d" writes it.
void report_int(int value);
// An identifier of kind, as "%d" writes it. Every identifier the report
// prints goes through here (see report_sink::id_log).
void report_id(id_kind kind, int value);
// prefix (a literal of at most 8 characters, such as "ID") followed by it, in
// one write.
void report_id(const char* prefix, id_kind kind, int value);
// value as "%.*f" writes it with decimals (0 to 6) decimals.
void report_fixed(double value, int decimals);
// Writes out what is buffered. Once any write to the report file has failed
// the report cannot be complete, so the run ends here (status 1), with
// report.write_error telling why.
void report_flush();
// Writes out what is buffered; a failed write is only kept in
// report.write_error (the run goes on).
void report_write_out();
// Closes the report file; a failed close is kept in report.write_error.
void report_close();

// Writes text to the report in corpus notation, breaking the line once more
// than 60 characters have been written since the last break.
void write_wrapped(const char* text, bool continue_line);
// The same for the first length characters of text.
void write_wrapped(const char* text, size_t length, bool continue_line);
// "*%d" of frequency, as write_wrapped continuing the line writes it.
void write_frequency_mark(int frequency);

// The wrapping of corpus notation, for whoever gathers it before it is
// written: column counts the characters written since the last break; true
// when a break goes before the next length characters (column then counts
// from the break).
inline bool wrap_before(int& column, size_t length) {
  column += static_cast<int>(length);
  if (column <= 60) return false;
  column = 0;
  return true;
}
// Writes "*frequency" at out (room for 16 characters); gives its end.
char* frequency_mark(char* out, int frequency);

}  // namespace kv17
