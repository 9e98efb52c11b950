#include "model/symbol.h"

#include "ground/failure.h"
#include "ground/report.h"
#include "model/sequence.h"

namespace kv17 {

symbol::symbol(const char* t, int depth, int hit_node_id_value)
    : symbol(std::string(t ? t : ""), depth, hit_node_id_value) {}

symbol::symbol(const std::string& t, int depth, int hit_node_id_value)
    : text(t), sequence_depth(depth), hit_node_id(hit_node_id_value) {
  if (has_rows() && depth > 0) rows.resize(depth);
}

symbol::symbol(const symbol& source, int depth, int hit_node_id_value)
    : text(source.text),
      bit_cost(source.bit_cost),
      sequence_depth(depth),
      hit_node_id(hit_node_id_value),
      rows(depth != 1 && depth > 0 ? depth : 0),
      text_id(source.text_id) {
  set_type(source.type);
}

void* symbol::operator new(std::size_t size) {
  // A derived class inherits these operators but may not fit the pool's blocks; delete repeats the
  // test so that memory returns where it came from.
  if (size != sizeof(symbol)) return ::operator new(size);
  return block_pool<sizeof(symbol)>::allocate();
}

void symbol::operator delete(void* p, std::size_t size) {
  if (size != sizeof(symbol)) {
    ::operator delete(p);
    return;
  }
  block_pool<sizeof(symbol)>::release(p);
}

symbol* symbol::clone() {
  symbol* s = new symbol(text, 1, hit_node_id);
  s->frequency = frequency;
  s->bit_cost = bit_cost;
  s->type = type;
  s->status = status;
  s->sequence_depth = sequence_depth;
  s->is_a_hit = is_a_hit;
  // The copied entries still point to the same row symbols and patterns.
  s->rows = rows;
  s->text_id = text_id;
  return s;
}

symbol* symbol::single_row_copy() {
  symbol* s = new symbol(text, 1, hit_node_id);
  s->bit_cost = bit_cost;
  s->set_type(type);
  s->set_status(status);
  s->is_a_hit = is_a_hit;
  s->text_id = text_id;
  return s;
}

void symbol::invalid_value(const char* message) {
  fatal_error(message);
}

void symbol::row_out_of_range(const char* message) {
  fatal_error(message);
}

int symbol::row_pos(int row) {
  symbol* s = get_row_symbol(row);
  if (!s) return -1;
  // Walks the row's pattern, and ends the run when the symbol is not in it.
  return rows[row].original_pattern->get_int_pos_by_child(s);
}

// Links each filled row to its nearest filled neighbours, skipping gaps: with rows 0 and 2 of 3
// filled, row 0 gets below 2, row 2 gets above 0, and is_a_hit becomes true. The outermost links
// are left as they were.
void symbol::set_symbol_matches() {
  if (sequence_depth <= 0)
    fatal_error("Invalid value for symbol_count \t\tin symbol::set_symbol_matches()");
  int filled = 0;
  int previous = -1;
  for (int i = 0; i < sequence_depth; ++i) {
    row_entry& e = get_al_el(i);
    if (!e.sym) continue;
    ++filled;
    if (previous != -1) {
      rows[previous].same_column_below = i;
      e.same_column_above = previous;
    }
    previous = i;
  }
  if (filled == 0)
    fatal_error("Invalid value for symbol_count \t\tin symbol::set_symbol_matches()");
  is_a_hit = filled >= 2;
}

void symbol::collect_symbols_into(group& target) {
  element* found = target.find_by_name(this);
  if (found) {
    found->frequency += 1;
  } else {
    symbol* copy = clone();
    // Counts occurrences, not the frequency this symbol carries: A B A gives A 2 and B 1 in an
    // empty target.
    copy->frequency = 1;
    target.append(copy);
  }
}

void symbol::write(int mode) {
  write_notation(text.data(), text.size(), mode == kWriteFrequencies ? frequency : 1);
}

}  // namespace kv17
