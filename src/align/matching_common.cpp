#include "align/matching_common.h"

#include <vector>

#include "ground/failure.h"

namespace kv17 {

namespace {

const char* const kDpOverflow =
    "Overflow of dp_array[] in \t\t\t\tcompare_patterns_with_xml_brackets()";
const char* const kTpOverflow =
    "Overflow of tp_array[] in \t\t\t\tcompare_patterns_with_xml_brackets()";

// Stores the symbols of pattern by position.
void fill_positions(sequence& pattern, std::vector<symbol*>& table, int& count,
                    const char* message) {
  if (table.size() < static_cast<size_t>(kPositionTableSize))
    table.assign(kPositionTableSize, nullptr);
  count = 0;
  el_pos* walk = nullptr;
  while (element* e = pattern.next_from(walk)) {
    table[count] = e->as_symbol();
    count += 1;
    if (count >= kPositionTableSize) fatal_error(message);
  }
}

}  // namespace

void fill_pair(sequence& driving, sequence& target) {
  matching_state& matching = kv17::matching();
  fill_positions(driving, matching.dp_array, matching.dp_count, kDpOverflow);
  fill_positions(target, matching.tp_array, matching.tp_count, kTpOverflow);
}

void reset_matching_state() {
  matching() = matching_state();
}

}  // namespace kv17
