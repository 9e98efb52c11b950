#include "align/checks.h"
// Provisional.
namespace kv17 {
bool all_new_symbols_matched(sequence&) { return false; }
void find_degree_of_matching(sequence&, sequence&) {}
bool alignment_matches(sequence&, sequence*) { return false; }
sequence* find_matching_alignment(sequence&) { return nullptr; }
}  // namespace kv17
