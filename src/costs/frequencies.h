// Identification symbols, symbol types, the alphabet, frequencies and bit
// costs of symbol types, coding costs of Old patterns, scaling factors.
#pragma once

#include <vector>

#include "ground/run_context.h"

namespace kv17 {

class element;
class group;
class sequence;

// The costs of the run, made once after loading; changed only here (and the
// alphabet's order by order_alphabet_by_length).
struct cost_state {
  group* alphabet = nullptr;         // owned: one copy per distinct symbol text
  int original_alphabet_size = 0;    // entries of the alphabet when it was made
  double scaling_factors[100] = {};  // per number of symbols, from 1
};
// The costs' part of the current run context (whole run).
inline cost_state& costs() {
  return *ctx().costs;
}

// Gives every symbol its status (from the "!" marks, else worked out) and its
// type, builds the alphabet, counts the frequencies, works out the bit costs,
// writes the table of frequencies and costs and copies the costs onto every
// New and Old symbol. REQUIRES: run.corpus, run.New and run.Old are loaded.
void prepare_costs();
// Marks as identification symbols the shortest prefix of each Old pattern
// that no other Old pattern shares, and a last symbol beginning with "#" (or
// a final ">" of a pattern that begins with "<"); the rest become CONTENTS.
// Ends the run when an Old pattern has no such prefix.
void assign_id_symbols();
// Sets the status of the brackets of s: BM at the top level, CONTENTS when
// nested (by the bracket notation the settings recognise).
void set_bracket_status(sequence& s);
// Sets every symbol's type: brackets, code symbols (identification symbols
// and texts beginning with "#" or "%" in Old) and data symbols.
void assign_symbol_types();
// Sets the pattern's EC to the summed bit costs of its identification
// symbols.
void compute_coding_cost(sequence& old_pattern);
// Fills costs.scaling_factors from the original alphabet size; writes them
// under AUDIT_TRAIL (the run computes them only then: nothing else reads
// them).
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
