// The driver's part of a run context: what is left to say once the run has
// ended, and the notices shown on a terminal while it runs.
#pragma once

#include <chrono>
#include <string>

#include "ground/run_context.h"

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
};

}  // namespace kv17
