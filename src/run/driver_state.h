// The driver's part of a run context: what is left to say once the run has
// ended, and the notices shown on a terminal while it runs.
#pragma once

#include <atomic>
#include <chrono>
#include <string>

#include "ground/run_context.h"
#include "run/parallel_patterns.h"

namespace kv17 {

// What is left to say on standard error once the run has ended.
struct after_run_notes {
  std::string open_failure;  // "KV17: cannot open <file>: <reason>"
  std::string other;         // any other line
  int latex_error = 0;       // errno of a failed close of the latex file
};

// The notices on standard error: on when it is a terminal.
struct terminal_notice_state {
  bool on = false;
  bool progress_shown = false;
  std::chrono::steady_clock::time_point last_progress;
};

struct driver_state {
  after_run_notes notes;
  terminal_notice_state notices;
  // How many threads search the New patterns (jobs 0: as many as the cores
  // and memory allow), kept from run to run of the context; --jobs sets it.
  parallel_options parallel{0, 0};
  parallel_tally parallel_done;
  // The corpus bytes the run read, kept for the threads that search its
  // New patterns (empty when they are not wanted).
  std::string corpus_bytes;
  // In a worker of the parallel New patterns: the pattern it searches, and
  // the last pattern still wanted (a later one stops between its cycles,
  // throwing pattern_cancelled).
  const std::atomic<int>* stop_beyond = nullptr;
  int job_index = 0;
  // Where its run stood when it ended (end_run's hook takes it).
  bool stopped_in_pattern = false;
  int stopped_pattern = 0, stopped_window = 0, stopped_cycle = 0;
};

// Thrown between cycles in a worker whose pattern is no longer wanted.
struct pattern_cancelled {};

}  // namespace kv17
