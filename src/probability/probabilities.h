// Probabilities of the alternatives to the best alignment, of the Old
// patterns they use and of the symbols they hold.
#pragma once

#include <array>
#include <vector>

#include "ground/run_context.h"

namespace kv17 {

class sequence;
class symbol;
struct el_pos;

// One alternative explanation of the New symbols of the best alignment.
struct best_alignment_entry {
  sequence* alignment = nullptr;  // not owned
  unsigned char contained = 0;    // 1: left out, another entry was built from it
  double relative_p = 0.0;
  unsigned char printed = 0;  // set while the entries are printed in order
  unsigned char edited = 0;   // redundant rows were removed and it was scored again
};

// The probability of one Old pattern: the sum of the relative P of the
// alternatives it takes part in.
struct pattern_entry {
  sequence* pattern = nullptr;
  double p = 0.0;
  unsigned char counted = 0;
  unsigned char printed = 0;
};

// The probability of one symbol text, the sum of the relative P of the
// alternatives that hold it.
struct symbol_entry {
  symbol* sym = nullptr;  // its text identifies the entry
  double p = 0.0;
  unsigned char counted = 0;
  unsigned char printed = 0;
};

// Run-wide state of the probabilities.
struct probability_state_t {
  static constexpr int kTableSize = 100;

  // Entry 0 is the best alignment; at most 99 entries are used.
  std::array<best_alignment_entry, kTableSize> best_alignments{};
  int best_alignment_count = 0;
  double total_absolute_p = 0.0;

  // The pattern and symbol probabilities of the last computation, in the
  // order they were found.
  std::vector<pattern_entry> pattern_probabilities;
  std::vector<symbol_entry> symbol_probabilities;

  // The symbols get_next_symbol_from_sequence has returned since its last
  // reset, filled from the start (only texts are compared).
  std::array<symbol*, kTableSize> symbol_array{};

  // Where the last symbol was returned, so that the next call goes on from
  // there instead of walking the columns already passed again.
  sequence* symbol_walk_alignment = nullptr;
  el_pos* symbol_walk_position = nullptr;
};
// The probabilities of the current run context.
inline probability_state_t& probability_state() {
  return *ctx().probability;
}

// Prints the alternatives to best (the retained alignments that match
// exactly the same New symbols) with their relative probabilities, then the
// probabilities of the Old patterns and of the symbol texts they contain.
// Alternatives with redundant rows are edited and scored again first.
void compute_probabilities(run_context& c, sequence* best);

// True when a was one of the sequences b was formed from, directly or
// through any chain of sources; false when b is nothing.
bool is_contained_in(sequence* a, sequence* b);

// Sets the contained flag of every entry of best_alignments from which
// another entry was formed, and reports each container under AUDIT_TRAIL.
void mark_contained_alignments();

// Mode 0 forgets the texts returned so far and returns nothing. Mode 1
// returns the next column symbol of the alignment (the topmost symbol of a
// matched column, or an Old symbol no New symbol matches) whose text has not
// been returned since the last reset, or nothing when none is left.
symbol* get_next_symbol_from_sequence(sequence* alignment, int mode);

// Empties the tables of the probabilities (start-up state).
void reset_probability_state();

}  // namespace kv17
