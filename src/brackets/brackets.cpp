#include "brackets/brackets.h"
// Provisional.
namespace kv17 {
bool check_brackets(sequence&) { return true; }
void check_group_brackets(group&) {}
bool check_xml_brackets(sequence&) { return true; }
bool check_corpus_xml_brackets() { return true; }
}  // namespace kv17
