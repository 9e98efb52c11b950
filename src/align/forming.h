// Forming one alignment from the hit sequence that ends at a leaf of the hit
// structure: the sequence is checked, turned into a new alignment of the
// driving and target patterns, checked again, scored and stored in the
// leaf's slot unless it fails or repeats an alignment already made.
#pragma once

namespace kv17 {

class hit_node;
class sequence;
class symbol;

// The hits of the sequence being formed, from the child of hit_root down to
// the leaf, each with the column of the new alignment it becomes.
struct hit_chain_entry {
  hit_node* node = nullptr;
  symbol* column = nullptr;
};

constexpr int kHitChainSize = 100;

// State of the alignment being formed (overwritten by every unify_best).
struct forming_state {
  hit_chain_entry hit_chain[kHitChainSize];
  int chain_length = 0;
};
extern forming_state forming;

// Empties the chain of the alignment being formed (start-up state).
void reset_forming_state();

sequence* unify_best(int slot);
void collect_hit_chain(hit_node* leaf);
bool hit_sequence_mismatch(hit_node* leaf);
sequence* make_one_alignment(hit_node* leaf);
symbol* make_column(int rows, sequence* driving, symbol* driving_symbol, sequence* target,
                    symbol* target_symbol, int dd, int hit_node_id, bool is_hit, bool merge_row_0);
bool new_symbols_in_order(sequence& alignment);
bool al_gaps_OK(sequence& alignment);

}  // namespace kv17
