// The order and gap checks of a newly formed alignment, and the columns a
// hit chain becomes, written as the rules read.
#pragma once

#include <utility>
#include <vector>

namespace kv17 {
class sequence;
class symbol;
}  // namespace kv17

namespace kv17::testing {

// One row of a column: the symbol it holds (or none) and the pattern the row
// is drawn from.
struct reference_cell {
  const symbol* sym = nullptr;
  const sequence* pattern = nullptr;
};
using reference_column = std::vector<reference_cell>;

// The columns of the alignment of a hit chain (pairs of driving and target
// positions, both rising) of driving D against a target pattern T of one
// row. When D is the New pattern, T's symbols in order, those of the hits
// with their New symbol in row 0; otherwise D's columns in order, each hit's
// with its target symbol in the last row, and the target symbols no hit
// matches in columns of their own, before the next hit's column and after
// the last.
std::vector<reference_column> columns_of_chain(sequence& D, sequence& T,
                                               const std::vector<std::pair<int, int>>& chain,
                                               const sequence* new_pattern);

// The New pattern's symbols (row 0 of the columns whose row 0 is drawn from
// it) stand at strictly rising positions.
bool new_symbols_in_order(const std::vector<reference_column>& columns,
                          const sequence* new_pattern);

// Between two consecutive row-0 symbols at most max_new_gap symbols of their
// pattern are left out, and in every other row, between two consecutive
// CONTENTS symbols of columns with a row-0 symbol, at most max_old_gap.
bool gaps_within_limits(const std::vector<reference_column>& columns, int max_new_gap,
                        int max_old_gap);

}  // namespace kv17::testing
