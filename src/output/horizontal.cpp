#include "output/horizontal.h"
// Provisional.
namespace kv17 {
void allocate_drawing_buffers() {}
void write_alignment_horizontal(sequence&, int) {}
void free_drawing_buffers() {}
}  // namespace kv17
