// Identification symbols, symbol types, the alphabet, frequencies and bit
// costs of symbol types, coding costs of Old patterns, scaling factors.
#pragma once

#include <vector>

namespace kv17 {

class element;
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

// The steps of prepare_costs after the symbol types, in the order it runs
// them.
// Builds costs.alphabet from every symbol of the corpus, sorted by text.
int make_alphabet(group& corpus);
// Sets every alphabet frequency to the summed frequencies of the patterns
// holding its text, over New and/or Old.
void count_frequencies(group& alphabet, bool include_new, bool include_old);
void compile_frequencies(group& patterns, group& alphabet);
// Bit cost of every alphabet entry from its share of the total frequency.
void compute_bit_costs(group& alphabet);
// Costs, COST_FACTOR, the table of frequencies and costs, distribute_costs.
void report_frequencies_and_costs(group& alphabet);
// Copies the frequency and bit cost of each symbol type onto every New and
// Old symbol of that text.
void distribute_costs(group& alphabet);

// Reorders the alphabet shortest text first (texts of equal length keep
// their order) and returns its entries in that order; none without an
// alphabet.
std::vector<element*> order_alphabet_by_length();

// Frees the alphabet and zeroes the state.
void reset_cost_state();

}  // namespace kv17
