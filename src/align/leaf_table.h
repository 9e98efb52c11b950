// The leaf table of the hit structure: HIT_STRUCTURE_ROWS slots, each
// holding a leaf of the tree (or none) and the alignment formed from it, and
// leaf_order, the slots with the fe_sort used ones first.
#pragma once

#include "align/hit_structure.h"

namespace kv17 {

class sequence;

// Sets the number of leaf slots from HIT_STRUCTURE_ROWS (none when it is 0
// or less) and the capacity of half_list from half of it.
// REQUIRES: called once, after the parameters are read, before any cycle.
void size_hit_structure(int hit_structure_rows);

// Gives the leaf of slot the alignment formed from it; the slot owns the
// alignment until take_leaf_alignment or the next reset_hit_structure_state.
void store_leaf_alignment(int slot, sequence* alignment);
// Hands the alignment held by slot (or none) over to the caller; the slot
// then holds none. A slot outside the table holds none.
sequence* take_leaf_alignment(int slot);

// Allocates the tables for the size set by size_hit_structure, all empty.
void allocate_hit_tables();

// Orders leaf_order[first..last] by the CD of their leaves, greatest first (a
// CD that is not a number, or an empty slot, counts as minus infinity);
// equal CDs take the order the first-entry partition gives them
// (align/leaf_sort.h). Bounds outside the table are clipped.
void sort_leaves(int first, int last);

// One used slot in leaf_order order.
struct leaf_entry {
  hit_node* leaf;
  int slot;
  sequence* alignment;
};
// Fills entry from used slot number counter (in leaf_order order, from 0)
// and advances counter; false, with entry unchanged, once counter reaches
// fe_sort.
inline bool next_leaf(int& counter, leaf_entry& entry) {
  if (counter >= hits().fe_sort || counter < 0) return false;
  const int slot = hits().leaf_order[counter];
  counter += 1;
  entry.leaf = hits().leaf_array[slot];
  entry.slot = slot;
  entry.alignment = hits().leaf_alignments[slot];
  return true;
}

// The next free slot, now counted as used (it is the caller's to fill), or
// -1 when every slot is used.
inline int take_leaf_slot(hit_structure_state& hits) {
  if (hits.fe_sort >= hits.rows || hits.fe_sort >= static_cast<int>(hits.leaf_order.size()))
    return -1;
  int slot = hits.leaf_order[hits.fe_sort];
  hits.fe_sort += 1;
  return slot;
}
// The same in the hit structure of the current run context.
inline int take_leaf_slot() {
  return take_leaf_slot(kv17::hits());
}

}  // namespace kv17
