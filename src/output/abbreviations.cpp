#include "output/abbreviations.h"
// Provisional.
namespace kv17 {
void make_letter_abbreviations() {}
void write_key() {}
const std::string& abbreviation_of(const std::string& text) { return text; }
void reset_abbreviation_state() {}
}  // namespace kv17
