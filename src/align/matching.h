// Matching driving patterns against target patterns: plain, bracket and
// XML-style matching, which fill the hit structure.
#pragma once

#include "ground/run_context.h"
#include "model/element.h"

namespace kv17 {

struct run_context;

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

// Matches the drivers of the cycle (the current New pattern in cycle 1, else
// every member of run.driving_alignments) against their targets, filling the
// hit structure, then sorts its leaves by CD. True when there is at least one
// leaf. REQUIRES: reset_hit_structure has started the cycle.
bool find_hit_sequences(run_context& c);

// Matches driving against every Old pattern, then against every retained
// alignment not yet matched as a driver in this cycle. Ends the run when a
// pattern has kMaxColumns symbols or more.
void match_driving_pattern(sequence& driving);

// Matches one pair: by bracket structure when brackets are recognised and
// both patterns start with one, else symbol by symbol: a hit for every pair
// of matching symbols (the driving New pattern only within the current
// window; a pattern against itself only below the diagonal; under
// ID_C_SYMBOL_CONSTRAINT only pairs of unequal status).
void compare_patterns(sequence& driving, sequence& target);

// Bracket matching of one pair: collects hit sequences that keep to the
// bracket structure in run.hit_sequences, adds them to the hit structure and
// deletes them.
void compare_patterns_with_brackets(sequence& driving, sequence& target);

// XML-style matching of one pair: matches tags greedily in order, then the
// symbols between each two matched tags, and adds every hit found.
void compare_patterns_with_xml_brackets(sequence& driving, sequence& target);

// True when the two symbols have the same text and do not show one and the
// same symbol in any row (which would match a symbol with itself).
bool symbols_match(sequence& driving, symbol& ds, sequence& target, symbol& ts);

// True when a and b (of sequences of depth_a and depth_b rows) are the same
// symbol or hold one symbol in common among their rows.
bool share_row_symbol(symbol& a, int depth_a, symbol& b, int depth_b);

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

// Largest pattern that can drive or be a target (in symbols, exclusive), and
// the size of the tables of symbols by position.
constexpr int kMaxColumns = 200;
constexpr int kPositionTableSize = 1000;

// Empties hit_sequences and new_hit_sequences, deleting their chains.
void release_hit_sequences();

// Frees the position and hash tables of matching (start-up state).
void reset_matching_state();

}  // namespace kv17
