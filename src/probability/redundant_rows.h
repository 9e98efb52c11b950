// Removal of rows of an alignment that other rows cover.
#pragma once

namespace kv17 {

class sequence;

// Finds the rows below row 0 whose symbols all stand in columns where another
// row, drawn from a pattern at least as long, has symbols too, and rebuilds
// the alignment in place without them. A covered row is removed only when a
// row that covers it stays; rows that cover only each other keep their
// lowest-numbered member, whatever the numbers of the rows they cover, so at
// least one row below row 0 remains.
// Returns true when the alignment was rebuilt; scores, category and sources
// are left as they were.
bool check_for_redundant_rows(sequence& alignment);

}  // namespace kv17
