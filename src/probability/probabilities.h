// Probabilities of the alternatives to the best alignment, of the Old
// patterns they use and of the symbols they hold.
#pragma once

namespace kv17 {

class sequence;

void compute_probabilities(sequence* best);
bool is_contained_in(sequence* a, sequence* b);
void reset_probability_state();

}  // namespace kv17
