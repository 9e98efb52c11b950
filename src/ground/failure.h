// The one way a run fails: a fatal message in the report, everything
// released, exit status 1. A complete run ends the same way with status 0.
#pragma once

namespace kv17 {

// Thrown by end_run after everything is released and the files are closed;
// caught only by the program's entry point (and by tests), which turns it
// into the exit status.
struct run_ended {
  int status;
};

// Writes message and a blank line to the report and ends the run with 1.
[[noreturn]] void fatal_error(const char* message);

// Adds 1 to index and ends the run with message once index reaches limit.
// Callers keep the index of the last used entry of a fixed table (from -1).
void checked_increment(int& index, int limit, const char* message);

// Releases every run-wide object, closes the files and ends the run.
[[noreturn]] void end_run(int status);

}  // namespace kv17
