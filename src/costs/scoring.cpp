#include "costs/scoring.h"

#include <cmath>

#include "ground/report.h"
#include "model/sequence.h"
#include "model/symbol.h"

namespace kv17 {

// A matched column pays for its New symbol; an unmatched column costs its
// type's bits only when the first symbol below row 0 identifies its pattern.
void score_alignment(sequence& alignment) {
  double new_bits = 0.0;
  double code_bits = 0.0;
  // (The children of an alignment are its columns.)
  for (el_pos* p = alignment.children; p; p = p->next) {
    symbol* column = static_cast<symbol*>(p->child);
    if (column->is_a_hit) {
      symbol* new_symbol = column->get_row_symbol(0);
      if (new_symbol) new_bits += new_symbol->bit_cost;
      continue;
    }
    for (int row = 1; row < column->sequence_depth; ++row) {
      symbol* s = column->get_row_symbol(row);
      if (!s) continue;
      if (s->status == ID) code_bits += column->bit_cost;
      break;
    }
  }
  alignment.NSC = new_bits;
  alignment.set_cost(code_bits);
  alignment.CD = new_bits - code_bits;
  alignment.CR = new_bits / code_bits;
  alignment.absolute_p = 1.0 / std::pow(2.0, code_bits);
}

const char* category_name(int category) {
  switch (category) {
    case FULL_A:
      return ", FULL_A";
    case FULL_B:
      return ", FULL_B";
    case FULL_C:
      return ", FULL_C";
    case PARTIAL:
      return ", PARTIAL";
    default:
      return "NULL_VALUE";
  }
}

void write_score_line(const char* first_label, sequence& alignment) {
  report_puts(first_label);
  report_printf("%1.2f, EC = %1.2f, CR = %1.2f, CD = %1.2f,\nAbsolute P = %1.12g", alignment.NSC,
                alignment.EC, alignment.CR, alignment.CD, alignment.absolute_p);
  report_puts(category_name(alignment.category));
  report_puts("\n\n");
}

}  // namespace kv17
