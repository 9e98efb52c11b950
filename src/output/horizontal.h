// Drawing an alignment row by row, with bars between matched symbols.
#pragma once

namespace kv17 {

class sequence;

constexpr int max_alignment_length = 100;

void allocate_drawing_buffers();
void write_alignment_horizontal(sequence& alignment, int section_chars_length);
void free_drawing_buffers();

}  // namespace kv17
