#include "ground/report.h"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdarg>
#include <cstring>
#include <new>

#include "ground/failure.h"
#include "ground/fixed_decimals.h"
#include "ground/report_format.h"
#include "ground/run_context.h"

namespace kv17 {

namespace {

void note_write_error() {
  report_sink& report = kv17::report();
  if (report.write_error == 0) report.write_error = errno != 0 ? errno : EIO;
}

// Writes to the report file's descriptor directly: the report file is only
// ever written from here, so the stream's own buffer stays empty and would
// only copy the bytes once more.
void write_to_file(const char* data, size_t length) {
  const int descriptor = fileno(report().file);
  while (length > 0) {
    const ssize_t n = write(descriptor, data, length);
    if (n < 0) {
      if (errno == EINTR) continue;
      note_write_error();
      return;
    }
    data += n;
    length -= static_cast<size_t>(n);
  }
}

void hand_over_pending() {
  report_sink& report = kv17::report();
  if (report.pending_length == 0) return;
  if (report.file) write_to_file(report.pending, report.pending_length);
  report.pending_length = 0;
}

// write_bytes where the bytes do not simply join those gathered. Out of line,
// which saves up to 1.0% of the instructions (callgrind, release build:
// scale20 to scale80 1.0%, purge 0.8%).
[[gnu::noinline]] void write_bytes_otherwise(const char* data, size_t length) {
  report_sink& report = kv17::report();
  if (report.capture) {
    if (report.capture_failed) return;
    try {
      report.capture->append(data, length);
    } catch (const std::bad_alloc&) {
      report.capture_failed = true;
    }
  } else if (report.file) {
    if (report.pending_length + length > sizeof report.pending) {
      hand_over_pending();
      if (length > sizeof report.pending) {
        write_to_file(data, length);
        return;
      }
    }
    memcpy(report.pending + report.pending_length, data, length);
    report.pending_length += length;
  }
}

inline void write_bytes(const char* data, size_t length) {
  report_sink& report = kv17::report();
  if (report.file && !report.capture && length <= sizeof report.pending - report.pending_length) {
    memcpy(report.pending + report.pending_length, data, length);
    report.pending_length += length;
    return;
  }
  write_bytes_otherwise(data, length);
}

}  // namespace

void report_open(FILE* file) {
  hand_over_pending();
  // Whatever the stream holds goes before what is written from now on.
  if (file) fflush(file);
  report().file = file;
  report().write_error = 0;
}

bool report_is_open() {
  return report().file != nullptr || report().capture != nullptr;
}

void report_printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  format_pieces(
      format, args, [](void*, const char* data, size_t length) { write_bytes(data, length); },
      nullptr);
  va_end(args);
}

void report_puts(const char* text) {
  write_bytes(text, strlen(text));
}
void report_puts(const std::string& text) {
  write_bytes(text.data(), text.size());
}
void report_write(const char* data, size_t length) {
  write_bytes(data, length);
}
void report_int(int value) {
  char digits[16];
  const char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  write_bytes(digits, static_cast<size_t>(end - digits));
}
void report_id(const char* prefix, id_kind kind, int value) {
  char text[24];
  size_t at = 0;
  while (prefix[at] != '\0' && at < 8) {
    text[at] = prefix[at];
    ++at;
  }
  const char* end = std::to_chars(text + at, text + sizeof text, value).ptr;
  report_sink& report = kv17::report();
  if (report.id_log && report.capture && !report.capture_failed)
    report.id_log->push_back(
        {report.capture->size() + at, value, static_cast<unsigned char>(end - text - at), kind});
  write_bytes(text, static_cast<size_t>(end - text));
}
void report_id(id_kind kind, int value) {
  report_id("", kind, value);
}

void report_fixed(double value, int decimals) {
  char digits[32];
  if (const char* end = fixed_decimals(digits, value, decimals)) {
    write_bytes(digits, static_cast<size_t>(end - digits));
  } else {
    report_printf("%.*f", decimals, value);
  }
}

void report_flush() {
  if (!report().file) return;
  hand_over_pending();
  if (report().write_error != 0) end_run(1);
}

void report_write_out() {
  hand_over_pending();
}

void report_close() {
  hand_over_pending();
  if (report().file && (fclose(report().file) != 0)) note_write_error();
  report().file = nullptr;
  report().capture = nullptr;
  report().wrap_column = 0;
}

void write_wrapped(const char* text, size_t length, bool continue_line) {
  if (!continue_line) report().wrap_column = 0;
  if (wrap_before(report().wrap_column, length)) write_bytes("\n", 1);
  write_bytes(text, length);
}

char* frequency_mark(char* out, int frequency) {
  out[0] = '*';
  return std::to_chars(out + 1, out + 16, frequency).ptr;
}

void write_frequency_mark(int frequency) {
  char mark[16];
  const char* end = frequency_mark(mark, frequency);
  write_wrapped(mark, static_cast<size_t>(end - mark), true);
}

void write_wrapped(const char* text, bool continue_line) {
  write_wrapped(text, strlen(text), continue_line);
}

}  // namespace kv17
