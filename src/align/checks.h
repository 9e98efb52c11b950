// Read-only tests on alignments.
#pragma once

namespace kv17 {

class sequence;

bool all_new_symbols_matched(sequence& alignment);
void find_degree_of_matching(sequence& alignment, sequence& new_pattern);
bool alignment_matches(sequence& al1, sequence* al2);
sequence* find_matching_alignment(sequence& alignment);

}  // namespace kv17
