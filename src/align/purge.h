// The purge of the hit structure: when the leaf slots run short, the worse
// half of the leaves goes, with what hangs on them alone.
#pragma once

#include "align/hit_structure.h"

namespace kv17 {

// Removes the worse half of the leaves (found by find_worst_leaf_nodes), with
// the nodes below them and the ancestors they leave childless, then orders
// leaf_order with the used slots first, in slot order.
void purge_hit_structure();

// Chooses into half_list the fe_sort / 2 leaves a purge removes, those of
// lowest CD (align/worst_leaves.h; half_list holds them in no particular
// order); writes the sifting time under AUDIT_TRAIL. Ends the run when
// fewer than two slots are used or half_list is too small.
void find_worst_leaf_nodes();

}  // namespace kv17
