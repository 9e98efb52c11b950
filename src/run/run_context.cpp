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

run_context::run_context()
    : model(std::make_unique<model_state>()),
      costs(std::make_unique<cost_state>()),
      output(std::make_unique<output_state>()),
      hits(std::make_unique<hit_structure_state>()),
      forming(std::make_unique<forming_state>()),
      align(std::make_unique<align_state>()),
      search(std::make_unique<search_state>()),
      probability(std::make_unique<probability_state_t>()),
      results(std::make_unique<results_state>()),
      driver(std::make_unique<driver_state>()) {}

run_context::~run_context() {
  // What the run still holds (a context whose run was never ended, or whose
  // end left its state to the process's end) is freed with the context.
  run_context_scope scope(*this);
  release_run_state();
  close_run_files();
}

}  // namespace kv17
