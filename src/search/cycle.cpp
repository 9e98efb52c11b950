#include "search/cycle.h"
// Provisional.
namespace kv17 {
bool run_cycle() { return false; }
bool make_alignments() { return false; }
bool max_unsupported_cycles_reached() { return true; }
}  // namespace kv17
