#include "output/report_writers.h"

#include "costs/scoring.h"
#include "ground/report.h"
#include "ground/run_context.h"
#include "ground/run_state.h"
#include "ground/settings.h"
#include "model/element.h"
#include "model/sequence.h"
#include "model/symbol.h"
#include "output/corpus_details.h"
#include "output/horizontal.h"
#include "output/vertical.h"
#include "output/output_state.h"

namespace kv17 {

namespace {

// " : ID<n>" for a source alignment, or " : NIL" when it has none.
void write_source(sequence* source) {
  if (source) {
    report_id(" : ID", id_kind::sequence, source->identifier);
  } else {
    report_puts(" : NIL");
  }
}

}  // namespace


void draw_alignment(sequence& alignment, int section_chars_length) {
  if (settings().ALIGNMENT_FORMAT == 'H') {
    write_alignment_horizontal(alignment, section_chars_length);
  } else {
    write_alignment_vertical(alignment);
  }
}

void write_scored_alignment(sequence& alignment, const char* heading, int section_chars_length,
                            bool with_details) {
  if (auto* observer = output().scored_alignment_observer) observer(alignment);
  if (heading) {
    report_printf("%s%s", heading, " (");
    write_cycle_label();
    report_puts(")\n\n");
  }
  alignment.write_id();
  write_source(alignment.driving_source);
  write_source(alignment.target_source);
  report_write(", NSC = ", 8);
  report_fixed(alignment.NSC, 2);
  report_write(", EC = ", 7);
  report_fixed(alignment.EC, 2);
  report_write(", CR = ", 7);
  report_fixed(alignment.CR, 2);
  report_write(", CD = ", 7);
  report_fixed(alignment.CD, 2);
  report_printf("%s%1.12g", ",\nAbsolute P = ", alignment.absolute_p);
  report_puts(category_name(alignment.category));
  report_puts("\n\n");
  if (alignment.sequence_depth > 1) draw_alignment(alignment, section_chars_length);
  if (with_details) {
    if (alignment.sequence_depth > 1) {
      report_puts("Sequence ");
      alignment.write_id();
      report_puts(" as flat pattern:\n\n");
    }
    write_symbols_line(alignment, kWritePlain);
    write_symbol_details(alignment);
  }
}

void write_alignment_ids() {
  group* list = run().current_alignments_from_parsing;
  if (!list) return;
  el_pos* walk = nullptr;
  int written = 0;
  for (element* e = list->next_from(walk); e; e = list->next_from(walk)) {
    compound* c = e->as_compound();
    // Its members are alignments.
    report_id("ID", id_kind::sequence, c ? c->identifier : 0);
    ++written;
    if (!walk->next) {
      report_puts("\n\n");
    } else if (written == 10) {
      report_puts("\n");
    } else {
      report_puts(", ");
    }
  }
}

void write_alignment_structure(sequence& alignment, const alignment_origin& origin) {
  report_puts("Alignment ");
  alignment.write_id();
  report_puts(" : ");
  if (origin.hit_node_id != 0) {
    write_id_or_nil(origin.driving_pattern);
    report_puts(" : ");
    write_id_or_nil(origin.target_pattern);
    report_puts(" : ");
    report_id("#", id_kind::hit_node, origin.hit_node_id);
  } else {
    report_puts("NIL hit_node");
  }
  report_printf("%s%1.2f%s%1.2f%s%1.2f%s%d%s%d%s", ", NSC = ", alignment.NSC,
                ", EC = ", alignment.EC, ", CR = ", alignment.CR,
                ",\nsequence_depth = ", alignment.sequence_depth,
                ", number of columns = ", alignment.count, "\n\n");
  el_pos* walk = nullptr;
  int column_number = 0;
  for (element* e = alignment.next_from(walk); e; e = alignment.next_from(walk)) {
    report_printf("%s%d%s", "Column ", column_number++, ":\n");
    if (symbol* column = e->as_symbol()) write_column_details(*column);
  }
  report_flush();
  report_puts("Alignment ");
  alignment.write_id();
  report_puts("\n\n");
  draw_alignment(alignment, settings().WRITE_SECTION_CHARS_LENGTH);
  report_puts("End of alignment ");
  alignment.write_id();
  report_puts("\n\n");
  report_flush();
}

void write_column_details(symbol& column) {
  report_printf("%s%d%s", "sequence_depth = ", column.sequence_depth, ", hit node ID = ");
  if (column.hit_node_id == 0) {
    report_puts("NIL");
  } else if (column.hit_node_id == -1) {
    report_puts("NULL_VALUE");
  } else {
    report_id(id_kind::hit_node, column.hit_node_id);
  }
  report_printf("%s%s%s", ", is_a_hit = ", column.is_a_hit ? "true" : "false", "\n");
  for (int row = 0; row < column.sequence_depth; ++row) write_row_entry(column.get_al_el(row));
  report_puts("\n");
}

void write_row_entry(row_entry& entry) {
  if (entry.sym) {
    report_printf("%s%s", "Symbol ", entry.sym->text.c_str());
  } else {
    report_puts("No symbol");
  }
  // The links are printed raw; -1 means that no row on that side shares the column's symbol.
  report_printf("%s%d%s%d%s", ", same_column_above ", entry.same_column_above,
                ", same_column_below ", entry.same_column_below, ", original_pattern ");
  write_id_or_nil(entry.original_pattern);
  // The position is looked up by symbol within the pattern, so it needs both; an entry lacking
  // either shows NULL.
  if (entry.sym && entry.original_pattern) {
    report_printf("%s%d%s", ",\norig_patt_int_pos ",
                  entry.original_pattern->get_int_pos_by_child(entry.sym), "\n");
  } else {
    report_printf("%s%s%s", ",\norig_patt_int_pos ", "NULL", "\n");
  }
}

}  // namespace kv17
