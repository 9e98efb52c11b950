// The making and the end of a run context: the one place that sees the
// state type of every layer.
#include "ground/run_context.h"

#include "align/align_state.h"
#include "align/forming.h"
#include "align/hit_structure.h"
#include "costs/frequencies.h"
#include "model/model_state.h"
#include "output/output_state.h"
#include "probability/probabilities.h"
#include "results/results_state.h"
#include "run/driver_state.h"
#include "run/lifetime.h"
#include "search/search_state.h"

namespace kv17 {

// The parts are default-initialized: every field that is read before it is
// written has its initializer, and the buffers (the text of a compound, the
// rows of a drawing) are not cleared for nothing.
run_context::run_context()
    : model(new model_state),
      costs(new cost_state),
      output(new output_state),
      hits(new hit_structure_state),
      forming(new forming_state),
      align(new align_state),
      search(new search_state),
      probability(new probability_state_t),
      results(new results_state),
      driver(new driver_state) {}

run_context::~run_context() {
  // What the run still holds (a context whose run was never ended, or whose
  // end left its state to the process's end) is freed with the context.
  run_context_scope scope(*this);
  release_run_state();
  close_run_files();
}

}  // namespace kv17
