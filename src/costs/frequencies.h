// Identification symbols, symbol types, the alphabet, frequencies and bit
// costs of symbol types, coding costs of Old patterns, scaling factors.
#pragma once

namespace kv17 {

class group;
class sequence;

struct cost_state {
  group* alphabet = nullptr;  // owned: one copy per distinct symbol text
  int original_alphabet_size = 0;
  double scaling_factors[100] = {};
};
extern cost_state costs;

void prepare_costs();
void assign_id_symbols();
void set_bracket_status(sequence& s);
void assign_symbol_types();
void compute_coding_cost(sequence& old_pattern);
void compute_scaling_factors();

// Frees the alphabet and zeroes the state.
void reset_cost_state();

}  // namespace kv17
