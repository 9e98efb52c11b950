// Matching driving patterns against target patterns: plain, bracket and
// XML-style matching, which fill the hit structure.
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

bool find_hit_sequences();
void match_driving_pattern(sequence& driving);
void compare_patterns(sequence& driving, sequence& target);
void match_symbols(sequence& driving, sequence& target);
void compare_patterns_with_brackets(sequence& driving, sequence& target);
void compare_patterns_with_xml_brackets(sequence& driving, sequence& target);
bool symbols_match(sequence& driving, symbol& ds, sequence& target, symbol& ts);
bool share_row_symbol(symbol& a, int depth_a, symbol& b, int depth_b);

// Bracket matching of one pair: hits collected into hit sequences that keep
// to the bracket structure (dp_array and tp_array must hold the pair).
void add_hit_to_hit_sequences(sequence& driving, symbol& ds, int a, sequence& target, symbol& ts,
                              int b, bool closing);
void add_closing_bracket_hit(sequence& driving, sequence& target, hit_record* r);
// Adds the partners of the matched left brackets of a new hit sequence (head
// to last); false, with the chain deleted, when they cannot all be added.
bool complete_bracket_pairs(sequence& driving, sequence& target, hit_record* head,
                            hit_record* last);
void remove_duplicate_hit_sequences();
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
