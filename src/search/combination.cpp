#include "search/combination.h"

#include "model/element.h"
// Provisional.
namespace kv17 {
combination::combination(int length) : coverage(length), coverage_length(length), members(new group()), C_ID(0) {}
combination::~combination() { members->clear(); delete members; }
void make_combinations(sequence&) {}
sequence* make_composite_alignment(combination&, sequence&) { return nullptr; }
void add_sub_alignment(combination&, sequence&, int, int, sequence&) {}
bool span_is_free(combination&, int, int) { return true; }
bool is_subset_of(combination&, combination&) { return false; }
void print_combination(combination&) {}
void delete_used_combinations() {}
void reset_combination_state() {}
}  // namespace kv17
