// Composite alignments made of selected alignments that cover disjoint
// stretches of the New pattern.
#pragma once

#include <vector>

#include "model/element.h"

namespace kv17 {

class group;
class sequence;

class combination : public element {
 public:
  std::vector<unsigned char> coverage;  // one flag per New symbol
  int coverage_length = 0;
  group* members;  // refers to the member alignments
  double score = 0.0;
  int C_ID;

  explicit combination(int length);
  ~combination() override;
};

void make_combinations(sequence& new_pattern);
sequence* make_composite_alignment(combination& c, sequence& new_pattern);
void add_sub_alignment(combination& c, sequence& alignment, int first, int last,
                       sequence& new_pattern);
bool span_is_free(combination& c, int first, int last);
bool is_subset_of(combination& c, combination& other);
void print_combination(combination& c);

// Empties used_combinations, deleting each combination.
void delete_used_combinations();
void reset_combination_state();

}  // namespace kv17
