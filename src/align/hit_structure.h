// The hit structure of one cycle: a tree of hit nodes under hit_root whose
// leaves are registered in a table of HIT_STRUCTURE_ROWS slots.
#pragma once

#include <vector>

namespace kv17 {

class hit_node;
class hit_record;
class sequence;
class symbol;

struct hit_structure_state {
  std::vector<hit_node*> leaf_array;
  std::vector<int> leaf_order;
  int fe_sort = 0;
  std::vector<sequence*> leaf_alignments;  // alignment formed from each slot's leaf
  std::vector<hit_node*> half_list;
  int half_list_count = 0;
  int half_list_capacity = 0;
  int rows = 0;  // number of slots (HIT_STRUCTURE_ROWS, 0 when negative)

  // The current hit (also held in run.hit_template).
  sequence* driving_pattern = nullptr;
  symbol* driving_symbol = nullptr;
  int d_pos = -1;
  sequence* target_pattern = nullptr;
  symbol* target_symbol = nullptr;
  int t_pos = -1;
};
extern hit_structure_state hits;

// Sets the current hit, in hits and in run.hit_template.
void set_current_driving(sequence* pattern);
void set_current_target(sequence* pattern);
void set_current_hit_symbols(symbol* driving_symbol, int d_pos, symbol* target_symbol, int t_pos);

void allocate_hit_tables();
void reset_hit_structure();
void add_hit_to_hit_structure();
void add_sequence_to_hit_structure(hit_record* head);
void purge_hit_structure();
void find_worst_leaf_nodes();
void sort_leaves(int first, int last);

// One used slot in leaf_order order.
struct leaf_entry {
  hit_node* leaf;
  int slot;
  sequence* alignment;
};
// Returns false once counter reaches fe_sort.
bool next_leaf(int& counter, leaf_entry& entry);

void print_hit_structure();
int take_leaf_slot();

// Deletes the tree of the cycle and anything pending, frees the tables.
void reset_hit_structure_state();

}  // namespace kv17
