#include "costs/scoring.h"
// Provisional.
namespace kv17 {
void score_alignment(sequence&) {}
const char* category_name(int) { return "NULL_VALUE"; }
void write_score_line(const char*, sequence&) {}
}  // namespace kv17
