// Drawing an alignment column by column, one display row per column.
#pragma once

namespace kv17 {

class sequence;

// Draws alignment with one display row per column (and per unmatched New
// symbol), its rows side by side. Ends the run when the drawing would exceed
// its fixed limits (depth, display rows, line length).
void write_alignment_vertical(sequence& alignment);

// Frees the line buffer the drawings share (start-up state).
void free_vertical_line();

}  // namespace kv17
