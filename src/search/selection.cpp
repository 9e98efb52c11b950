#include "search/selection.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "align/hit_node.h"
#include "align/hit_structure.h"
#include "align/leaf_sort.h"
#include "align/leaf_table.h"
#include "ground/failure.h"
#include "ground/report.h"
#include "ground/run_context.h"
#include "ground/run_state.h"
#include "ground/settings.h"
#include "model/element.h"
#include "model/sequence.h"
#include "model/symbol.h"
#include "output/report_writers.h"
#include "search/search_state.h"

namespace kv17 {

namespace {

selection_state_t& selection() {
  return ctx().search->selection;
}

// Position of a New symbol in new_symbols, found by identity.
int new_symbol_position(const symbol* s) {
  auto it = selection().position_of.find(s);
  if (it == selection().position_of.end() || it->second.in_new_symbols < 0)
    fatal_error("No child found in get_int_pos_by_child");
  return it->second.in_new_symbols;
}

// Stores p in the first empty entry of column d; nothing when the column is full.
void store_in_column(int d, sequence* p) {
  const int rows = selection().rows_per_block;
  if (rows <= 0) return;
  int b = selection().block_of[d];
  if (b < 0) {
    b = static_cast<int>(selection().block_column.size());
    selection().block_of[d] = b;
    selection().block_column.push_back(d);
    selection().block_fill.push_back(0);
    selection().entries.resize(selection().entries.size() + rows, nullptr);
  }
  int& fill = selection().block_fill[b];
  if (fill < rows) selection().entries[static_cast<size_t>(b) * rows + fill++] = p;
}

// Empties every entry of the table.
void empty_selection_table() {
  for (int d : selection().block_column) selection().block_of[d] = -1;
  selection().block_column.clear();
  selection().block_fill.clear();
  selection().entries.clear();
}

// Sets mark on the alignments held at ranks 0 .. ranks - 1 of every column.
void mark_ranks(int ranks, int mark) {
  const int rows = selection().rows_per_block;
  for (size_t b = 0; b < selection().block_fill.size(); ++b) {
    int n = std::min(selection().block_fill[b], ranks);
    for (int r = 0; r < n; ++r) selection().entries[b * rows + r]->selection_mark = mark;
  }
}

// Writes identifiers five to a line, each followed by ", ", the last by "\n\n".
void write_id_list(const std::vector<sequence*>& list) {
  for (size_t i = 0; i < list.size(); ++i) {
    if (i > 0 && i % 5 == 0) report_puts("\n");
    list[i]->write_id();
    report_puts(i + 1 == list.size() ? "\n\n" : ", ");
  }
}

// CD as a sort key: a CD that is not a number ranks with minus infinity.
double cd_key(const element* e) {
  double cd = static_cast<const sequence*>(e)->CD;
  return std::isnan(cd) ? -INFINITY : cd;
}

// Stable reordering of the members of g by before(a, b), relinking the list
// nodes in place.
template <typename Before>
void stable_reorder(compound& g, Before before) {
  std::vector<el_pos*> nodes;
  for (el_pos* p = g.children; p; p = p->next) nodes.push_back(p);
  g.cursor = nullptr;
  if (nodes.size() < 2) return;
  std::stable_sort(nodes.begin(), nodes.end(),
                   [&](el_pos* a, el_pos* b) { return before(a->child, b->child); });
  for (size_t i = 0; i + 1 < nodes.size(); ++i) nodes[i]->next = nodes[i + 1];
  nodes.back()->next = nullptr;
  g.children = nodes.front();
  g.renumber();
}

}  // namespace

void allocate_selection_table() {
  empty_selection_table();
  selection().position_of.clear();
  int n = 0;
  if (run().new_symbols) {
    selection().position_of.reserve(static_cast<size_t>(run().new_symbols->count));
    for (el_pos* p = run().new_symbols->children; p; p = p->next) {
      // The first occurrence decides, as a search from the front would.
      new_symbol_index& index = selection().position_of[p->child];
      if (index.in_new_symbols < 0) index.in_new_symbols = n;
      ++n;
    }
  }
  if (run().New) {
    for (el_pos* pattern = run().New->children; pattern; pattern = pattern->next) {
      compound* c = pattern->child->as_compound();
      if (!c) continue;
      for (el_pos* p = c->children; p; p = p->next) {
        auto it = selection().position_of.find(p->child);
        if (it != selection().position_of.end() && it->second.in_pattern < 0)
          it->second.in_pattern = p->int_pos;
      }
    }
  }
  selection().block_of.assign(static_cast<size_t>(n), -1);
}

int position_in_new_pattern(const symbol* s) {
  auto it = selection().position_of.find(s);
  return it == selection().position_of.end() ? -1 : it->second.in_pattern;
}

void make_selection(run_context& c) {
  group& current = *c.run.current_alignments_from_parsing;
  if (c.settings.AUDIT_TRAIL) report_puts("Start of make_selection()\n\n");

  int added = 0;
  int counter = 0;
  leaf_entry entry{};
  while (next_leaf(counter, entry)) {
    if (!entry.alignment) continue;
    sequence* a = take_leaf_alignment(entry.slot);
    current.append(a);
    ++added;
  }
  if (c.settings.AUDIT_TRAIL)
    report_printf("%s%d%s%d%s",
                  "The number of alignments added to current_alignments_from_parsing = ", added,
                  "\n\nThe total number of alignments in current_alignments_from_parsing = ",
                  current.count_children(), "\n\n");

  sort_by_cd(current);

  empty_selection_table();
  c.search->selection.rows_per_block = c.settings.KEEP_ROWS;
  for (el_pos* p = current.children; p; p = p->next) {
    sequence* al = static_cast<sequence*>(p->child);
    al->selection_mark = -1;
    for (el_pos* c = al->children; c; c = c->next) {
      symbol* column = c->child->as_symbol();
      if (!column || column->rows.empty()) continue;
      const row_entry& top = column->rows[0];
      if (top.sym && top.same_column_below != -1) store_in_column(new_symbol_position(top.sym), al);
    }
  }
  mark_ranks(c.settings.KEEP_ROWS, 0);
  mark_ranks(c.settings.DRIVING_KEEP_ROWS, 1);

  int widest = 0;
  for (int fill : c.search->selection.block_fill) widest = std::max(widest, fill);

  if (c.settings.AUDIT_TRAIL) {
    report_puts("FOR ");
    write_cycle_label();
    report_printf("%s%s%d%s", ",\nTHE MAXIMUM NUMBER OF ENTRIES IN A COLUMN OF ",
                  "symbol_selection_array[][] IS ", widest, "\n\n");
  }

  purge_al_constrs();

  if (!c.settings.AUDIT_TRAIL) return;
  if (c.settings.SHOW_ALL_PARSING_ALIGNMENTS) {
    report_puts("ALIGNMENTS FROM PARSING AFTER ");
    write_cycle_label();
    report_puts("\n\n");
    el_pos* walk = nullptr;
    while (element* e = current.next_from(walk))
      write_scored_alignment(*static_cast<sequence*>(e), "SELECTED ALIGNMENT",
                             c.settings.WRITE_SECTION_CHARS_LENGTH, true);
  }
  std::vector<sequence*> all;
  std::vector<sequence*> driving;
  for (el_pos* p = current.children; p; p = p->next) {
    sequence* al = static_cast<sequence*>(p->child);
    all.push_back(al);
    if (al->selection_mark == 1) driving.push_back(al);
  }
  report_printf("%s%d%s", "LIST OF ", c.run.retained_alignment_count, " ALIGNMENTS AFTER ");
  write_cycle_label();
  report_puts("\n\n");
  write_id_list(all);
  report_printf("%s%d%s", "LIST OF ", static_cast<int>(driving.size()),
                " DRIVING ALIGNMENTS AFTER ");
  write_cycle_label();
  report_puts("\n\n");
  write_id_list(driving);
  report_flush();
  report_puts("End of make_selection()\n\n");
}

namespace {

// The CDs (as sort keys, in rising order) of the alignments of held whose
// order among their equals can change what the cycle makes of held; none
// when the slot order cannot matter (see slot_order_decides_selection).
void deciding_cds(const std::vector<sequence*>& held, bool look_at_cuts,
                  std::vector<double>& deciding) {
  const run_context& c = ctx();
  selection_state_t& selection = c.search->selection;
  std::vector<double>& cds = selection.held_cds;
  cds.clear();
  deciding.clear();
  for (const sequence* a : held) cds.push_back(cd_key(a));
  std::sort(cds.begin(), cds.end());
  // Every CD that two of them share.
  auto all_tied = [&] {
    deciding.clear();
    for (size_t k = 1; k < cds.size(); ++k)
      if (cds[k] == cds[k - 1] && (deciding.empty() || deciding.back() != cds[k]))
        deciding.push_back(cds[k]);
  };
  if (std::adjacent_find(cds.begin(), cds.end()) == cds.end()) return;
  if (!look_at_cuts || c.settings.AUDIT_TRAIL ||
      (c.settings.COMBINE_ALIGNMENTS && c.run.current_new_pattern))
    return all_tied();
  // The entries the selection table would be given: per New symbol, the CDs
  // of the alignments that match it, greatest first.
  std::vector<std::pair<int, double>>& entries = selection.held_entries;
  entries.clear();
  for (const sequence* a : held) {
    const double cd = cd_key(a);
    for (el_pos* p = a->children; p; p = p->next) {
      symbol* column = p->child->as_symbol();
      if (!column || column->rows.empty()) continue;
      const row_entry& top = column->rows[0];
      if (!top.sym || top.same_column_below == -1) continue;
      auto it = selection.position_of.find(top.sym);
      if (it == selection.position_of.end() || it->second.in_new_symbols < 0) return all_tied();
      entries.push_back({it->second.in_new_symbols, cd});
    }
  }
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first < b.first : a.second > b.second;
  });
  const int keep = c.settings.KEEP_ROWS;
  const int driving = std::min(c.settings.DRIVING_KEEP_ROWS, keep);
  for (size_t first = 0; first < entries.size();) {
    size_t end = first;
    while (end < entries.size() && entries[end].first == entries[first].first) ++end;
    for (int cut : {keep, driving}) {
      if (cut <= 0 || static_cast<size_t>(cut) >= end - first) continue;
      if (entries[first + cut - 1].second == entries[first + cut].second)
        deciding.push_back(entries[first + cut].second);
    }
    first = end;
  }
  std::sort(deciding.begin(), deciding.end());
  deciding.erase(
      std::unique(deciding.begin(), deciding.end(), [](double a, double b) { return a == b; }),
      deciding.end());
}

}  // namespace

