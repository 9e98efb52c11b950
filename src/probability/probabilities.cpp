#include "probability/probabilities.h"
// Provisional.
namespace kv17 {
void compute_probabilities(sequence*) {}
bool is_contained_in(sequence*, sequence*) { return false; }
void reset_probability_state() {}
}  // namespace kv17
