// Read-only tests on alignments: does an alignment match the whole New
// pattern, how completely does it match (its category), and is it a
// repetition of another alignment.
#pragma once

namespace kv17 {

class compound;
class sequence;
class symbol;
struct el_pos;

bool all_new_symbols_matched(sequence& alignment);
void find_degree_of_matching(sequence& alignment, sequence& new_pattern);
bool alignment_matches(sequence& al1, sequence* al2);
sequence* find_matching_alignment(sequence& alignment);

// Gives the same answer as symbol::row_pos, but remembers where the last
// symbol was found in its pattern and searches on from there, so that a walk
// over the columns of an alignment (whose symbols mostly stand in pattern
// order) costs time linear in the pattern instead of quadratic. Use one
// finder per row being walked.
class row_position_finder {
 public:
  int find(symbol& column, int row);

 private:
  const compound* pattern_ = nullptr;
  el_pos* last_ = nullptr;
};

}  // namespace kv17
