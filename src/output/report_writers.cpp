#include "output/report_writers.h"
// Provisional.
namespace kv17 {
void draw_alignment(sequence&, int) {}
void write_scored_alignment(sequence&, const char*, int, bool) {}
void write_alignment_ids() {}
void write_alignment_structure(sequence&, hit_node*) {}
void write_column_details(symbol&) {}
void write_row_entry(row_entry&) {}
}  // namespace kv17
