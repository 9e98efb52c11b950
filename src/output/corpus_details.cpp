#include "output/corpus_details.h"

#include <charconv>
#include <cstring>

#include "ground/fixed_decimals.h"
#include "ground/report.h"
#include "ground/run_context.h"
#include "ground/run_state.h"
#include "ground/settings.h"
#include "model/element.h"
#include "model/sequence.h"
#include "model/symbol.h"

namespace kv17 {

namespace {

// Bracket types are named only in the notation the run recognises.
const char* type_name(int type) {
  if (type == CODE_SYMBOL) return "CODE_SYMBOL";
  if (settings().RECOGNISE_BRACKETS) {
    if (type == LB) return "LB";
    if (type == RB) return "RB";
  } else if (settings().RECOGNISE_XML_BRACKETS) {
    if (type == LXB) return "LXB";
    if (type == RXB) return "RXB";
  }
  return "DATA_SYMBOL";
}

// Any status but ID and CONTENTS, the unset -1 included, is written as BM.
const char* status_name(int status) {
  if (status == ID) return "ID";
  if (status == CONTENTS) return "CONTENTS";
  return "BM";
}

void write_group_details(group* g, const char* heading, const char* symbols_label,
                         const char* patterns_label, int symbols, int patterns) {
  report_puts(heading);
  if (g && g->has_children()) {
    write_patterns_with_details(*g);
  } else {
    report_puts("NONE\n\n");
  }
  // The sizes are the caller's figures, not counted here, and are written even after NONE.
  report_printf("%s%d%s", symbols_label, symbols, "\n");
  report_printf("%s%d%s", patterns_label, patterns, "\n\n");
}

// "%s (%d, %1.2f, %s, %s, %d" for s at position and then tail, put together
// here, as a pattern's details come symbol by symbol.
void write_symbol_detail(const symbol& s, int position, const char* tail) {
  char line[160];
  char* const end = line + 96;  // the texts after a number stay inside line
  char* p = line;
  // There is no check for room here, so a longer name or tail must be weighed against the size of
  // line.
  auto put = [&p](const char* text, size_t length) {
    memcpy(p, text, length);
    p += length;
  };
  report_puts(s.text);
  put(" (", 2);
  p = std::to_chars(p, end, position).ptr;
  put(", ", 2);
  if (char* after = fixed_decimals(p, s.bit_cost, 2)) {
    p = after;
  } else {
    // The collected text has to go out before report_printf writes the cost, or the cost would
    // come ahead of the position. Restarting p keeps that text from being written twice.
    report_write(line, static_cast<size_t>(p - line));
    p = line;
    report_printf("%1.2f", s.bit_cost);
  }
  put(", ", 2);
  const char* type = type_name(s.type);
  put(type, strlen(type));
  put(", ", 2);
  const char* status = status_name(s.status);
  put(status, strlen(status));
  put(", ", 2);
  p = std::to_chars(p, end, s.bracket_partner).ptr;
  // For example, text A at position 0 with cost 2.5 and no partner gives "A (0, 2.50, DATA_SYMBOL,
  // CONTENTS, -1" before the tail.
  put(tail, strlen(tail));
  report_write(line, static_cast<size_t>(p - line));
}

}  // namespace

// Each symbol as text (position, bit cost, type, status, bracket partner),
// two to a line.
void write_symbol_details(sequence& pattern) {
  int n = 0;
  el_pos* walk = nullptr;
  while (element* e = pattern.next_from(walk)) {
    symbol* s = e->as_symbol();
    if (!s) continue;
    // n counts symbols already written, so five symbols break before the third and the fifth.
    if (n > 0 && n % 2 == 0) report_puts("\n");
    write_symbol_detail(*s, walk->int_pos, walk->next ? "), " : ").\n\n");
    ++n;
  }
}

void write_patterns_with_details(group& g) {
  el_pos* walk = nullptr;
  while (element* e = g.next_from(walk)) {
    sequence* pattern = static_cast<sequence*>(e->as_compound());
    if (!pattern) continue;
    pattern->write_id();
    if (&g == run().Old) {
      report_printf("%s%1.2f%s", " Coding cost: ", pattern->EC, ", ");
    } else if (&g == run().New) {
      report_puts(" No coding cost ");
    }
    write_symbols_line(*pattern, kWritePlain);
    write_symbols_line(*pattern, kWriteFrequencies);
    write_symbol_details(*pattern);
  }
}

void write_corpus_details() {
  write_group_details(run().New, "NEW PATTERNS WITH DETAILS:\n\n", "Size of New (symbols): ",
                      "Size of New (patterns): ", run().new_symbols_in_corpus,
                      run().new_patterns_in_corpus);
  write_group_details(run().Old, "OLD PATTERNS WITH DETAILS:\n\n", "Size of Old (symbols): ",
                      "Size of Old (patterns): ", run().old_symbols_in_corpus,
                      run().old_patterns_in_corpus);
  report_flush();
}

}  // namespace kv17
