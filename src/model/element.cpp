#include "model/element.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "ground/failure.h"
#include "ground/report.h"
#include "ground/run_context.h"
#include "model/model_state.h"
#include "model/symbol.h"

namespace kv17 {

void reset_identifier_counters() {
  identifiers() = identifier_counters();
}

void notation_buffer::append(const char* text, size_t n) {
  if (length + n > sizeof data) {
    report_write(data, length);
    length = 0;
    if (n > sizeof data) {
      report_write(text, n);
      return;
    }
  }
  // (Most texts are a character or two: copied without a call.)
  if (n <= 8) {
    for (size_t i = 0; i < n; ++i) data[length + i] = text[i];
  } else {
    memcpy(data + length, text, n);
  }
  length += n;
}

compound::~compound() = default;

// ---- walking ---------------------------------------------------------------

element* compound::last() {
  if (!children) return nullptr;
  cursor = tail_;
  return cursor->child;
}

element* compound::child_at(int n) {
  cursor = nullptr;
  element* e = next();
  for (int i = 0; i < n && e; ++i) e = next();
  return e;
}

// ---- changing the list -------------------------------------------------------

void compound::renumber_from(el_pos* start, int pos) {
  el_pos* last_node = nullptr;
  for (el_pos* p = start; p; p = p->next) {
    p->owner = this;
    p->int_pos = pos++;
    last_node = p;
  }
  if (last_node) tail_ = last_node;
  count = pos;
}

void compound::renumber() {
  tail_ = nullptr;
  renumber_from(children, 0);
}

void compound::precede(element* new_child, element* child2) {
  if (!new_child || !child2 || new_child == child2) fatal_error("Invalid parameter(s) for precede");
  if (!children) fatal_error("child2 not found in precede");
  el_pos* prev = nullptr;
  el_pos* p = children;
  while (p && p->child != child2) {
    prev = p;
    p = p->next;
  }
  if (!p) fatal_error("child2 not found in precede");
  el_pos* node = new el_pos;
  node->child = new_child;
  node->next = p;
  if (prev) {
    prev->next = node;
    renumber_from(node, prev->int_pos + 1);
  } else {
    children = node;
    renumber_from(node, 0);
  }
}

void compound::follow(element* child1, element* new_child) {
  if (!child1 || !new_child || child1 == new_child) fatal_error("Invalid parameter(s) for follow");
  el_pos* p = children;
  while (p && p->child != child1) p = p->next;
  if (!p) fatal_error("child1 not found in follow");
  el_pos* node = new el_pos;
  node->child = new_child;
  node->next = p->next;
  p->next = node;
  renumber_from(node, p->int_pos + 1);
}

void compound::extract_child(element* child) {
  if (!child) fatal_error("Invalid parameter to extract_child");
  el_pos* prev = nullptr;
  el_pos* p = children;
  while (p && p->child != child) {
    prev = p;
    p = p->next;
  }
  if (!p) fatal_error("Child not found in extract_child");
  el_pos* after = p->next;
  if (prev) {
    prev->next = after;
  } else {
    children = after;
  }
  delete p;
  if (!children) {
    tail_ = nullptr;
    count = 0;
  } else if (after) {
    renumber_from(after, prev ? prev->int_pos + 1 : 0);
  } else {
    tail_ = prev;
    count = prev->int_pos + 1;
  }
}

void compound::take_all_from(compound& other) {
  // Moving the children one by one from the front of other to the end of
  // this list gives the same lists as relinking other's nodes here at once.
  if (&other == this || !other.children) return;
  el_pos* moved = other.children;
  int start = count;
  if (children) {
    tail_->next = moved;
  } else {
    children = moved;
  }
  other.children = nullptr;
  other.tail_ = nullptr;
  other.count = 0;
  other.cursor = nullptr;
  renumber_from(moved, start);
}

void compound::clear() {
  el_pos* p = children;
  while (p) {
    el_pos* after = p->next;
    delete p;
    p = after;
  }
  children = nullptr;
  tail_ = nullptr;
  cursor = nullptr;
  count = 0;
}

void compound::delete_children() {
  // The lists of nested compounds are spliced in front of what is left of
  // this one before they are deleted, so any depth of nesting is deleted
  // without recursion and without allocating (their own destructors find
  // nothing left to delete).
  el_pos* node = children;
  children = nullptr;
  tail_ = nullptr;
  cursor = nullptr;
  count = 0;
  while (node) {
    el_pos* after = node->next;
    element* e = node->child;
    if (compound* c = e->as_compound(); c && c->children) {
      c->tail_->next = after;
      after = c->children;
      c->children = nullptr;
      c->tail_ = nullptr;
      c->cursor = nullptr;
      c->count = 0;
    }
    delete e;
    delete node;
    node = after;
  }
}

namespace {

// Byte order of texts, as unsigned characters; a prefix sorts first.
bool text_less(const std::string& a, const std::string& b) {
  size_t n = std::min(a.size(), b.size());
  // Most texts differ in their first characters.
  if (n > 0 && a[0] != b[0])
    return static_cast<unsigned char>(a[0]) < static_cast<unsigned char>(b[0]);
  int c = memcmp(a.data(), b.data(), n);
  if (c != 0) return c < 0;
  return a.size() < b.size();
}

}  // namespace

void compound::sort_by_name() {
  std::vector<symbol*> table;
  cursor = nullptr;
  for (element* e = next(); e; e = next()) {
    if (!e->is_symbol()) fatal_error("Invalid object in sort_by_name()");
    table.push_back(e->as_symbol());
    if (table.size() >= 1000) fatal_error("Array overflow in sort_by_name");
  }
  clear();
  // Insertion before the first greater text keeps equal texts in their old
  // order: a stable sort gives the same list.
  std::stable_sort(table.begin(), table.end(),
                   [](symbol* a, symbol* b) { return text_less(a->text, b->text); });
  for (symbol* s : table) append(s);
}

// ---- looking up ---------------------------------------------------------------

int compound::get_int_pos_by_child(element* child) const {
  if (!child) fatal_error("NIL child in get_int_pos_by_child");
  for (el_pos* p = children; p; p = p->next)
    if (p->child == child) return p->int_pos;
  fatal_error("No child found in get_int_pos_by_child");
}

el_pos* compound::get_el_pos_by_child(element* child) const {
  for (el_pos* p = children; p; p = p->next)
    if (p->child == child) return p;
  fatal_error("el1 not found in \t\t\tget_el_pos_by_child");
}

el_pos* compound::get_el_pos_by_int_pos(int pos) const {
  if (pos < -1) fatal_error("Invalid position in get_el_pos_by_int_pos");
  if (pos == -1) return nullptr;
  for (el_pos* p = children; p; p = p->next)
    if (p->int_pos == pos) return p;
  fatal_error("el1 not found in \t\t\tget_el_pos_by_int_pos");
}

bool compound::this_is_last_child(element* child) const {
  if (!child) fatal_error("NIL child in this_is_last_child");
  return get_el_pos_by_child(child)->next == nullptr;
}

element* compound::find_by_name(symbol* s) {
  cursor = nullptr;
  for (element* e = next(); e; e = next()) {
    symbol* c = e->as_symbol();
    if (c && c->text == s->text) return e;
  }
  return nullptr;
}

// ---- counting, copying, collecting -------------------------------------------

int compound::count_children() {
  int n = 0;
  cursor = nullptr;
  while (next()) ++n;
  count = n;
  return n;
}

int compound::symbol_count() {
  int n = 0;
  cursor = nullptr;
  for (element* e = next(); e; e = next()) n += e->symbol_count();
  return n;
}

double compound::total_cost() {
  double sum = 0.0;
  cursor = nullptr;
  for (element* e = next(); e; e = next()) sum += e->total_cost();
  return sum;
}

void compound::collect_symbols_into(group& target) {
  cursor = nullptr;
  for (element* e = next(); e; e = next()) e->collect_symbols_into(target);
}

void compound::copy_compound(compound& source) {
  frequency = source.frequency;
  source.cursor = nullptr;
  for (element* e = source.next(); e; e = source.next()) append(e->clone());
  renumber();
}

// ---- group -------------------------------------------------------------------

namespace {

notation_buffer& the_notation() {
  return model().notation;
}

// Opens the buffer for the outermost write and hands its text to the report
// when that write ends.
class notation_scope {
 public:
  notation_scope() {
    if (the_notation().depth++ == 0) {
      the_notation().column = report().wrap_column;
      the_notation().length = 0;
    }
  }
  ~notation_scope() {
    if (--the_notation().depth == 0) {
      report_write(the_notation().data, the_notation().length);
      the_notation().length = 0;
      report().wrap_column = the_notation().column;
    }
  }
  notation_scope(const notation_scope&) = delete;
  notation_scope& operator=(const notation_scope&) = delete;
};

void put_frequency_mark(int frequency) {
  char mark[16];
  const char* end = frequency_mark(mark, frequency);
  the_notation().put(mark, static_cast<size_t>(end - mark));
}

// write_notation while a compound is being written.
inline void put_notation(const char* text, size_t length, int frequency) {
  the_notation().put(text, length);
  if (frequency != 1) put_frequency_mark(frequency);
}

}  // namespace

void write_notation(const char* text, size_t length, int frequency) {
  if (the_notation().depth == 0) {
    write_wrapped(text, length, true);
    if (frequency != 1) write_frequency_mark(frequency);
    return;
  }
  put_notation(text, length, frequency);
}

void compound::write_children(const char* open, const char* close, int mode) {
  notation_scope scope;
  the_notation().put(open, strlen(open));
  cursor = nullptr;
  bool first_child = true;
  for (element* e = next(); e; e = next()) {
    if (!first_child) the_notation().put(" ", 1);
    first_child = false;
    // A symbol is written as symbol::write writes it, without the call.
    if (symbol* sym = e->as_symbol())
      put_notation(sym->text.data(), sym->text.size(),
                   mode == kWriteFrequencies ? sym->frequency : 1);
    else
      e->write(mode);
  }
  the_notation().put(close, strlen(close));
  if (mode == kWriteFrequencies && frequency != 1) put_frequency_mark(frequency);
}

group::group() {
  identifier = identifiers().group++;
}

group::~group() {
  delete_children();
}

element* group::clone() {
  group* g = new group();
  g->copy_compound(*this);
  return g;
}

void group::write(int mode) {
  write_children("[", "]", mode);
}

void group::write_id() {
  report_id("ID", id_kind::group, identifier);
}

void write_symbols_line(element& e, int mode) {
  write_wrapped("", false);
  e.write(mode);
  report_puts("\n\n");
  report_flush();
}

}  // namespace kv17
