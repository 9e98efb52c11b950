// Which pairs of symbols become hits, worked out as the matching rules read:
// plain matching every driving symbol against every target symbol, bracket
// matching by hit sequences that keep to the bracket structure, XML-style
// matching greedily, tags first.
#pragma once

#include <vector>

namespace kv17 {
class sequence;
class symbol;
}  // namespace kv17

namespace kv17::testing {

// A hit by the positions of its two symbols.
struct hit_positions {
  int d, t;
  bool operator==(const hit_positions&) const = default;
};

// True when a and b (of patterns of depth_a and depth_b rows) are one
// symbol, or one holds the other in a row, or both hold one symbol in their
// rows (empty rows never count).
bool share_a_row_symbol(const symbol& a, int depth_a, const symbol& b, int depth_b);

// Equal texts, byte by byte, and no shared symbol.
bool texts_match(const sequence& driving, const symbol& ds, const sequence& target,
                 const symbol& ts);

// The window of the New pattern when it drives.
struct driving_window {
  bool windowed = false;
  int start = 0, end = 0;
};

// The hits of plain matching, in the order they are added: every driving
// symbol (those of the window when windowed) in order, then every target
// symbol in order; a pattern against itself only below the diagonal; under
// the status constraint only symbols of unequal status.
std::vector<hit_positions> plain_matching_hits(sequence& driving, sequence& target,
                                               driving_window window, bool status_constraint);

// The hits of XML-style matching, in the order they are added: each driving
// tag takes the first matching target tag after the last one taken; then,
// between each two consecutive matched tags, each driving symbol takes the
// first matching target symbol after the last one taken.
std::vector<hit_positions> xml_matching_hits(sequence& driving, sequence& target);

// A hit sequence of bracket matching, and whether it is added to the hit
// structure (under the identification-symbol constraint only when each
// matched left bracket is followed by the hit of the next symbols).
struct bracket_sequence {
  std::vector<hit_positions> hits;
  bool added;
};

// The hit sequences of bracket matching of one pair, in the order they are
// offered to the hit structure.
std::vector<bracket_sequence> bracket_hit_sequences(sequence& driving, sequence& target,
                                                    bool id_symbol_constraint);

}  // namespace kv17::testing
