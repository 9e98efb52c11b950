#include "output/vertical.h"

#include <algorithm>
#include <string>
#include <vector>

#include "ground/failure.h"
#include "ground/report.h"
#include "model/element.h"
#include "model/sequence.h"
#include "model/symbol.h"
#include "output/output_state.h"

namespace kv17 {

namespace {

// Largest number of entries in the lists of one gap, of rows of an
// alignment, of display rows and of characters in a line.
constexpr int kGapListLimit = 100;
constexpr int kMaxDepth = 100;
constexpr int kMaxDisplayRows = 500;
constexpr int kMaxLineLength = 500;

void refuse(const char* message) {
  if (output().enforce_limits) fatal_error(message);
}

bool is_free(const display_row& row) {
  return !row.hit && !row.top.sym;
}

// What row j of a display row shows.
const display_cell& cell_of(const display_row& row, int j) {
  return j == 0 ? row.top : row.below[j - 1];
}

// A symbol waiting for a row-0 place, with the pattern it belongs to.
struct pending_symbol {
  symbol* sym;
  sequence* pattern;
};

// Adds the symbols of pattern from the one after cursor on, up to but not
// including stop (to the end when stop is none), to the list.
void collect_after(sequence* pattern, el_pos* cursor, symbol* stop,
                   std::vector<pending_symbol>& list, const char* message) {
  el_pos* p = cursor ? cursor->next : pattern->children;
  for (; p && p->child != stop; p = p->next) {
    if (static_cast<int>(list.size()) + 1 >= kGapListLimit) refuse(message);
    list.push_back({p->child->as_symbol(), pattern});
  }
}

// Puts the waiting symbols into the row-0 places of the free display rows
// from `from` to the end; the rest get display rows of their own (with
// `below` empty entries), added at the end.
void place_symbols(display_list& rows, size_t from, const std::vector<pending_symbol>& list,
                   int below, const char* message) {
  std::vector<size_t> free_rows;
  for (size_t i = from; i < rows.size(); ++i) {
    if (!is_free(rows[i])) continue;
    if (static_cast<int>(free_rows.size()) + 1 >= kGapListLimit) refuse(message);
    free_rows.push_back(i);
  }
  size_t n = 0;
  for (; n < list.size() && n < free_rows.size(); ++n) {
    rows[free_rows[n]].top = {list[n].sym, list[n].pattern};
  }
  for (; n < list.size(); ++n) {
    display_row& extra = rows.emplace_back();
    extra.top = {list[n].sym, list[n].pattern};
    extra.below.resize(below);
  }
}

// Joins the texts of a hit display row with dashes, keeping one blank on each
// side of them.
void draw_dashes(std::string& line, int length) {
  int i = 0;
  while (i + 1 < length) {
    if (line[i] == ' ' || line[i + 1] != ' ') {
      ++i;
      continue;
    }
    int e = i;
    int q = e + 2;
    while (q < length - 1 && !(line[q] == ' ' && line[q + 1] != ' ')) ++q;
    if (q >= length - 1) return;
    for (int k = e + 2; k < q; ++k) line[k] = '-';
    i = q;
  }
}

// One display row per column of the alignment (a pattern's symbols are each
// a column of their own), with the entries of its first `rows_taken` rows.
display_list display_rows_of_columns(sequence& alignment, int rows_taken) {
  display_list rows;
  rows.reserve(std::max(alignment.count, 0));  // the number of children, a hint
  const int below = std::max(rows_taken - 1, 0);
  el_pos* walk = nullptr;
  for (element* e = alignment.next_from(walk); e; e = alignment.next_from(walk)) {
    symbol* column = e->as_symbol();
    display_row row;
    row.below.resize(below);
    for (int j = 0; j < rows_taken; ++j) {
      display_cell& cell = j == 0 ? row.top : row.below[j - 1];
      if (!column->has_rows() && j == 0) {
        cell = {column, &alignment};
        continue;
      }
      row_entry& entry = column->get_al_el(j);
      cell = {entry.sym, entry.original_pattern};
    }
    row.hit = column->is_a_hit;
    row.column = static_cast<int>(rows.size());
    rows.push_back(std::move(row));
  }
  return rows;
}

// Gives the New symbols that no column matches row-0 places between the hits,
// so that row 0 reads as the whole New pattern (rows of their own get
// `below` empty entries): the display rows, from those of the columns.
display_list place_unmatched_new_symbols(display_list columns, int below) {
  display_list rows;
  rows.reserve(columns.size() + 8);
  size_t after_last_hit = 0;  // the first display row after the last hit row
  sequence* last_pattern = nullptr;
  el_pos* cursor = nullptr;
  std::vector<pending_symbol> unmatched;
  for (display_row& row : columns) {
    if (!row.hit || !row.top.sym) {
      rows.push_back(std::move(row));
      continue;
    }
    symbol* s = row.top.sym;
    sequence* p = row.top.pattern;
    if (!p) {
      refuse("Anomalous value for row_pattern1 in \t\t\t\tsequence::write_alignment_vertical().");
      rows.push_back(std::move(row));
      continue;
    }
    unmatched.clear();
    if (p != last_pattern) {
      if (last_pattern) {
        collect_after(last_pattern, cursor, nullptr, unmatched,
                      "Too many unmatched New symbols in "
                      "\t\t\t\t\t\t\tsequence::write_alignment_vertical().");
      }
      cursor = nullptr;
    }
    // The symbols of p between the cursor and s; s is looked for from the
    // cursor on (a symbol standing before the cursor adds nothing).
    el_pos* s_pos = cursor ? cursor->next : p->children;
    while (s_pos && s_pos->child != s) s_pos = s_pos->next;
    if (s_pos) {
      collect_after(
          p, cursor, s, unmatched,
          "Too many unmatched New symbols in \t\t\t\t\tsequence::write_alignment_vertical().");
    } else {
      s_pos = p->get_el_pos_by_child(s);
    }
    cursor = s_pos;
    if (!unmatched.empty()) {
      place_symbols(rows, after_last_hit, unmatched, below,
                    "Too many display rows in \t\t\t\t\t\tsequence::write_alignment_vertical().");
    }
    rows.push_back(std::move(row));
    after_last_hit = rows.size();
    last_pattern = p;
  }

  // The tail of the last row-0 pattern.
  if (last_pattern) {
    unmatched.clear();
    collect_after(
        last_pattern, cursor, nullptr, unmatched,
        "Too many unmatched New symbols in \t\t\t\tsequence::write_alignment_vertical().");
    if (!unmatched.empty()) {
      place_symbols(rows, after_last_hit, unmatched, below,
                    "Too many display rows in \t\t\t\t\tsequence::write_alignment_vertical().");
    }
  }
  return rows;
}

// Where each alignment row starts in a line, and the length of a line: each
// row as wide as its longest text, three blanks between rows.
struct layout {
  std::vector<int> offsets;
  int line_length = 0;
};

layout measure(const display_list& rows, int depth) {
  if (depth >= kMaxDepth)
    fatal_error("sequence_depth too large in \t\t\tsequence::write_alignment_vertical().");
  std::vector<int> widths(std::max(depth, 0), 0);
  for (const display_row& row : rows) {
    for (int j = 0; j < depth; ++j) {
      if (const symbol* s = cell_of(row, j).sym)
        widths[j] = std::max(widths[j], static_cast<int>(s->text.size()));
    }
  }
  if (static_cast<int>(rows.size()) >= kMaxDisplayRows)
    fatal_error("number_of_d_rows too large in \t\t\tsequence::write_alignment_vertical().");
  layout l;
  l.offsets.assign(std::max(depth, 0), 0);
  long long length = 0;
  for (int j = 0; j < depth; ++j) {
    l.offsets[j] = static_cast<int>(length) + (j > 0 ? 3 : 0);
    length = l.offsets[j] + widths[j];
  }
  if (length >= kMaxLineLength)
    fatal_error("d_row_chars_length too large in \t\t\tsequence::write_alignment_vertical().");
  l.line_length = static_cast<int>(length);
  return l;
}

// The header: each row number at its row's offset; a number running past the
// end lengthens the line.
std::string header_line(const layout& l, int depth) {
  std::string header(l.line_length, ' ');
  for (int j = 0; j < depth; ++j) {
    std::string number = std::to_string(j);
    size_t end = l.offsets[j] + number.size();
    if (end > header.size()) header.resize(end, ' ');
    header.replace(l.offsets[j], number.size(), number);
  }
  return header;
}

// Writes the drawing: the header, the display rows (hit rows joined by
// dashes) and the header again.
void write_display_rows(const display_list& rows, const layout& l, int depth) {
  const std::string header = header_line(l, depth);
  report_puts(header);
  report_puts("\n\n");
  for (const display_row& row : rows) {
    output().line_buffer.assign(l.line_length, ' ');
    for (int j = 0; j < depth; ++j) {
      if (const symbol* s = cell_of(row, j).sym)
        output().line_buffer.replace(l.offsets[j], s->text.size(), s->text);
    }
    if (row.hit) draw_dashes(output().line_buffer, l.line_length);
    output().line_buffer.push_back('\n');
    report_puts(output().line_buffer);
  }
  report_puts("\n");
  report_puts(header);
  report_puts("\n\n");
}

}  // namespace

void free_vertical_line() {
  std::string().swap(output().line_buffer);
}

display_list vertical_display_rows(sequence& alignment, bool checked) {
  output().enforce_limits = checked;
  display_list rows = place_unmatched_new_symbols(
      display_rows_of_columns(alignment, std::min(alignment.sequence_depth, 1)), 0);
  output().enforce_limits = true;
  return rows;
}

void write_alignment_vertical(sequence& alignment) {
  const int depth = alignment.sequence_depth;
  const display_list rows = place_unmatched_new_symbols(display_rows_of_columns(alignment, depth),
                                                        std::max(depth - 1, 0));
  const layout l = measure(rows, depth);
  write_display_rows(rows, l, depth);
}

}  // namespace kv17
