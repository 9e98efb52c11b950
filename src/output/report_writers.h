// Shared writers of alignments with their scores, identifiers and structure.
#pragma once

namespace kv17 {

class hit_node;
class sequence;
class symbol;
struct row_entry;

// Draws the alignment horizontally when ALIGNMENT_FORMAT is 'H', else
// vertically.
void draw_alignment(sequence& alignment, int section_chars_length);

void write_scored_alignment(sequence& alignment, const char* heading, int section_chars_length,
                            bool with_details);
void write_alignment_ids();
void write_alignment_structure(sequence& alignment, hit_node* node);
void write_column_details(symbol& column);
void write_row_entry(row_entry& entry);

}  // namespace kv17
