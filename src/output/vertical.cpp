#include "output/vertical.h"
// Provisional.
namespace kv17 {
void write_alignment_vertical(sequence&) {}
}  // namespace kv17
