// Read-only tests on alignments: does an alignment match the whole New
// pattern, how completely does it match (its category), and is it a
// repetition of another alignment.
#pragma once

namespace kv17 {

class compound;
class sequence;
class symbol;
struct el_pos;

// True when the row-0 symbols of the alignment's hit columns are, in order,
// every symbol of the current New pattern (always true with none).
// REQUIRES: an alignment of two rows or more, else the run ends.
bool all_new_symbols_matched(sequence& alignment);

// Sets the alignment's category: FULL_A (every New and data symbol matched),
// FULL_B (every data symbol matched), FULL_C (as FULL_B, but the New symbols
// one row matches leave a gap) or PARTIAL. new_pattern must be the current
// New pattern. Ends the run on an empty column.
void find_degree_of_matching(sequence& alignment, sequence& new_pattern);

// True when al2 repeats al1: the same depth, the same column texts, and
// every row of al1 equal to a distinct row of al2 (rows in any order). Ends
// the run when al2 is none.
bool alignment_matches(sequence& al1, sequence* al2);

// The alignment that alignment repeats among those held by the slots of the
// hit structure (with a leaf that has not failed) and then those of
// run.current_alignments_from_parsing; none when it repeats none.
// Only the slot alignments stored through keep_leaf_alignment are looked at:
// they are found by a signature of what alignment_matches compares, then
// compared in full.
sequence* find_matching_alignment(sequence& alignment);

// Stores alignment in the leaf slot (store_leaf_alignment, which owns it
// from then on) and notes it for find_matching_alignment. The signature
// find_matching_alignment worked out is taken over when alignment is the one
// it was given last (which must not have changed since).
void keep_leaf_alignment(int slot, sequence* alignment);

// Forgets the alignments noted in the cycle before; called as every cycle
// starts (reset_hit_structure).
void start_duplicate_search();
// Forgets every noted alignment (start-up state).
void reset_duplicate_search();

// Gives the same answer as symbol::row_pos, but remembers where the last
// symbol was found in its pattern and searches on from there, so that a walk
// over the columns of an alignment (whose symbols mostly stand in pattern
// order) costs time linear in the pattern instead of quadratic. Use one
// finder per row being walked.
class row_position_finder {
 public:
  int find(symbol& column, int row);
  // The position of s in pattern (which must hold it, else the run ends).
  int find_in(symbol* s, const compound* pattern);

 private:
  const compound* pattern_ = nullptr;
  el_pos* last_ = nullptr;
};

}  // namespace kv17
