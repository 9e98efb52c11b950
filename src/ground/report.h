// The report file: every line the program writes for its user goes through
// here. Formats are always literal strings of the program; texts that come
// from input files are only ever passed as %s arguments.
#pragma once

#include <cstdio>
#include <string>

namespace kv17 {

// Where report output goes: a real file, or (in tests) a string.
struct report_sink {
  FILE* file = nullptr;
  std::string* capture = nullptr;
  int wrap_column = 0;  // column count of write_wrapped
};
extern report_sink report;

bool report_is_open();
void report_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void report_puts(const char* text);
void report_puts(const std::string& text);
void report_flush();
void report_close();

// Writes text to the report in corpus notation, breaking the line once more
// than 60 characters have been written since the last break.
void write_wrapped(const char* text, bool continue_line);

// Formats like printf into a std::string (used where a piece of text must be
// measured or passed on before it is written).
std::string format_text(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace kv17
