// The making and the end of a run context: the one place that sees the
// state type of every layer.
#include "ground/run_context.h"

#include "costs/frequencies.h"
#include "model/model_state.h"
#include "output/output_state.h"
#include "run/lifetime.h"

namespace kv17 {

run_context::run_context()
    : model(std::make_unique<model_state>()),
      costs(std::make_unique<cost_state>()),
      output(std::make_unique<output_state>()) {}

run_context::~run_context() {
  // What the run still holds (a context whose run was never ended, or whose
  // end left its state to the process's end) is freed with the context.
  run_context_scope scope(*this);
  release_run_state();
  close_run_files();
}

}  // namespace kv17
