// Drawing an alignment column by column, one display row per column.
#pragma once

namespace kv17 {

class sequence;

void write_alignment_vertical(sequence& alignment);

}  // namespace kv17
