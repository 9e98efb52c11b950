// Short abbreviations of symbol texts for horizontal drawings, and their key.
#pragma once

#include <string>

namespace kv17 {

void make_letter_abbreviations();
void write_key();
// The abbreviation of text, or text itself when the key has none.
const std::string& abbreviation_of(const std::string& text);
void reset_abbreviation_state();

}  // namespace kv17
