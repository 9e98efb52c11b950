#include "costs/frequencies.h"
// Provisional.
namespace kv17 {
cost_state costs;
void prepare_costs() {}
void assign_id_symbols() {}
void set_bracket_status(sequence&) {}
void assign_symbol_types() {}
void compute_coding_cost(sequence&) {}
void compute_scaling_factors() {}
void reset_cost_state() {}
}  // namespace kv17
