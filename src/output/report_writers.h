// Shared writers of alignments with their scores, identifiers and structure.
#pragma once

namespace kv17 {

class sequence;
class symbol;
struct row_entry;

// Draws the alignment horizontally when ALIGNMENT_FORMAT is 'H', else
// vertically.
void draw_alignment(sequence& alignment, int section_chars_length);

void write_scored_alignment(sequence& alignment, const char* heading, int section_chars_length,
                            bool with_details);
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
void write_column_details(symbol& column);
void write_row_entry(row_entry& entry);

}  // namespace kv17
