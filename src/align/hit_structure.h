// The hit structure of one cycle: a tree of hit nodes under hit_root whose
// leaves are registered in a table of HIT_STRUCTURE_ROWS slots.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "align/align_state.h"
#include "align/worst_leaves.h"
#include "ground/run_context.h"
#include "ground/settings.h"

namespace kv17 {

class hit_node;
class hit_record;
class sequence;
class symbol;

// The allocator of tables that are always written before they are read: the
// entries resize adds are left as the storage holds them (the tables hold
// pointers, numbers and plain records of them), so that a run's large
// tables are not cleared twice.
template <class T>
struct unset_entries_allocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = unset_entries_allocator<U>;
  };
  unset_entries_allocator() = default;
  template <class U>
  constexpr unset_entries_allocator(const unset_entries_allocator<U>&) noexcept {}
  template <class U>
  void construct(U*) noexcept {
    static_assert(std::is_trivially_copyable_v<U> && std::is_trivially_destructible_v<U>);
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

// A table whose new entries are left unset.
template <class T>
using unset_table = std::vector<T, unset_entries_allocator<T>>;
using node_table = unset_table<hit_node*>;

// Such a table holds the same entries as a plain vector.
template <class T>
bool operator==(const unset_table<T>& table, const std::vector<T>& entries) {
  return std::equal(table.begin(), table.end(), entries.begin(), entries.end());
}

// Capacity of hit_node_array: the new nodes one hit may create.
constexpr int kHitNodeArraySize = 20000;

// The tables of the hit structure: sized once for the run, filled anew in
// every cycle. Changed only through the functions below.
struct hit_structure_state {
  placing_hit placing;  // the hit being placed
  // Owned: the root of this cycle's hit structure (none between cycles).
  hit_node* root = nullptr;
  // Owned: a node made once at the start of the run. It holds no hit; it is
  // kept because making it takes a hit-node identifier, and the numbers the
  // traces print for the nodes of the hit structure count from there.
  hit_node* template_node = nullptr;
  node_table leaf_array;                   // per slot: its leaf (in the tree), or none
  unset_table<int> leaf_order;             // slots, the fe_sort used ones first
  int fe_sort = 0;                         // number of used slots
  unset_table<sequence*> leaf_alignments;  // per slot: owned alignment formed from its leaf
  node_table half_list;                    // leaves find_worst_leaf_nodes chose (refers)
  int half_list_count = 0;                 // entries of half_list in use
  int half_list_capacity = 0;              // half of rows
  int rows = 0;                            // number of slots (HIT_STRUCTURE_ROWS, 0 when negative)
  bool leaf_in_two_slots = false;          // some leaf of this cycle's tree is in two slots
  // Some node with children may hold a slot: a whole hit sequence was added
  // this cycle. Otherwise only leaves hold slots, each its own one.
  bool inner_node_slots = false;

  // New nodes of a hit being undone, found again in the order they were made
  // (first hit_node_count entries used; 0 otherwise). The tree owns them.
  node_table hit_node_array;
  int hit_node_count = 0;

  // The counter of hit-node identifiers (identifiers().hit_node), which new
  // nodes take theirs from: set at the start of each cycle and whenever hits
  // are placed (begin_placing_hits, add_sequence_to_hit_structure).
  int* node_identifiers = nullptr;

  // The current hit, held as a hit node holds it (hit_node_hit_layout in
  // align/hit_node.h): a new node's fields are copied from these.
  int d_pos = -1;
  int t_pos = -1;
  sequence* driving_pattern = nullptr;
  symbol* driving_symbol = nullptr;
  sequence* target_pattern = nullptr;
  symbol* target_symbol = nullptr;

  // The children of hit_root that belong to the pair of patterns in
  // root_pair, in child order: hits only ever follow nodes of their own pair,
  // so the rest of the root's children need not be looked at.
  // Each with its two positions, which never change, so that the test of a
  // new hit against them reads one table.
  struct root_child {
    hit_node* node;
    int d_pos;
    int t_pos;
  };
  // The index below is of the current root: set when it is started, unset
  // whenever the root goes (reset_hit_structure, release_hit_root).
  bool root_indexed = false;
  std::pair<sequence*, sequence*> root_pair{nullptr, nullptr};
  // The index is of the current root and root_pair is known to be the
  // current pair (kept by the functions that set either; false when that is
  // not known).
  bool root_pair_is_current = false;
  std::vector<root_child> root_pair_children;
  // Of those, the ones whose CD was above open_fail (FAIL_SCORE) when they
  // were listed, in child order: the only ones a new hit may follow, as a
  // node's scores do not change while hits are placed.
  std::vector<root_child> root_pair_open;
  double open_fail = 0.0;
  bool root_open_in_d_order = true;  // root_pair_open by d_pos, never decreasing
  // Which pairs have had children of the root since it was indexed, known
  // without a search in the common case: pairs are met driver by driver (a
  // run of pairs with one driving pattern), so within the first run of a
  // driver a target has had children of the root with it exactly when
  // target_run[its identifier] is that run's number. When the driver had a
  // run before, or the root held children when it was indexed, the root's
  // children are searched instead.
  std::vector<int> target_run;
  int driver_run = 0;
  sequence* run_driver = nullptr;
  bool root_had_children = false;
  // root_had_children, or the driver of the current run had a run before.
  bool search_root_children = false;
  std::vector<sequence*> earlier_drivers;

  // Scratch tables of the purge and the leaf sort: what one call leaves in
  // them is never read by the next; they are kept so that their room is.
  struct scratch_tables {
    std::vector<hit_node*> subtree;    // mark_subtree's stack
    std::vector<score_run> runs;       // the leaves' scores cut into runs
    std::vector<leaf_range> chosen;    // the worst leaves, as ranges
    std::vector<hit_node*> taken_out;  // children of the root taken out
    std::vector<hit_node*> from_root;
    std::vector<int> order;  // sort_leaves' slots and keys
    std::vector<double> key;
  } scratch;
};
// The hit structure of the current run context.
inline hit_structure_state& hits() {
  return *ctx().hits;
}

// FAIL_SCORE, as the hit structure compares scores with it.
inline double fail_score() {
  const settings_t& settings = kv17::settings();
  return static_cast<double>(settings.FAIL_SCORE);
}

// Set the current hit in hits: its pair of patterns, then its two symbols
// and their positions. The next add_hit_to_hit_structure adds that hit.
inline void set_current_driving(hit_structure_state& hits, sequence* pattern) {
  hits.driving_pattern = pattern;
  hits.root_pair_is_current = hits.root_indexed && pattern == hits.root_pair.first &&
                              hits.target_pattern == hits.root_pair.second;
}
// (A new target is mostly one of a new pair: whether it is the indexed one
// is left to the first hit of the pair to find out.)
inline void set_current_target(hit_structure_state& hits, sequence* pattern) {
  hits.target_pattern = pattern;
  hits.root_pair_is_current = false;
}
inline void set_current_hit_symbols(hit_structure_state& hits, symbol* driving_symbol, int d_pos,
                                    symbol* target_symbol, int t_pos) {
  hits.driving_symbol = driving_symbol;
  hits.d_pos = d_pos;
  hits.target_symbol = target_symbol;
  hits.t_pos = t_pos;
}
// The same in the hit structure of the current run context.
inline void set_current_driving(sequence* pattern) {
  set_current_driving(hits(), pattern);
}
inline void set_current_target(sequence* pattern) {
  set_current_target(hits(), pattern);
}
inline void set_current_hit_symbols(symbol* driving_symbol, int d_pos, symbol* target_symbol,
                                    int t_pos) {
  set_current_hit_symbols(hits(), driving_symbol, d_pos, target_symbol, t_pos);
}

// Starts the hit structure of a cycle: deletes hits().root and makes a fresh
// one, empties every slot (their alignments must have been taken) and
// restores leaf_order to slot order. Allocates the tables when their size
// has changed.
void reset_hit_structure();

// Adds the current hit below every node of its pair that it can follow (the
// root when none): new nodes take the slot of the leaf they extend or a free
// slot. When the new leaves would not fit, purges first and adds again.
// REQUIRES: the current hit is set.
// Ends the run when the hit makes more than kHitNodeArraySize nodes or the
// slots still do not suffice after a purge.
void add_hit_to_hit_structure();
// The same in hits, the hit structure of the current run context.
void add_hit_to_hit_structure(hit_structure_state& hits);
// The hit of the given symbols and positions, in the current pair of the
// current context's hit structure.
void add_hit_to_hit_structure(symbol* driving_symbol, int d_pos, symbol* target_symbol, int t_pos);
// Reads what every hit of the current cycle is placed with (FAIL_SCORE,
// whether it is cycle 1) for add_hit_to_hit_structure(hits).
void begin_placing_hits(hit_structure_state& hits);

// Adds a whole bracket-mode hit sequence (head and the records linked after
// it) as one chain below the root, sharing the nodes it has in common with
// earlier chains; its last node takes a free slot. Does not take the records
// over. Ends the run when no slot is free.
void add_sequence_to_hit_structure(hit_record* head);

// Writes the tree under hits().root, depth first, each node before its
// children.
void print_hit_structure();

// The running scores (NSC, EC) of a new node of the current hit below parent.
std::pair<double, double> hit_node_scores(hit_node* parent);

// Deletes the tree of the cycle and anything pending, frees the tables.
void reset_hit_structure_state();

// The start of a run's hit structure: makes the template node and a first
// root, in this order (their identifiers come first).
void begin_hit_structure();
// The end of a cycle's hit structure: deletes its tree (and the index of
// its root's children).
void release_hit_root();

}  // namespace kv17
