#include "ground/run_state.h"

#include "costs/frequencies.h"
#include "ground/report.h"
#include "ground/settings.h"
#include "model/element.h"
#include "output/abbreviations.h"
#include "probability/probabilities.h"
#include "search/combination.h"
#include "search/selection.h"

namespace kv17 {

run_state_t run;

void release_run_objects();
void close_run_files();

void write_cycle_label() {
  report_printf("%s%d%s%d%s%d", "PATTERN ", run.pattern_number, ", WINDOW ", run.window_number,
                ", CYCLE ", run.cycle_number);
  report_flush();
}

void reset_all_state() {
  release_run_objects();
  close_run_files();
  reset_selection_state();
  reset_combination_state();
  reset_probability_state();
  run = run_state_t();
  settings = settings_t();
  identifiers = identifier_counters();
  costs.original_alphabet_size = 0;
}

}  // namespace kv17
