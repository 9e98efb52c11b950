#include "output/horizontal.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ground/failure.h"
#include "ground/report.h"
#include "ground/run_context.h"
#include "ground/run_state.h"
#include "ground/settings.h"
#include "model/element.h"
#include "model/sequence.h"
#include "model/symbol.h"
#include "output/abbreviations.h"
#include "output/output_state.h"

namespace kv17 {

namespace {

constexpr int kSpare = 2;
// A truncation mark: "..." from the position where the drawing stops.
constexpr int kTruncationMark = 3;

drawing_buffers& drawing() {
  return output().drawing;
}

// Blanks a whole drawing line.
void blank_chars_line(int line) {
  std::memset(&drawing().chars[static_cast<size_t>(line) * drawing().line_length], ' ',
              drawing().chars_dirty[line]);
  drawing().chars_dirty[line] = 0;
}

void blank_mask_line(int line) {
  std::memset(&drawing().mask[static_cast<size_t>(line) * drawing().width], ' ',
              drawing().mask_dirty[line]);
  drawing().mask_dirty[line] = 0;
}

// Writes c into a drawing line; nothing lands outside the line.
void put_char(int line, int pos, char c) {
  if (pos < 0 || pos >= drawing().line_length) return;
  drawing().chars[static_cast<size_t>(line) * drawing().line_length + pos] = c;
  drawing().chars_dirty[line] = std::max(drawing().chars_dirty[line], pos + 1);
}

void put_text(int line, int pos, const std::string& text) {
  for (size_t i = 0; i < text.size(); ++i) put_char(line, pos + static_cast<int>(i), text[i]);
}

// A character of a drawing line; positions outside the line read as blanks.
char char_at(int line, int pos) {
  if (pos < 0 || pos >= drawing().line_length) return ' ';
  return drawing().chars[static_cast<size_t>(line) * drawing().line_length + pos];
}

bool mask_is_x(int row, int pos) {
  if (pos < 0 || pos >= drawing().width) return false;
  return drawing().mask[static_cast<size_t>(row) * drawing().width + pos] == 'x';
}

void set_mask(int row, int pos) {
  if (pos < 0 || pos >= drawing().width) return;
  drawing().mask[static_cast<size_t>(row) * drawing().width + pos] = 'x';
  drawing().mask_dirty[row] = std::max(drawing().mask_dirty[row], pos + 1);
}

// What row k of a column shows. A sequence of one row (a pattern) is drawn
// with each of its symbols as a column of that one row.
symbol* row_symbol(symbol* column, int k) {
  if (!column->has_rows() && k == 0) return column;
  return column->get_row_symbol(k);
}

sequence* row_pattern(symbol* column, int k, sequence& drawn) {
  if (!column->has_rows() && k == 0) return &drawn;
  return column->get_al_el(k).original_pattern;
}

// The text drawn for a symbol: its abbreviation when abbreviations are used.
const std::string& drawn_text(symbol* s) {
  return settings().USE_ABBREVIATIONS ? abbreviation_of(s->text) : s->text;
}

void append_row_0(symbol* s, sequence* pattern) {
  checked_increment(drawing().row_0_count, kRow0Limit,
                    "row_0_array[] is too small in sequence::write_alignment_horizontal()");
  drawing().row_0_array[drawing().row_0_count - 1] = {s, pattern};
}

void append_pattern_to_row_0(sequence* pattern) {
  el_pos* walk = nullptr;
  for (element* e = pattern->next_from(walk); e; e = pattern->next_from(walk))
    append_row_0(e->as_symbol(), pattern);
}

// The outcome of drawing the pending symbols of a row.
struct pending_result {
  int position;
  bool overflow;
};

// Finds the first place from p where text of len characters and the blank
// after it stand clear of the columns that the row's mask reserves.
int clear_place(int row, int p, int len) {
  for (;;) {
    int found = -1;
    for (int i = p + len; i >= p; --i) {
      if (mask_is_x(row, i)) {
        found = i;
        break;
      }
    }
    if (found < 0) return p;
    p = found + 1;
  }
}

// Draws the symbols of row k that come before target (all the rest when
// target is none), each in the first place clear of the mask.
pending_result draw_pending(int k, symbol* target) {
  row_cursor& rc = drawing().row_cursor_array[k];
  const int W = drawing().width;
  int p = rc.next_position;
  if (k == 0) {
    int i = drawing().row_0_next;
    for (;; ++i) {
      if (i >= drawing().row_0_count) {
        rc.finished = true;
        break;
      }
      symbol* s = drawing().row_0_array[i].sym;
      if (s == target) {
        ++i;
        break;
      }
      const std::string& text = drawn_text(s);
      int len = static_cast<int>(text.size());
      p = clear_place(0, p, len);
      if (p + len + 1 >= W) return {p, true};
      put_text(0, p, text);
      p += len + 1;
    }
    drawing().row_0_next = i;
    return {p, false};
  }
  el_pos* c = rc.cursor;
  for (;;) {
    el_pos* n = c ? c->next : (rc.pattern ? rc.pattern->children : nullptr);
    if (!n) {
      rc.finished = true;
      break;
    }
    symbol* s = n->child->as_symbol();
    if (s == target) {
      c = n;
      break;
    }
    const std::string& text = drawn_text(s);
    int len = static_cast<int>(text.size());
    p = clear_place(k, p, len);
    if (p + len + 1 >= W) return {p, true};
    put_text(2 * k, p, text);
    p += len + 1;
    c = n;
  }
  rc.cursor = c;
  return {p, false};
}

// Marks every unfinished row with "..." at p; returns the last position of
// the drawing.
int truncate_at(int rows, int p) {
  for (int k = 0; k < rows; ++k) {
    if (!drawing().row_cursor_array[k].finished) put_text(2 * k, p, "...");
  }
  return p + 2;
}

// Lays the alignment out in the drawing lines; returns the last position of
// the drawing.
int lay_out(sequence& alignment, int rows) {
  const int W = drawing().width;
  int pos = 0;
  el_pos* walk = nullptr;
  for (element* e = alignment.next_from(walk); e; e = alignment.next_from(walk)) {
    symbol* column = e->as_symbol();
    int lowest = -1;
    for (int k = rows - 1; k >= 0; --k) {
      if (row_symbol(column, k)) {
        lowest = k;
        break;
      }
    }
    if (lowest < 0) fatal_error("Anomaly in value of s_row_lowest_symbol");
    const std::string& text = drawn_text(column);
    const int len = static_cast<int>(text.size());

    int start = pos;
    bool overflow = false;
    for (int k = 0; k < rows; ++k) {
      symbol* s = row_symbol(column, k);
      if (!s) continue;
      pending_result r = draw_pending(k, s);
      start = std::max(start, r.position);
      overflow = overflow || r.overflow;
    }
    if (overflow || start + len + 1 >= W) return truncate_at(rows, start);

    for (int k = 0; k < rows; ++k) {
      if (row_symbol(column, k)) continue;
      for (int i = start; i <= start + len; ++i) set_mask(k, i);
    }
    const int bar = start + std::max(len - 1, 0) / 2;
    bool above = false;
    for (int k = 0; k <= lowest; ++k) {
      symbol* s = row_symbol(column, k);
      row_cursor& rc = drawing().row_cursor_array[k];
      if (s) {
        if (k == 0) {
          rc.finished = drawing().row_0_next >= drawing().row_0_count;
        } else if (rc.cursor && rc.cursor->child == s) {
          rc.finished = rc.cursor->next == nullptr;
        } else {
          el_pos* at = rc.pattern ? rc.pattern->get_el_pos_by_child(s) : nullptr;
          rc.finished = at && at->next == nullptr;
        }
        put_text(2 * k, start, text);
        if (k < lowest) put_char(2 * k + 1, bar, '|');
        rc.next_position = start + len + 1;
        above = true;
      } else if (above) {
        put_char(2 * k, bar, '|');
        put_char(2 * k + 1, bar, '|');
      }
    }
    pos = start + len + 1;
  }

  bool overflow = false;
  for (int k = 0; k < rows; ++k) {
    pending_result r = draw_pending(k, nullptr);
    pos = std::max(pos, r.position);
    overflow = overflow || r.overflow;
  }
  if (overflow) return truncate_at(rows, pos);
  return pos - 2;
}

// True when position pos is blank in every drawing line of the alignment.
bool blank_column(int lines, int pos) {
  for (int line = 0; line < lines; ++line) {
    if (char_at(line, pos) != ' ') return false;
  }
  return true;
}

// Prints the drawing lines 0 .. last in sections of section_chars_length.
void print_sections(int rows, int last, int section_chars_length) {
  if (rows > 20) fatal_error("Too many rows in alignment");
  const bool two_digits = rows > 10;
  const int label_width = two_digits ? 2 : 1;
  // Worked out in 64 bits: the most negative section length must not wrap
  // round to a wide section.
  const long long width = static_cast<long long>(section_chars_length) - 2 * (label_width + 1);
  if (width < 10) fatal_error("write_section_chars_length is too short");
  const int S = static_cast<int>(width);
  const int lines = 2 * rows - 1;
  std::string& text = drawing().section_line;
  int first = 0;
  for (;;) {
    int end;
    if (static_cast<long long>(first) + S - 1 > last + 1) {
      end = last;
    } else {
      int cut = first + S - 1;
      while (cut > first && !blank_column(lines, cut)) --cut;
      if (cut <= first) fatal_error("Anomaly in last_section_column");
      end = cut - 1;
    }
    for (int line = 0; line < lines; ++line) {
      text.clear();
      for (int i = first; i <= end; ++i) text.push_back(char_at(line, i));
      int n = line / 2;
      if (line % 2 == 0) {
        if (two_digits) {
          report_printf("%2d ", n);
        } else {
          report_printf("%1d ", n);
        }
        report_puts(text);
        if (two_digits) {
          report_printf(" %2d\n", n);
        } else {
          report_printf(" %d\n", n);
        }
      } else {
        report_puts(two_digits ? "   " : "  ");
        report_puts(text);
        report_puts("\n");
      }
    }
    first = end + 2;
    if (first > last) break;
    report_puts("\n\n");
  }
  report_puts("\n");
  report_flush();
}

}  // namespace

void allocate_drawing_buffers() {
  if (drawing().allocated) return;
  int w = std::clamp(settings().WRITE_AL_CHARS_LENGTH, 0, kMaxWriteAlCharsLength);
  drawing().width = w;
  // Every truncation stops before W, so the two spare characters complete
  // its mark; with W of 0 the drawing stops at 0 and the whole mark needs room.
  drawing().line_length = std::max(w + kSpare, kTruncationMark);
  // The contents start unknown: the first blanking of a line covers all of it.
  drawing().chars.reset(new char[static_cast<size_t>(kDrawingLines) * drawing().line_length]);
  drawing().mask.reset(new char[static_cast<size_t>(kMaskLines) * std::max(w, 1)]);
  for (int& d : drawing().chars_dirty) d = drawing().line_length;
  for (int& d : drawing().mask_dirty) d = w;
  drawing().row_0_count = 0;
  drawing().row_0_next = 0;
  drawing().allocated = true;
}

void free_drawing_buffers() {
  drawing().chars.reset();
  drawing().mask.reset();
  drawing().allocated = false;
  drawing().width = 0;
  drawing().line_length = 0;
  drawing().row_0_count = 0;
  drawing().row_0_next = 0;
  for (row_cursor& rc : drawing().row_cursor_array) rc = row_cursor();
  std::string().swap(drawing().section_line);
}

void write_alignment_horizontal(sequence& alignment, int section_chars_length) {
  if (!drawing().allocated) allocate_drawing_buffers();
  const int rows = alignment.sequence_depth;
  if (2 * rows - 1 > kDrawingLines) fatal_error("write_al_chars[][] has too few rows.");
  if (alignment.count >= max_alignment_length)
    fatal_error("max_alignment_length has been exceeded");

  // The symbols of row 0: those of every row-0 pattern of the alignment,
  // then those of the earlier New patterns that it does not contain.
  drawing().row_0_count = 0;
  drawing().row_0_next = 0;
  // At most one pattern per column, and there are fewer columns than
  // max_alignment_length.
  sequence* appended[max_alignment_length];
  int appended_count = 0;
  sequence* last_appended = nullptr;
  el_pos* walk = nullptr;
  for (element* e = alignment.next_from(walk); e; e = alignment.next_from(walk)) {
    symbol* column = e->as_symbol();
    sequence* p = row_pattern(column, 0, alignment);
    if (!p || p == last_appended) continue;
    if (!row_symbol(column, 0)) fatal_error("NIL symbol in sequence::write_alignment_horizontal()");
    append_pattern_to_row_0(p);
    appended[appended_count++] = p;
    last_appended = p;
  }
  if (run().New) {
    el_pos* nw = nullptr;
    for (element* e = run().New->next_from(nw); e; e = run().New->next_from(nw)) {
      sequence* q = static_cast<sequence*>(e->as_compound());
      if (q && std::find(appended, appended + appended_count, q) == appended + appended_count)
        append_pattern_to_row_0(q);
      if (q == run().current_new_pattern) break;
    }
  }

  if (!alignment.has_children()) fatal_error("Anomaly in write_alignment");
  symbol* first_column = alignment.children->child->as_symbol();
  for (int k = 0; k < rows; ++k) {
    row_cursor& rc = drawing().row_cursor_array[k];
    rc.pattern = row_pattern(first_column, k, alignment);
    rc.cursor = nullptr;
    rc.next_position = 0;
    rc.finished = false;
    blank_chars_line(2 * k);
    blank_chars_line(2 * k + 1);
    blank_mask_line(k);
  }

  int last = lay_out(alignment, rows);
  print_sections(rows, last, section_chars_length);
}

}  // namespace kv17
