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

void finish_quietly(run_ended& ended) {
  failure_state& failure = ctx().failure;
  if (end_of_run_hook hook = failure.at_end_of_run) {
    failure.at_end_of_run = nullptr;
    // Outputs that memory does not allow are left as far as they came.
    try {
      ended.status = hook(ended.status, ended.message.empty() ? nullptr : ended.message.c_str());
    } catch (const std::bad_alloc&) {
      ended.status = 1;
      if (report_is_open()) report_printf("%s%s", kNoMemoryMessage, "\n\n");
      try {
        ended.message = kNoMemoryMessage;
        ended.message_in_report = report_is_open();
      } catch (const std::bad_alloc&) {
      }
    }
  }
  if (failure.release && failure.release_at_end) failure.release();
  close_run_files();
}

[[noreturn]] void finish_run(run_ended ended) {
  finish_quietly(ended);
  throw std::move(ended);
}

}  // namespace

void fatal_error(const char* message) {
  run_ended ended{1, "", report_is_open()};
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

void checked_increment(int& index, int limit, const char* message) {
  index += 1;
  if (index >= limit) fatal_error(message);
}

void end_run(int status) {
  finish_run(run_ended{status, "", false});
}

run_ended complete_run(int status) {
  run_ended ended{status, "", false};
  finish_quietly(ended);
  return ended;
}

}  // namespace kv17
