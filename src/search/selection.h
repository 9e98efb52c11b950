// Selection of the alignments of a cycle per New symbol, and purging of the
// alignments that are not selected; the two orderings of alignment lists.
#pragma once

namespace kv17 {

class compound;
class sequence;

// Sizes the selection table from KEEP_ROWS and indexes run.new_symbols; called
// once, right after run.new_symbols is filled.
void allocate_selection_table();

// Collects the new alignments of the cycle into current_alignments_from_parsing,
// marks the best ones per New symbol (0 kept, 1 kept and driving) and purges
// the others.
void make_selection();

// Deletes every member of current_alignments_from_parsing whose mark is
// neither 0 nor 1, clearing source references to it.
void purge_al_constrs();

// Reorders alignments by CD, greatest first; equal CDs keep their order.
void sort_by_cd(compound& g);
// Reorders alignments by identifier, smallest first.
void sort_by_id(compound& g);

// The number of maximal runs of columns whose row-0 symbols come from the
// same New pattern.
int count_new_patterns(sequence& alignment);

void reset_selection_state();

}  // namespace kv17
