#include "align/matching.h"
// Provisional.
namespace kv17 {
void delete_hit_chain(hit_record*) {}
bool find_hit_sequences() { return false; }
void match_driving_pattern(sequence&) {}
void compare_patterns(sequence&, sequence&) {}
void match_symbols(sequence&, sequence&) {}
void compare_patterns_with_brackets(sequence&, sequence&) {}
void compare_patterns_with_xml_brackets(sequence&, sequence&) {}
bool symbols_match(sequence&, symbol&, sequence&, symbol&) { return false; }
bool share_row_symbol(symbol&, int, symbol&, int) { return false; }
void release_hit_sequences() {}
}  // namespace kv17
