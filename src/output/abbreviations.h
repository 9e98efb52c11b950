// Short abbreviations of symbol texts for horizontal drawings, and their key.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace kv17 {

// Gives every text of the alphabet an abbreviation that tells it apart from
// the others, reordering the alphabet shortest text first, and writes the
// key. Replaces any earlier key.
void make_letter_abbreviations();
// Writes the key (every abbreviation with its text, ordered by abbreviation)
// and the abbreviations of the symbol cores. Ends the run when the key has
// too many entries to sort.
void write_key();
// The key as write_key writes it: (abbreviation, text), by abbreviation.
std::vector<std::pair<std::string, std::string>> abbreviation_key();
// The abbreviation of text, or text itself when the key has none.
const std::string& abbreviation_of(const std::string& text);
// Forgets the key (start-up state).
void reset_abbreviation_state();

}  // namespace kv17
