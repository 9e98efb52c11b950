// Detailed listings of patterns and their symbols.
#pragma once

namespace kv17 {

class group;
class sequence;

void write_symbol_details(sequence& pattern);
void write_patterns_with_details(group& g);
void write_corpus_details();

}  // namespace kv17
