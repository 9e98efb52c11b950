// Drawing an alignment row by row, with bars between matched symbols.
#pragma once

namespace kv17 {

class sequence;

// An alignment drawn horizontally has fewer columns than this.
constexpr int max_alignment_length = 100;

// Allocates the drawing lines and masks, WRITE_AL_CHARS_LENGTH characters
// wide, once for the run (a second call does nothing).
void allocate_drawing_buffers();

// Draws alignment row by row, each row under its row-0 symbols with bars
// between matched symbols (abbreviated under USE_ABBREVIATIONS), in sections
// of section_chars_length characters; a drawing wider than the buffers ends
// in a truncation mark. Allocates the buffers if need be. Ends the run when
// the alignment has more than 20 rows or max_alignment_length columns or
// more, or when a section would hold fewer than 10 characters.
void write_alignment_horizontal(sequence& alignment, int section_chars_length);

// Frees the drawing buffers (start-up state).
void free_drawing_buffers();

}  // namespace kv17
