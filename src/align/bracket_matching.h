// Bracket matching: hit sequences of one pair that keep to the bracket
// structure, added whole to the hit structure.
#pragma once

#include "model/element.h"

namespace kv17 {

class sequence;
class symbol;

// One hit of a bracket-mode hit sequence (a chain linked by next).
class hit_record : public element {
 public:
  bool bracket = false;
  symbol* driving_symbol = nullptr;
  symbol* target_symbol = nullptr;
  int d_pos = -1;
  int t_pos = -1;
  hit_record* next = nullptr;
};

// Deletes a chain of hit records from head on.
void delete_hit_chain(hit_record* head);

// Bracket matching of one pair: collects hit sequences that keep to the
// bracket structure in run.hit_sequences, adds them to the hit structure and
// deletes them.
void compare_patterns_with_brackets(sequence& driving, sequence& target);

// The steps of bracket matching. REQUIRES: the position tables hold the pair
// (compare_patterns_with_brackets fills them).
//
// Adds the hit (ds at a, ts at b) to every hit sequence it can extend or be
// linked into, or starts a copy of a sequence that it cannot join without a
// clash, or a sequence of its own; with closing, the partners of the two
// brackets follow it. Then removes duplicate sequences. The sequences own
// their records. Ends the run if new_hit_sequences is left with members.
void add_hit_to_hit_sequences(sequence& driving, symbol& ds, int a, sequence& target, symbol& ts,
                              int b, bool closing);
// Links the hit of the partners of r's two brackets right after r (none when
// either bracket has no partner).
void add_closing_bracket_hit(sequence& driving, sequence& target, hit_record* r);
// Adds the partners of the matched left brackets of a new hit sequence (head
// to last); false, with the chain deleted, when they cannot all be added.
bool complete_bracket_pairs(sequence& driving, sequence& target, hit_record* head,
                            hit_record* last);
// Deletes every hit sequence of run.hit_sequences equal (position by
// position) to an earlier one.
void remove_duplicate_hit_sequences();
// True when every driving left bracket of the sequence is followed at once by
// the hit of the next symbols on both sides (the identification symbol of
// the bracketed constituent).
bool bracket_id_symbols_matched(hit_record* head);

// Empties hit_sequences and new_hit_sequences, deleting their chains.
void release_hit_sequences();

}  // namespace kv17
