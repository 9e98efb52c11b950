#include "probability/redundant_rows.h"
// Provisional.
namespace kv17 {
bool check_for_redundant_rows(sequence&) { return false; }
}  // namespace kv17
