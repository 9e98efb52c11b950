// The index of the root's children: those of the hit structure's root that
// belong to the current pair of patterns, and of those the ones a new hit
// may follow (hit_structure_state::root_pair_children and root_pair_open).
// The steps taken for every hit are inline here; the rare ones are out of
// line.
#pragma once

#include <vector>

#include "align/hit_node.h"
#include "align/hit_structure.h"
#include "model/sequence.h"

namespace kv17 {

// Targets with identifiers beyond this are searched for like a driver that
// came back, so that the table of runs stays small.
constexpr int kMaxRunTableIdentifier = 1 << 22;

// Lists c, a child of the root of the current pair, in the index of the
// root's children.
void add_root_child(hit_structure_state& hits, hit_node* c);

// Lists anew, from root_pair_children, the ones above fail.
void reopen_root_children(double fail);

// Starts the index of the root's children for a root not indexed before.
void start_root_index();

// Starts the run of pairs of the driving pattern driver.
void start_driver_run(sequence* driver);

// Lists the children of hit_root that belong to the pair of driving and
// target, in child order.
void list_root_children_of_pair(sequence* driving, sequence* target);

// Lists c, of the given CD and positions, among the children of the root a
// hit may follow, when its CD is above open_fail.
inline void add_open_root_child(hit_structure_state& hits, hit_node* c, double cd, int d, int t) {
  if (!(cd > hits.open_fail)) return;
  std::vector<hit_structure_state::root_child>& open = hits.root_pair_open;
  if (!open.empty() && d < open.back().d_pos) hits.root_open_in_d_order = false;
  open.push_back({c, d, t});
}

// Empties the lists of the root's children of the current pair. (Inline: it
// is done at every change of pair.) The open ones are listed for the
// FAIL_SCORE hits are placed with (begin_placing_hits lists them again when
// that changes), so that placing tests only their positions.
inline void clear_root_children() {
  hits().root_pair_children.clear();
  hits().root_pair_open.clear();
  hits().root_open_in_d_order = true;
  hits().open_fail = hits().placing.fail;
}

// Makes root_pair_children the children of hit_root that belong to the
// current pair of patterns, in child order. Read from the root's list only
// when the pair may have had children of the root before. (The rare steps
// are functions of their own, which keeps the common ones light.)
inline void index_root_children() {
  if (!hits().root_indexed) start_root_index();
  sequence* const driving = hits().driving_pattern;
  sequence* const target = hits().target_pattern;
  if (driving != hits().root_pair.first || target != hits().root_pair.second) {
    if (driving != hits().run_driver) start_driver_run(driving);
    hits().root_pair = {driving, target};
    clear_root_children();
    bool may_have_children = hits().search_root_children || !target || target->identifier < 0 ||
                             target->identifier >= kMaxRunTableIdentifier;
    if (!may_have_children) {
      int id = target->identifier;
      may_have_children = id < static_cast<int>(hits().target_run.size()) &&
                          hits().target_run[id] == hits().driver_run;
    }
    if (hits().root && may_have_children) list_root_children_of_pair(driving, target);
  }
  hits().root_pair_is_current = true;
}

// The children of hit_root that belong to the current pair of patterns.
inline std::vector<hit_structure_state::root_child>& root_children_of_current_pair(
    hit_structure_state& hits) {
  if (!hits.root_pair_is_current) index_root_children();  // (current only when indexed)
  return hits.root_pair_children;
}

// Lists child, a new child of the root of the current pair of the given CD
// and positions, in the index of the root's children. REQUIRES: the index is
// that of the current pair.
[[gnu::always_inline]] inline void index_new_root_child(hit_structure_state& hits, hit_node* child,
                                                        double cd, int d, int t) {
  std::vector<hit_structure_state::root_child>& list = hits.root_pair_children;
  if (list.empty()) {
    sequence* target = hits.root_pair.second;
    if (target && target->identifier >= 0 && target->identifier < kMaxRunTableIdentifier) {
      if (target->identifier >= static_cast<int>(hits.target_run.size()))
        hits.target_run.resize(target->identifier + 1, 0);
      hits.target_run[target->identifier] = hits.driver_run;
    }
  }
  list.push_back({child, d, t});
  add_open_root_child(hits, child, cd, d, t);
}

}  // namespace kv17
