// Composite alignments made of selected alignments that cover disjoint
// stretches of the New pattern.
#pragma once

#include <vector>

#include "ground/run_context.h"
#include "model/element.h"

namespace kv17 {

class group;
class sequence;

// A set of alignments whose stretches of the New pattern do not overlap,
// scored by the sum of their CDs. Refers to its members; never owns them.
class combination : public element {
 public:
  // One flag per position of the New pattern: 1 when a member covers it.
  // Positions beyond the New pattern (a member measured in an earlier New
  // pattern) are tracked too, the flags growing as needed.
  std::vector<unsigned char> coverage;
  int coverage_length = 0;
  group* members;  // the member alignments, in order of their first New position
  // Per member, in member order: the position of its first row-0 symbol in
  // its New pattern, or -1 when it has none.
  std::vector<int> member_first;
  double score = 0.0;
  int C_ID;  // from a run-wide counter, 1 for the first combination

  explicit combination(int length);
  ~combination() override;
};

// Joins alignments of current_alignments_from_parsing that cover different
// stretches of new_pattern into composite alignments, which join the list as
// driving alignments; the combinations used go to used_combinations.
void make_combinations(run_context& context, sequence& new_pattern);

// The scored composite alignment of one combination: row 0 for the New
// symbols, then the lower rows of each member in member order.
sequence* make_composite_alignment(combination& c, sequence& new_pattern);

// Inserts alignment among the members (ordered by first New position), adds
// its CD to the score and marks positions first..last covered.
void add_sub_alignment(combination& c, sequence& alignment, int first, int last,
                       sequence& new_pattern);

// True when no position first..last is covered (also when last < first).
bool span_is_free(combination& c, int first, int last);

// True when every member of c is also a member of other.
bool is_subset_of(combination& c, combination& other);

// Writes the combination's identifier, score and members.
void print_combination(combination& c);

// The observer of composite alignments is search_state::composite_observer
// (search/search_state.h).

// Empties run.used_combinations, deleting each combination.
void delete_used_combinations();
// Restarts the combination identifiers at 1 (start-up state).
void reset_combination_state();

}  // namespace kv17
