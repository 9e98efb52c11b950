// Forming one alignment from the hit sequence that ends at a leaf.
#pragma once

namespace kv17 {

class hit_node;
class sequence;
class symbol;

sequence* unify_best(int slot);
void collect_hit_chain(hit_node* leaf);
bool hit_sequence_mismatch(hit_node* leaf);
sequence* make_one_alignment(hit_node* leaf);
symbol* make_column(int rows, sequence* driving, symbol* driving_symbol, sequence* target,
                    symbol* target_symbol, int dd, int hit_node_id, bool is_hit, bool merge_row_0);
bool new_symbols_in_order(sequence& alignment);
bool al_gaps_OK(sequence& alignment);

}  // namespace kv17
