#include "align/checks.h"

#include <vector>

#include "align/hit_node.h"
#include "align/hit_structure.h"
#include "ground/failure.h"
#include "ground/run_state.h"
#include "ground/settings.h"
#include "model/sequence.h"
#include "model/symbol.h"

namespace kv17 {

int row_position_finder::find(symbol& column, int row) {
  symbol* s = column.get_row_symbol(row);
  if (!s) return -1;
  const compound* pattern = column.rows[row].original_pattern;
  if (!pattern) return column.row_pos(row);
  if (pattern != pattern_) {
    pattern_ = pattern;
    last_ = nullptr;
  }
  // On from the last place, then from the start up to it.
  for (el_pos* p = last_ ? last_->next : pattern->children; p; p = p->next) {
    if (p->child == s) {
      last_ = p;
      return p->int_pos;
    }
  }
  for (el_pos* p = pattern->children; p && p != last_; p = p->next) {
    if (p->child == s) {
      last_ = p;
      return p->int_pos;
    }
  }
  if (last_ && last_->child == s) return last_->int_pos;
  // Not in its pattern: let the list report it.
  return pattern->get_int_pos_by_child(s);
}

namespace {

// The columns of an alignment in list order.
std::vector<symbol*> columns_of(sequence& alignment) {
  std::vector<symbol*> columns;
  columns.reserve(alignment.count > 0 ? alignment.count : 0);
  el_pos* walk = nullptr;
  for (element* e = alignment.next_from(walk); e; e = alignment.next_from(walk)) {
    columns.push_back(e->as_symbol());
  }
  return columns;
}

}  // namespace

bool all_new_symbols_matched(sequence& alignment) {
  if (alignment.sequence_depth < 2)
    fatal_error("Invalid alignment in sequence::all_new_symbols_matched()");
  if (!run.current_new_pattern) return true;
  el_pos* column_walk = nullptr;
  el_pos* new_walk = nullptr;
  sequence& new_pattern = *run.current_new_pattern;
  for (element* s = new_pattern.next_from(new_walk); s; s = new_pattern.next_from(new_walk)) {
    symbol* column = nullptr;
    for (element* e = alignment.next_from(column_walk); e; e = alignment.next_from(column_walk)) {
      symbol* c = e->as_symbol();
      if (c->get_row_symbol(0)) {
        column = c;
        break;
      }
    }
    if (!column) return false;
    if (!column->is_a_hit || column->get_row_symbol(0) != s) return false;
  }
  return true;
}

void find_degree_of_matching(sequence& alignment, sequence& new_pattern) {
  (void)new_pattern;  // the New pattern is always the current one
  bool all_new = all_new_symbols_matched(alignment);

  // Is every data symbol of the alignment matched?
  bool data_all = true;
  std::vector<symbol*> columns = columns_of(alignment);
  for (symbol* column : columns) {
    if (column->is_a_hit) continue;
    symbol* first = nullptr;
    if (column->sequence_depth != 1) {
      for (int row = 0; row < column->sequence_depth && !first; ++row)
        first = column->get_row_symbol(row);
    }
    if (!first) fatal_error("Empty column in sequence::find_degree_of_matching().");
    if (first->type == DATA_SYMBOL) {
      data_all = false;
      break;
    }
  }

  if (all_new) {
    alignment.category = data_all ? FULL_A : PARTIAL;
    return;
  }

  // Do the New symbols matched by the data symbols of one row leave a gap?
  // The last row is not examined.
  bool gap = false;
  for (int row = 1; row <= alignment.sequence_depth - 2 && !gap; ++row) {
    int previous = -1;
    row_position_finder finder;
    for (symbol* column : columns) {
      symbol* s = column->get_row_symbol(row);
      if (!s || s->type != DATA_SYMBOL || !column->get_row_symbol(0)) continue;
      int p = finder.find(*column, 0);
      if (previous != -1 && p - previous > 1) {
        gap = true;
        break;
      }
      previous = p;
    }
  }

  if (!data_all)
    alignment.category = PARTIAL;
  else
    alignment.category = gap ? FULL_C : FULL_B;
}

bool alignment_matches(sequence& al1, sequence* al2) {
  if (!al2) fatal_error("NIL value for al1 in \t\tsequence::alignment_matches");
  if (al1.sequence_depth != al2->sequence_depth) return false;
  // Same number of columns with the same texts (one walk, nothing built,
  // since most candidates differ here).
  {
    el_pos* walk1 = nullptr;
    el_pos* walk2 = nullptr;
    element* e1 = al1.next_from(walk1);
    element* e2 = al2->next_from(walk2);
    for (; e1 && e2; e1 = al1.next_from(walk1), e2 = al2->next_from(walk2)) {
      if (e1->as_symbol()->text != e2->as_symbol()->text) return false;
    }
    if (e1 || e2) return false;
  }
  std::vector<symbol*> columns1 = columns_of(al1);
  std::vector<symbol*> columns2 = columns_of(*al2);
  if (columns1.empty()) return true;

  // Every row of al1 must be some not yet used row of al2, in any order.
  int depth = al1.sequence_depth;
  std::vector<bool> used(depth > 0 ? depth : 0, false);
  for (int i = 0; i < depth; ++i) {
    row_entry& first1 = columns1[0]->get_al_el(i);
    bool found = false;
    for (int j = 0; j < depth && !found; ++j) {
      if (used[j]) continue;
      row_entry& first2 = columns2[0]->get_al_el(j);
      if (first1.sym != first2.sym || first1.original_pattern != first2.original_pattern) continue;
      bool same = true;
      for (size_t c = 1; c < columns1.size() && same; ++c)
        same = columns1[c]->get_row_symbol(i) == columns2[c]->get_row_symbol(j);
      if (same) {
        used[j] = true;
        found = true;
      }
    }
    if (!found) return false;
  }
  return true;
}

sequence* find_matching_alignment(sequence& alignment) {
  int counter = 0;
  leaf_entry entry{};
  while (next_leaf(counter, entry)) {
    if (entry.leaf && entry.leaf->CD != static_cast<double>(settings.FAIL_SCORE) &&
        entry.alignment && alignment_matches(*entry.alignment, &alignment))
      return entry.alignment;
  }
  if (run.current_alignments_from_parsing) {
    el_pos* walk = nullptr;
    compound& list = *run.current_alignments_from_parsing;
    for (element* e = list.next_from(walk); e; e = list.next_from(walk)) {
      sequence* s = static_cast<sequence*>(e);
      if (alignment_matches(*s, &alignment)) return s;
    }
  }
  return nullptr;
}

}  // namespace kv17
