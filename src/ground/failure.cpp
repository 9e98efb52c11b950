#include "ground/failure.h"

#include <cstdio>
#include <new>
#include <utility>

#include "ground/report.h"
#include "ground/run_context.h"
#include "ground/run_state.h"

namespace kv17 {

namespace {

void close_file(FILE*& f) {
  if (f) fclose(f);
  f = nullptr;
}

}  // namespace

bool notes_wanted() {
  return ctx().failure.note_observer != nullptr;
}

void note_written(const std::string& text) {
  if (auto observer = ctx().failure.note_observer) observer(text);
}

void set_run_release(void (*release)()) {
  ctx().failure.release = release;
}

void close_run_files() {
  report_close();
  close_file(run().corpus_file);
  close_file(run().parameters_file);
  close_file(run().latex_file);
}

namespace {

// The report is written out first, so that what the hook records is the
// final outcome, but closed only after the hook: when memory does not allow
// the hook's outputs, the report still ends with the message that says so.
void finish_quietly(run_ended& ended) {
  failure_state& failure = ctx().failure;
  report_write_out();
  if (report().write_error != 0 && ended.status == 0) ended.status = 1;
  if (end_of_run_hook hook = failure.at_end_of_run) {
    failure.at_end_of_run = nullptr;
    // Outputs that memory does not allow are left as far as they came.
    try {
      ended.status = hook(ended.status, ended.message.empty() ? nullptr : ended.message.c_str());
    } catch (const std::bad_alloc&) {
      ended.status = 1;
      const bool in_report = report_is_open();
      // A run that had already ended for lack of memory says so once.
      const bool said = ended.message_in_report && ended.message == kNoMemoryMessage;
      if (!in_report) {
        fprintf(stderr, "%s%s", kNoMemoryMessage, "\n\n");
      } else if (!said) {
        report_printf("%s%s", kNoMemoryMessage, "\n\n");
      }
      try {
        ended.message = kNoMemoryMessage;
        ended.message_in_report = in_report;
      } catch (const std::bad_alloc&) {
      }
    }
  }
  close_run_files();
  if (report().write_error != 0 && ended.status == 0) ended.status = 1;
  if (failure.release && failure.release_at_end) failure.release();
}

[[noreturn]] void finish_run(run_ended ended) {
  finish_quietly(ended);
  throw std::move(ended);
}

// Writes message as a fatal error does and ends the run with status.
[[noreturn]] void end_with_message(const char* message, int status) {
  run_ended ended{status, "", report_is_open()};
  if (ended.message_in_report) {
    report_printf("%s%s", message, "\n\n");
  } else {
    fprintf(stderr, "%s%s", message, "\n\n");
  }
  // Where memory has run out the run still ends, without its message.
  try {
    ended.message = message;
  } catch (const std::bad_alloc&) {
  }
  finish_run(std::move(ended));
}

}  // namespace

std::atomic<int> interrupt_signal{0};

void fatal_error(const char* message) {
  end_with_message(message, 1);
}

std::string interrupted_message(int signal) {
  const char* name = signal == SIGINT ? "SIGINT" : signal == SIGTERM ? "SIGTERM" : nullptr;
  return std::string("The run was interrupted by ") +
         (name ? name : "signal " + std::to_string(signal));
}

void end_interrupted_run() {
  const int signal = interrupt_signal;
  end_with_message(interrupted_message(signal).c_str(), 128 + signal);
}

void checked_increment(int& index, int limit, const char* message) {
  // With limit 3, an index of 1 becomes 2 and passes; 2 becomes 3 and ends the run.
  index += 1;
  if (index >= limit) fatal_error(message);
}

void end_run(int status) {
  finish_run(run_ended{status, "", false});
}

void end_run_after_message(int status, const std::string& message) {
  finish_run(run_ended{status, message, report_is_open()});
}

run_ended complete_run(int status) {
  run_ended ended{status, "", false};
  finish_quietly(ended);
  return ended;
}

}  // namespace kv17
