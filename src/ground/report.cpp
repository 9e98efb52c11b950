#include "ground/report.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <vector>

#include "ground/failure.h"

namespace kv17 {

report_sink report;

namespace {

void note_write_error() {
  if (report.write_error == 0) report.write_error = errno != 0 ? errno : EIO;
}

// What is bound for the report file is gathered here and handed to the
// file in large pieces (when full, and on every flush and close), since the
// report is written in many short pieces.
char pending[8192];
size_t pending_length = 0;

void hand_over_pending() {
  if (pending_length == 0) return;
  if (report.file && fwrite(pending, 1, pending_length, report.file) != pending_length)
    note_write_error();
  pending_length = 0;
}

void write_bytes(const char* data, size_t length) {
  if (report.capture) {
    report.capture->append(data, length);
  } else if (report.file) {
    if (pending_length + length > sizeof pending) {
      hand_over_pending();
      if (length > sizeof pending) {
        if (fwrite(data, 1, length, report.file) != length) note_write_error();
        return;
      }
    }
    memcpy(pending + pending_length, data, length);
    pending_length += length;
  }
}

std::string vformat(const char* format, va_list args) {
  char small[512];
  va_list copy;
  va_copy(copy, args);
  int needed = vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  if (needed < 0) return std::string();
  if (static_cast<size_t>(needed) < sizeof small) return std::string(small, needed);
  std::vector<char> big(static_cast<size_t>(needed) + 1);
  vsnprintf(big.data(), big.size(), format, args);
  return std::string(big.data(), needed);
}

}  // namespace

void report_open(FILE* file) {
  hand_over_pending();
  report.file = file;
  report.write_error = 0;
}

bool report_is_open() {
  return report.file != nullptr || report.capture != nullptr;
}

void report_printf(const char* format, ...) {
  // Most lines fit a buffer on the stack and are written from it; a longer
  // one is formatted again into one of its size.
  char small[512];
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  int needed = vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  if (needed >= 0 && static_cast<size_t>(needed) < sizeof small) {
    write_bytes(small, static_cast<size_t>(needed));
  } else if (needed >= 0) {
    std::vector<char> big(static_cast<size_t>(needed) + 1);
    vsnprintf(big.data(), big.size(), format, args);
    write_bytes(big.data(), static_cast<size_t>(needed));
  }
  va_end(args);
}

std::string format_text(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = vformat(format, args);
  va_end(args);
  return text;
}

void report_puts(const char* text) {
  write_bytes(text, strlen(text));
}
void report_puts(const std::string& text) {
  write_bytes(text.data(), text.size());
}

void report_flush() {
  if (!report.file) return;
  hand_over_pending();
  if (fflush(report.file) != 0 || ferror(report.file)) note_write_error();
  if (report.write_error != 0) end_run(1);
}

void report_close() {
  hand_over_pending();
  if (report.file && (fclose(report.file) != 0)) note_write_error();
  report.file = nullptr;
  report.capture = nullptr;
  report.wrap_column = 0;
}

void write_wrapped(const char* text, size_t length, bool continue_line) {
  if (!continue_line) report.wrap_column = 0;
  report.wrap_column += static_cast<int>(length);
  if (report.wrap_column > 60) {
    write_bytes("\n", 1);
    report.wrap_column = 0;
  }
  write_bytes(text, length);
}

void write_wrapped(const char* text, bool continue_line) {
  write_wrapped(text, strlen(text), continue_line);
}

}  // namespace kv17
