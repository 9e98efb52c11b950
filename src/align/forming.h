// Forming one alignment from the hit sequence that ends at a leaf of the hit
// structure: the sequence is checked, turned into a new alignment of the
// driving and target patterns, checked again, scored and stored in the
// leaf's slot unless it fails or repeats an alignment already made.
#pragma once

#include "align/checks.h"
#include "ground/run_context.h"

namespace kv17 {

class hit_node;
class sequence;
class symbol;

// The hits of the sequence being formed, from the child of hit_root down to
// the leaf, each with the column of the new alignment it becomes.
struct hit_chain_entry {
  hit_node* node = nullptr;
  symbol* column = nullptr;
};

constexpr int kHitChainSize = 100;

// An alignment has fewer rows than this (make_one_alignment ends the run
// otherwise).
constexpr int kMaxAlignmentRows = 50;

// State of the alignment being formed (overwritten by every unify_best).
struct forming_state {
  hit_chain_entry hit_chain[kHitChainSize];
  int chain_length = 0;
  // Scratch of the checks of order and gaps, per row: the position last
  // found and where it was found (set up for the rows of each chain).
  int last_in_row[kMaxAlignmentRows];
  row_position_finder finder_of_row[kMaxAlignmentRows];
};
// The alignment being formed in the current run context.
inline forming_state& forming() {
  return *ctx().forming;
}

// Empties the chain of the alignment being formed (start-up state).
void reset_forming_state();

// Forms the alignment of the hit sequence that ends at the leaf of slot:
// checks the sequence, builds the alignment, grades and scores it and copies
// its scores to the leaf. An alignment that scores above FAIL_SCORE and
// repeats no other is stored in the slot (which owns it) and returned;
// otherwise nothing is kept, the leaf's CD becomes FAIL_SCORE when it was
// scored, and none is returned. Ends the run when the slot holds no leaf.
sequence* unify_best(int slot);

// Fills forming.hit_chain with the nodes from the child of hits().root down
// to leaf. Ends the run when the chain has kHitChainSize nodes or more.
void collect_hit_chain(hit_node* leaf);

// True (with the reason in a verbose trace) when the chain of leaf, driven by
// an alignment, does not reach the end of either pattern, skips symbols of
// both at one place, or starts inside both. REQUIRES: collect_hit_chain(leaf).
bool hit_sequence_mismatch(hit_node* leaf);

// The new alignment of leaf's chain, owned by the caller: the driving
// columns, the target rows of the hits and a column for every unmatched
// target symbol, in order. None (nothing kept) when its New symbols are out
// of order or its gaps exceed MAX_NEW_GAP or MAX_OLD_GAP. Ends the run on
// patterns without rows or an alignment of 50 rows or more.
// REQUIRES: collect_hit_chain(leaf).
sequence* make_one_alignment(hit_node* leaf);

// A new column of rows rows, owned by the caller, with the text, cost and type
// of driving_symbol (or of target_symbol when there is none): the driving
// rows (0..dd-1) and the target rows placed after them (row 0 merged when
// merge_row_0). Ends the run when both symbols are none.
symbol* make_column(int rows, sequence* driving, symbol* driving_symbol, sequence* target,
                    symbol* target_symbol, int dd, int hit_node_id, bool is_hit, bool merge_row_0);

// True when the row-0 symbols of the current New pattern stand in the
// alignment's columns in strictly increasing order.
bool new_symbols_in_order(sequence& alignment);

// True when no run of unmatched symbols between two matched ones is longer
// than MAX_NEW_GAP in row 0 or MAX_OLD_GAP in a lower row (for its CONTENTS
// symbols). Ends the run for an alignment of 100 rows or more.
bool al_gaps_OK(sequence& alignment);

}  // namespace kv17