bool slot_order_decides_selection(const std::vector<sequence*>& held, bool look_at_cuts) {
  std::vector<double>& deciding = ctx().search->selection.deciding_cds;
  deciding_cds(held, look_at_cuts, deciding);
  return !deciding.empty();
}

void sort_slots_for_selection(const std::vector<sequence*>& held, bool look_at_cuts) {
  std::vector<double>& deciding = ctx().search->selection.deciding_cds;
  deciding_cds(held, look_at_cuts, deciding);
  if (deciding.empty()) return;
  hit_structure_state& hits = kv17::hits();
  // Where the cuts are not looked at (few slots) the whole sort costs less.
  if (!look_at_cuts) return sort_leaves(0, hits.fe_sort - 1);
  // The keys of sort_leaves(0, fe_sort - 1), with the slots whose alignment
  // has a deciding CD marked (as ~slot).
  const int n = std::min(hits.fe_sort, static_cast<int>(hits.leaf_order.size()));
  if (n < 2) return;
  std::vector<int>& order = hits.scratch.order;
  std::vector<double>& key = hits.scratch.key;
  order.resize(n);
  key.resize(n);
  const int slots = static_cast<int>(hits.leaf_array.size());
  for (int k = 0; k < n; ++k) {
    const int slot = hits.leaf_order[k];
    const bool in_table = slot >= 0 && slot < slots;
    const hit_node* leaf = in_table ? hits.leaf_array[slot] : nullptr;
    key[k] = leaf && !std::isnan(leaf->CD) ? leaf->CD : -INFINITY;
    const sequence* a = in_table && slot < static_cast<int>(hits.leaf_alignments.size())
                            ? hits.leaf_alignments[slot]
                            : nullptr;
    order[k] = a && std::binary_search(deciding.begin(), deciding.end(), cd_key(a)) ? ~slot : slot;
  }
  sort_marked_by_key_descending(order.data(), key.data(), n);
  for (int k = 0; k < n; ++k) hits.leaf_order[k] = order[k] < 0 ? ~order[k] : order[k];
}

