// Removal of rows of an alignment that other rows cover.
#pragma once

namespace kv17 {

class sequence;

bool check_for_redundant_rows(sequence& alignment);

}  // namespace kv17
