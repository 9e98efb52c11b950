#include "ground/failure.h"

#include <cstdio>

#include "ground/report.h"
#include "ground/run_state.h"

namespace kv17 {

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

void fatal_error(const char* message) {
  if (report_is_open()) {
    report_printf("%s%s", message, "\n\n");
  } else {
    fprintf(stderr, "%s%s", message, "\n\n");
  }
  end_run(1);
}

void checked_increment(int& index, int limit, const char* message) {
  index += 1;
  if (index >= limit) fatal_error(message);
}

void end_run(int status) {
  if (run_release) run_release();
  close_run_files();
  throw run_ended{status};
}

}  // namespace kv17
