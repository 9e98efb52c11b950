#include "align/hit_structure.h"
// Provisional.
namespace kv17 {
hit_structure_state hits;
void set_current_driving(sequence*) {}
void set_current_target(sequence*) {}
void set_current_hit_symbols(symbol*, int, symbol*, int) {}
void allocate_hit_tables() {}
void reset_hit_structure() {}
void add_hit_to_hit_structure() {}
void add_sequence_to_hit_structure(hit_record*) {}
void purge_hit_structure() {}
void find_worst_leaf_nodes() {}
void sort_leaves(int, int) {}
bool next_leaf(int&, leaf_entry&) { return false; }
void print_hit_structure() {}
int take_leaf_slot() { return -1; }
void reset_hit_structure_state() {}
}  // namespace kv17
