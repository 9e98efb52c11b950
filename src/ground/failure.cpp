#include "ground/failure.h"

#include <cstdio>
#include <utility>

#include "ground/report.h"
#include "ground/run_state.h"

namespace kv17 {

end_of_run_hook at_end_of_run = nullptr;

namespace {

void (*run_release)() = nullptr;

void close_file(FILE*& f) {
  if (f) fclose(f);
  f = nullptr;
}

}  // namespace

void set_run_release(void (*release)()) {
  run_release = release;
}

void close_run_files() {
  report_close();
  close_file(run.corpus_file);
  close_file(run.parameters_file);
  close_file(run.latex_file);
}

namespace {

[[noreturn]] void finish_run(run_ended ended) {
  if (end_of_run_hook hook = at_end_of_run) {
    at_end_of_run = nullptr;
    ended.status = hook(ended.status, ended.message.empty() ? nullptr : ended.message.c_str());
  }
  if (run_release) run_release();
  close_run_files();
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

}  // namespace kv17
