#include "align/leaf_table.h"

#include <cmath>
#include <limits>
#include <vector>

#include "align/hit_node.h"
#include "align/leaf_sort.h"

namespace kv17 {

namespace {

// The sort and sifting key of a score: a score that is not a number counts
// as minus infinity, so that every comparison has an answer.
double score_key(double cd) {
  return std::isnan(cd) ? -std::numeric_limits<double>::infinity() : cd;
}

}  // namespace

void allocate_hit_tables() {
  hit_structure_state& hits = kv17::hits();
  int rows = hits.rows > 0 ? hits.rows : 0;
  int half = hits.half_list_capacity > 0 ? hits.half_list_capacity : 0;
  // The tables are made in the state reset_hit_structure gives them, each
  // entry written once (half_list's are written by a purge before they are
  // read).
  // The alignments of leaf_alignments are deleted with it: it is made last,
  // and its entries are set before anything else is allocated, so that when
  // memory runs out here no unset entry is left to delete.
  hits.leaf_alignments.clear();
  hits.leaf_array.clear();
  hits.leaf_array.resize(rows);
  hits.leaf_order.clear();
  hits.leaf_order.resize(rows);
  hits.leaf_alignments.resize(rows);
  for (int i = 0; i < rows; ++i) {
    hits.leaf_array[i] = nullptr;
    hits.leaf_alignments[i] = nullptr;
    hits.leaf_order[i] = i;
  }
  hits.half_list.clear();
  hits.half_list.resize(half);
  hits.half_list_count = 0;
  hits.fe_sort = 0;
  hits.placing.root_rows = 0;  // until begin_placing_hits sees the new tables
  // Left unset too: add_new_leaf writes what undo_new_nodes reads, and the
  // pages of the table are touched only as far as hits use it.
  hits.hit_node_array.clear();
  hits.hit_node_array.resize(kHitNodeArraySize);
  hits.hit_node_count = 0;
}

void size_hit_structure(int hit_structure_rows) {
  hits().rows = hit_structure_rows > 0 ? hit_structure_rows : 0;
  hits().half_list_capacity = hits().rows / 2;
}

void store_leaf_alignment(int slot, sequence* alignment) {
  hits().leaf_alignments[slot] = alignment;
}

sequence* take_leaf_alignment(int slot) {
  if (slot < 0 || slot >= static_cast<int>(hits().leaf_alignments.size())) return nullptr;
  sequence* a = hits().leaf_alignments[slot];
  hits().leaf_alignments[slot] = nullptr;
  return a;
}

void sort_leaves(int first, int last) {
  if (first < 0) first = 0;
  if (last >= static_cast<int>(hits().leaf_order.size()))
    last = static_cast<int>(hits().leaf_order.size()) - 1;
  if (first >= last) return;
  // The keys are read once into a table that moves with the slot numbers;
  // both tables are kept from sort to sort.
  int n = last - first + 1;
  std::vector<int>& order = hits().scratch.order;
  std::vector<double>& key = hits().scratch.key;
  order.assign(hits().leaf_order.begin() + first, hits().leaf_order.begin() + last + 1);
  key.resize(n);
  for (int k = 0; k < n; ++k) {
    int slot = order[k];
    hit_node* leaf = slot >= 0 && slot < static_cast<int>(hits().leaf_array.size())
                         ? hits().leaf_array[slot]
                         : nullptr;
    key[k] = leaf ? score_key(leaf->CD) : -std::numeric_limits<double>::infinity();
  }
  sort_by_key_descending(order.data(), key.data(), n);
  for (int k = 0; k < n; ++k) hits().leaf_order[first + k] = order[k];
}

}  // namespace kv17
