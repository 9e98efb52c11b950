// The run context: one object that owns every piece of a run's mutable
// state. Two contexts are independent of each other: two runs, each in its
// own context and each on its own thread, behave as two processes would.
//
// The parts of the lowest layer are held by value. The part of each higher
// layer is a type of that layer, declared here and defined in its folder's
// *_state.h, and held through a pointer: the context is made and destroyed
// by run/ (run/run_context.cpp), which sees every part.
//
// How long each piece lives (the lifecycle of a run):
//   whole run        settings, report, failure, run (first group), costs,
//                    key of abbreviations, drawing buffers, selection table,
//                    combination counter, identifier counters, results
//   one New pattern  run (second group), the window's used combinations
//   one cycle        run (third group), hit structure, stored alignments
//   one driver       matching tables
//   one alignment    forming's hit chain
// reset_all_state (run/lifetime.h) puts every part back to its start-up
// state; release_run_state frees what a run holds.
//
// The entry points of the subsystems take the context (or the part they
// change) explicitly. Code deep inside a subsystem (the report writers, the
// settings' readers) reaches the context of the run its thread is running
// through ctx(): a thread runs one run at a time, and run_context_scope
// names it for the length of that run.
#pragma once

#include <memory>

#include "ground/failure.h"
#include "ground/report.h"
#include "ground/run_state.h"
#include "ground/settings.h"

namespace kv17 {

struct model_state;
struct cost_state;
struct output_state;
struct hit_structure_state;
struct forming_state;
struct align_state;
struct search_state;
struct probability_state_t;
struct results_state;
struct driver_state;

struct run_context {
  run_context();  // every part in its start-up state (run/run_context.cpp)
  ~run_context();
  run_context(const run_context&) = delete;
  run_context& operator=(const run_context&) = delete;

  settings_t settings;
  report_sink report;
  failure_state failure;
  run_state_t run;

  std::unique_ptr<model_state> model;
  std::unique_ptr<cost_state> costs;
  std::unique_ptr<output_state> output;
  std::unique_ptr<hit_structure_state> hits;
  std::unique_ptr<forming_state> forming;
  std::unique_ptr<align_state> align;
  std::unique_ptr<search_state> search;
  std::unique_ptr<probability_state_t> probability;
  std::unique_ptr<results_state> results;
  std::unique_ptr<driver_state> driver;
};

namespace detail {
// The context of the run this thread is running (none outside a run
// and before a test binds one). Set only by run_context_scope.
extern constinit thread_local run_context* current_context;
}  // namespace detail

// The context of the run this thread is running.
// REQUIRES: a run_context_scope is open on this thread.
inline run_context& ctx() {
  return *detail::current_context;
}

// Makes context the one of this thread for the scope's life; the one bound
// before (if any) is bound again at its end.
class run_context_scope {
 public:
  explicit run_context_scope(run_context& context) : previous_(detail::current_context) {
    detail::current_context = &context;
  }
  ~run_context_scope() { detail::current_context = previous_; }
  run_context_scope(const run_context_scope&) = delete;
  run_context_scope& operator=(const run_context_scope&) = delete;

 private:
  run_context* previous_;
};

// The parts of the lowest layer, of the current context.
inline run_state_t& run() {
  return ctx().run;
}
inline const settings_t& settings() {
  return ctx().settings;
}
inline report_sink& report() {
  return ctx().report;
}

}  // namespace kv17
