// Shared writers of alignments with their scores, identifiers and structure.
#pragma once

namespace kv17 {

class sequence;
class symbol;
struct row_entry;

// Draws the alignment horizontally when ALIGNMENT_FORMAT is 'H', else
// vertically.
void draw_alignment(sequence& alignment, int section_chars_length);

// Writes heading with the cycle label (when heading is given), the score line
// of the alignment with its sources, its drawing (for two rows or more) and,
// with_details, the alignment as a flat pattern with its symbol details.
void write_scored_alignment(sequence& alignment, const char* heading, int section_chars_length,
                            bool with_details);
// (output_state::scored_alignment_observer is shown every alignment the
// report prints with its scores.)
// Writes the identifiers of run.current_alignments_from_parsing, ten to a
// line (nothing when the list does not exist).
void write_alignment_ids();
// The node an alignment was formed from: its driving and target patterns (either
// may be none) and its identifier (0 when there is no node, as for a composite).
struct alignment_origin {
  sequence* driving_pattern = nullptr;
  sequence* target_pattern = nullptr;
  int hit_node_id = 0;
};
// Writes the structure of alignment (its origin, scores and every column) and
// then draws it.
void write_alignment_structure(sequence& alignment, const alignment_origin& origin);
// Writes a column's depth, hit node and hit mark, then each row entry.
void write_column_details(symbol& column);
// Writes the entry's symbol, its links to the rows above and below, its
// pattern and the symbol's position there.
void write_row_entry(row_entry& entry);

}  // namespace kv17
