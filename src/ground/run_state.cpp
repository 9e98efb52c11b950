#include "ground/run_state.h"

#include "ground/report.h"

namespace kv17 {

run_state_t run;

void write_cycle_label() {
  report_printf("%s%d%s%d%s%d", "PATTERN ", run.pattern_number, ", WINDOW ", run.window_number,
                ", CYCLE ", run.cycle_number);
  report_flush();
}

}  // namespace kv17
