#include "search/selection.h"
// Provisional.
namespace kv17 {
void allocate_selection_table() {}
void make_selection() {}
void purge_al_constrs() {}
void sort_by_cd(compound&) {}
void sort_by_id(compound&) {}
int count_new_patterns(sequence&) { return 0; }
void reset_selection_state() {}
}  // namespace kv17
