#include "align/checks.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "align/align_state.h"
#include "align/hit_node.h"
#include "align/hit_structure.h"
#include "align/leaf_table.h"
#include "ground/failure.h"
#include "ground/run_context.h"
#include "ground/run_state.h"
#include "ground/settings.h"
#include "model/sequence.h"
#include "model/symbol.h"
#include "model/text_ids.h"

namespace kv17 {

int row_position_finder::find(symbol& column, int row) {
  symbol* s = column.get_row_symbol(row);
  if (!s) return -1;
  const compound* pattern = column.rows[row].original_pattern;
  if (!pattern) return column.row_pos(row);
  return find_in(s, pattern);
}

int row_position_finder::find_in(symbol* s, const compound* pattern) {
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

bool all_new_symbols_matched(sequence& alignment) {
  if (alignment.sequence_depth < 2)
    fatal_error("Invalid alignment in sequence::all_new_symbols_matched()");
  if (!run().current_new_pattern) return true;
  // The columns are walked on from the last one taken for each New symbol.
  el_pos* next_column = alignment.children;
  for (el_pos* n = run().current_new_pattern->children; n; n = n->next) {
    element* s = n->child;
    symbol* column = nullptr;
    while (next_column) {
      symbol* c = static_cast<symbol*>(next_column->child);
      next_column = next_column->next;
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
  // (The children of alignments are symbols.)
  for (el_pos* p = alignment.children; p; p = p->next) {
    symbol* column = static_cast<symbol*>(p->child);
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
    for (el_pos* c = alignment.children; c; c = c->next) {
      symbol* column = static_cast<symbol*>(c->child);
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
  // Same number of columns with the same texts (texts with numbers are equal
  // when their numbers are). The children of alignments are symbols.
  el_pos* p1 = al1.children;
  el_pos* p2 = al2->children;
  for (; p1 && p2; p1 = p1->next, p2 = p2->next) {
    const symbol* c1 = static_cast<const symbol*>(p1->child);
    const symbol* c2 = static_cast<const symbol*>(p2->child);
    if (c1->text_id >= 0 && c2->text_id >= 0) {
      if (c1->text_id != c2->text_id) return false;
    } else if (c1->text != c2->text) {
      return false;
    }
  }
  if (p1 || p2) return false;
  el_pos* const first1 = al1.children;
  el_pos* const first2 = al2->children;
  if (!first1) return true;
  symbol* const column1 = static_cast<symbol*>(first1->child);
  symbol* const column2 = static_cast<symbol*>(first2->child);

  // Every row of al1 must be some not yet used row of al2, in any order.
  const int depth = al1.sequence_depth;
  constexpr int kRowsOnStack = 64;
  bool used_on_stack[kRowsOnStack] = {};
  std::unique_ptr<bool[]> used_on_heap(depth > kRowsOnStack ? new bool[depth]() : nullptr);
  bool* const used = used_on_heap ? used_on_heap.get() : used_on_stack;
  for (int i = 0; i < depth; ++i) {
    row_entry& entry1 = column1->get_al_el(i);
    bool found = false;
    for (int j = 0; j < depth && !found; ++j) {
      if (used[j]) continue;
      row_entry& entry2 = column2->get_al_el(j);
      if (entry1.sym != entry2.sym || entry1.original_pattern != entry2.original_pattern) continue;
      bool same = true;
      for (el_pos *a = first1->next, *b = first2->next; a && same; a = a->next, b = b->next)
        same = static_cast<symbol*>(a->child)->get_row_symbol(i) ==
               static_cast<symbol*>(b->child)->get_row_symbol(j);
      if (same) {
        used[j] = true;
        found = true;
      }
    }
    if (!found) return false;
  }
  return true;
}

namespace {

// Alignments that alignment_matches counts as the same have the same
// signature: the depth, the number of columns, the column texts, and the
// rows taken as a set, each by the symbols it holds column by column (in the
// first column with the pattern of the row).
uint64_t mix(uint64_t h, uint64_t v) {
  return h ^ (v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2));
}
uint64_t finish(uint64_t h) {
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdull;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ull;
  h ^= h >> 33;
  return h;
}
uint64_t pointer_value(const void* p) {
  return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p));
}

// One more value into a running hash (the order of the values counts).
inline uint64_t step(uint64_t h, uint64_t v) {
  return (h + v) * 0x9e3779b97f4a7c15ull;
}

uint64_t alignment_signature(sequence& alignment) {
  const int depth = alignment.sequence_depth;
  // The running hash of each row, on the stack for the usual depths.
  constexpr int kRowsOnStack = 64;
  uint64_t on_stack[kRowsOnStack];
  std::vector<uint64_t>& many = ctx().align->duplicates.many_rows;
  uint64_t* rows = on_stack;
  if (depth > kRowsOnStack) {
    many.assign(static_cast<size_t>(depth), 0);
    rows = many.data();
  } else {
    for (int i = 0; i < depth; ++i) rows[i] = 0;
  }
  uint64_t h = static_cast<uint32_t>(depth);
  uint64_t columns = 0;
  // (The children of an alignment are its columns.) Each row's hash starts
  // from the row's pattern in the first column.
  el_pos* p = alignment.children;
  if (p) {
    const row_array& entries = static_cast<symbol*>(p->child)->rows;
    const int held = std::min(depth, static_cast<int>(entries.size()));
    for (int i = 0; i < held; ++i) rows[i] = pointer_value(entries[i].original_pattern);
  }
  for (; p; p = p->next, ++columns) {
    symbol* c = static_cast<symbol*>(p->child);
    h = step(h, static_cast<uint64_t>(text_id(*c)));
    const row_array& entries = c->rows;
    const int held = std::min(depth, static_cast<int>(entries.size()));
    for (int i = 0; i < held; ++i) rows[i] = step(rows[i], pointer_value(entries[i].sym));
    for (int i = held; i < depth; ++i) rows[i] = step(rows[i], 1);
  }
  h = mix(h, columns);
  if (columns == 0 || depth <= 0) return finish(h);
  uint64_t row_sum = 0;
  for (int i = 0; i < depth; ++i)
    row_sum += finish(rows[i]);  // the order of the rows does not count
  return finish(mix(h, row_sum));
}

duplicate_search_state& duplicates() {
  return ctx().align->duplicates;
}

constexpr size_t kFirstBuckets = duplicate_search_state::kFirstBuckets;

size_t bucket_of(uint64_t signature) {
  return static_cast<size_t>(signature) & (duplicates().bucket_last.size() - 1);
}

// Notes the last entry of duplicates.noted in its bucket, with twice as
// many buckets as notes at least.
void index_last_note() {
  const int n = static_cast<int>(duplicates().noted.size());
  duplicates().bucket_before.push_back(-1);
  if (static_cast<size_t>(n) * 2 > duplicates().bucket_last.size()) {
    duplicates().bucket_last.assign(duplicates().bucket_last.size() * 2, -1);
    for (int i = 0; i < n; ++i) {
      int& last = duplicates().bucket_last[bucket_of(duplicates().signatures[i])];
      duplicates().bucket_before[i] = last;
      last = i;
    }
    return;
  }
  int& last = duplicates().bucket_last[bucket_of(duplicates().signatures[n - 1])];
  duplicates().bucket_before[n - 1] = last;
  last = n - 1;
}

// True when the noted alignment still sits in its slot, with a leaf that has
// not failed, and repeats alignment.
bool slot_repeats(const noted_alignment& n, sequence& alignment) {
  if (n.slot < 0 || n.slot >= static_cast<int>(hits().leaf_alignments.size()) ||
      hits().leaf_alignments[n.slot] != n.alignment)
    return false;
  hit_node* leaf = hits().leaf_array[n.slot];
  return leaf && leaf->CD != static_cast<double>(settings().FAIL_SCORE) &&
         alignment_matches(*n.alignment, &alignment);
}

}  // namespace

sequence* find_matching_alignment(sequence& alignment) {
  const uint64_t signature = alignment_signature(alignment);
  duplicates().signed_alignment = &alignment;
  duplicates().signed_signature = signature;
  // The slot alignments that it repeats; of two or more, the first in leaf
  // order is the answer (so the order they are found in does not count).
  std::vector<int>& repeated = duplicates().repeated;
  repeated.clear();
  for (int i = duplicates().bucket_last[bucket_of(signature)]; i != -1;
       i = duplicates().bucket_before[i]) {
    if (duplicates().signatures[i] != signature) continue;
    const noted_alignment& n = duplicates().noted[i];
    if (slot_repeats(n, alignment) &&
        std::find(repeated.begin(), repeated.end(), n.slot) == repeated.end())
      repeated.push_back(n.slot);
  }
  if (repeated.size() == 1) return hits().leaf_alignments[repeated[0]];
  if (!repeated.empty()) {
    int counter = 0;
    leaf_entry entry{};
    while (next_leaf(counter, entry))
      if (std::find(repeated.begin(), repeated.end(), entry.slot) != repeated.end())
        return entry.alignment;
  }
  if (run().current_alignments_from_parsing) {
    el_pos* walk = nullptr;
    compound& list = *run().current_alignments_from_parsing;
    for (element* e = list.next_from(walk); e; e = list.next_from(walk)) {
      sequence* s = static_cast<sequence*>(e);
      if (alignment_matches(*s, &alignment)) return s;
    }
  }
  return nullptr;
}

void keep_leaf_alignment(int slot, sequence* alignment) {
  store_leaf_alignment(slot, alignment);
  if (!alignment) return;
  const bool signed_just_now = duplicates().signed_alignment == alignment;
  duplicates().signed_alignment = nullptr;
  duplicates().noted.push_back({slot, alignment});
  duplicates().signatures.push_back(signed_just_now ? duplicates().signed_signature
                                                    : alignment_signature(*alignment));
  index_last_note();
}

void start_duplicate_search() {
  duplicate_search_state& d = duplicates();
  d.noted.clear();
  d.signatures.clear();
  d.bucket_last.assign(kFirstBuckets, -1);
  d.bucket_before.clear();
  d.signed_alignment = nullptr;
}

void reset_duplicate_search() {
  duplicates() = duplicate_search_state();
}

}  // namespace kv17
