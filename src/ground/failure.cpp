#include "ground/failure.h"

#include <cstdio>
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
    ended.status = hook(ended.status, ended.message.empty() ? nullptr : ended.message.c_str());
  }
  if (failure.release && failure.release_at_end) failure.release();
  close_run_files();
}

[[noreturn]] void finish_run(run_ended ended) {
  finish_quietly(ended);
  throw ended;
}

}  // namespace

void fatal_error(const char* message) {
  run_ended ended{1, message, report_is_open()};
  if (ended.message_in_report) {
    report_printf("%s%s", message, "\n\n");
  } else {
    fprintf(stderr, "%s%s", message, "\n\n");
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
