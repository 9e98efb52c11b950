#include "output/corpus_details.h"
// Provisional.
namespace kv17 {
void write_symbol_details(sequence&) {}
void write_patterns_with_details(group&) {}
void write_corpus_details() {}
}  // namespace kv17
