#include "align/forming.h"
// Provisional.
namespace kv17 {
sequence* unify_best(int) { return nullptr; }
void collect_hit_chain(hit_node*) {}
bool hit_sequence_mismatch(hit_node*) { return true; }
sequence* make_one_alignment(hit_node*) { return nullptr; }
symbol* make_column(int, sequence*, symbol*, sequence*, symbol*, int, int, bool, bool) {
  return nullptr;
}
bool new_symbols_in_order(sequence&) { return true; }
bool al_gaps_OK(sequence&) { return true; }
}  // namespace kv17
