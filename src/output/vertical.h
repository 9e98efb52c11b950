// Drawing an alignment column by column, one display row per column.
#pragma once

#include <vector>

namespace kv17 {

class sequence;
class symbol;

// One entry of a display row: the symbol shown for an alignment row (or none)
// and that row's pattern.
struct display_cell {
  symbol* sym = nullptr;
  sequence* pattern = nullptr;
};

// One line of the drawing: an alignment column, or a New symbol that no
// column matches. `top` is what it shows in row 0, `below` what it shows in
// rows 1 on.
struct display_row {
  display_cell top;
  std::vector<display_cell> below;
  bool hit = false;
  int column = -1;  // the alignment column it shows (from 0), -1 for a row of its own
};

using display_list = std::vector<display_row>;

// The display rows of the drawing with their row-0 entries only (`below`
// empty: rows 1 on show what the columns hold): a row per column, and the New
// symbols no column matches put in their places between the hits so that
// row 0 reads as the whole New pattern. With checked, the limits of the drawing (99 symbols or free
// rows in one gap, a hit row without a row-0 pattern) end the run with their messages; without,
// they are passed over and nothing fails.
display_list vertical_display_rows(sequence& alignment, bool checked);

// Draws alignment with one display row per column (and per unmatched New
// symbol), its rows side by side. Ends the run when the drawing would exceed
// its fixed limits (depth, display rows, line length).
void write_alignment_vertical(sequence& alignment);

// Frees the line buffer the drawings share (start-up state).
void free_vertical_line();

}  // namespace kv17