void purge_al_constrs() {
  group& current = *run().current_alignments_from_parsing;
  if (settings().AUDIT_TRAIL) {
    report_puts("STARTING purge_al_constrs ");
    write_cycle_label();
    report_puts("\n\n");
    report_flush();
  }
  empty_selection_table();

  // The marks do not change while purging, so the alignments to purge are
  // known at once; taking them in list order gives the same lines and the
  // same survivors as removing the first unselected member again and again.
  std::vector<sequence*> kept;
  std::unordered_set<const sequence*> purged_set;
  for (el_pos* p = current.children; p; p = p->next) {
    sequence* al = static_cast<sequence*>(p->child);
    if (al->selection_mark == 0 || al->selection_mark == 1) {
      kept.push_back(al);
    } else {
      purged_set.insert(al);
      if (settings().AUDIT_TRAIL) {
        report_puts("Alignment ");
        al->write_id();
        report_puts(" is purged\n\n");
      }
    }
  }
  if (!purged_set.empty()) {
    for (sequence* al : kept) {
      if (purged_set.count(al->driving_source)) al->driving_source = nullptr;
      if (purged_set.count(al->target_source)) al->target_source = nullptr;
    }
    // Room for the purged first: from here on nothing is allocated, so the
    // list and its alignments are never left half purged.
    std::vector<sequence*> purged;
    purged.reserve(purged_set.size());
    el_pos** link = &current.children;
    while (el_pos* p = *link) {
      sequence* al = static_cast<sequence*>(p->child);
      if (purged_set.count(al)) {
        purged.push_back(al);
        *link = p->next;
        delete p;
      } else {
        link = &p->next;
      }
    }
    current.cursor = nullptr;
    current.renumber();
    for (sequence* al : purged) delete al;  // with their columns
  }
  const int purged_count = static_cast<int>(purged_set.size());
  run().retained_alignment_count = current.count_children();

  if (settings().AUDIT_TRAIL) {
    report_printf("%s%d%s%d%s", "Number of alignments purged = ", purged_count,
                  "\n\nNumber of alignments retained = ", run().retained_alignment_count, "\n\n");
    report_puts("FINISHED purge_al_constrs (");
    write_cycle_label();
    report_puts(")\n\n");
    report_flush();
  }
}

void sort_by_cd(compound& g) {
  stable_reorder(g, [](const element* a, const element* b) { return cd_key(a) > cd_key(b); });
}

void sort_by_id(compound& g) {
  stable_reorder(g, [](const element* a, const element* b) {
    return static_cast<const compound*>(a)->identifier <
           static_cast<const compound*>(b)->identifier;
  });
}

int count_new_patterns(sequence& alignment) {
  int runs = 0;
  const sequence* last = nullptr;
  for (el_pos* c = alignment.children; c; c = c->next) {
    symbol* column = c->child->as_symbol();
    if (!column || column->rows.empty()) continue;
    const sequence* from = column->rows[0].original_pattern;
    if (!from) continue;
    if (from != last) ++runs;
    last = from;
  }
  return runs;
}

void reset_selection_state() {
  selection() = selection_state_t();
}

}  // namespace kv17
