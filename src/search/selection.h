// Selection of the alignments of a cycle per New symbol, and purging of the
// alignments that are not selected; the two orderings of alignment lists.
#pragma once

#include <vector>

namespace kv17 {

struct run_context;

class compound;
class sequence;
class symbol;

// Indexes every New symbol: its position in run.new_symbols and within its
// New pattern, and empties the selection table. REQUIRES: called once, right
// after run.new_symbols is filled (the table's blocks of KEEP_ROWS entries
// are made as New symbols are first met by make_selection).
void allocate_selection_table();

// The int_pos of a New symbol within its New pattern, from the index built by
// allocate_selection_table; -1 when the symbol is not indexed.
int position_in_new_pattern(const symbol* s);

// Takes the new alignments of the cycle out of the slots of the hit structure
// into current_alignments_from_parsing (which then owns them), marks the best
// KEEP_ROWS per New symbol 0 (kept) and the best DRIVING_KEEP_ROWS of those 1
// (kept and driving), and purges the others.
void make_selection(run_context& c);

// False when the order of the used leaf slots cannot change what the cycle
// makes of held, the alignments they hold (in any order). make_selection
// lists those in slot order and sorts them stably by CD, so only alignments
// of equal CD can come out in another order. That order is read by the
// trace and by combining, and by the ranks of the selection table, where it
// decides the marks only when equal CDs meet at the KEEP_ROWS or
// DRIVING_KEEP_ROWS cut of a New symbol (the list is then sorted by
// identifier); those cuts are looked at when look_at_cuts, else any equal
// CDs count.
bool slot_order_decides_selection(const std::vector<sequence*>& held, bool look_at_cuts);

// Sorts the used leaf slots again as far as make_selection can tell:
// leaf_order[0 .. fe_sort - 1] ends in an order in which, for every CD whose
// slot order can change what the cycle makes of held (the alignments the
// slots hold; see slot_order_decides_selection), the slots holding
// alignments of that CD stand in the order sort_leaves(0, fe_sort - 1) gives
// them among themselves. The other slots may be left anywhere: nothing
// reads their order after the selection. Left as it is when no CD counts.
void sort_slots_for_selection(const std::vector<sequence*>& held, bool look_at_cuts);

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

// Frees the selection table and the index of New symbols (start-up state).
void reset_selection_state();

}  // namespace kv17
