// Detailed listings of patterns and their symbols.
#pragma once

namespace kv17 {

class group;
class sequence;

// Writes each symbol of pattern with its position, bit cost, type, status and
// bracket partner, two to a line. Reads the settings for the bracket types.
void write_symbol_details(sequence& pattern);

// Writes every pattern of g: its identifier, its coding cost (for Old), the
// pattern without and then with frequencies, and its symbol details.
void write_patterns_with_details(group& g);

// Writes New and Old with details, each followed by the sizes counted before
// the corpus was listed (run.new_symbols_in_corpus and the others).
void write_corpus_details();

}  // namespace kv17
