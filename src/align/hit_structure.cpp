#include "align/hit_structure.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <limits>

#include "align/align_state.h"
#include "align/bracket_matching.h"
#include "align/checks.h"
#include "align/hit_node.h"
#include "align/leaf_sort.h"
#include "align/worst_leaves.h"
#include "ground/failure.h"
#include "ground/report.h"
#include "ground/run_context.h"
#include "ground/run_state.h"
#include "ground/settings.h"
#include "model/sequence.h"
#include "model/symbol.h"

namespace kv17 {

// The new nodes copy the current hit from hits as it stands.
static_assert(hit_node_hit_layout<hit_structure_state>() && hit_node_hit_layout<hit_node>());

namespace {

double fail_score() {
  const settings_t& settings = kv17::settings();
  return static_cast<double>(settings.FAIL_SCORE);
}

// The sort and sifting key of a score: a score that is not a number counts
// as minus infinity, so that every comparison has an answer.
double score_key(double cd) {
  return std::isnan(cd) ? -std::numeric_limits<double>::infinity() : cd;
}

// Lists c, of the given CD and positions, among the children of the root a
// hit may follow, when its CD is above open_fail.
inline void add_open_root_child(hit_structure_state& hits, hit_node* c, double cd, int d, int t) {
  if (!(cd > hits.open_fail)) return;
  std::vector<hit_structure_state::root_child>& open = hits.root_pair_open;
  if (!open.empty() && d < open.back().d_pos) hits.root_open_in_d_order = false;
  open.push_back({c, d, t});
}

void add_root_child(hit_structure_state& hits, hit_node* c) {
  hits.root_pair_children.push_back({c, c->d_pos, c->t_pos});
  add_open_root_child(hits, c, c->CD, c->d_pos, c->t_pos);
}

// Lists anew, from root_pair_children, the ones above fail.
void reopen_root_children(double fail) {
  hit_structure_state& hits = kv17::hits();
  hits.open_fail = fail;
  hits.root_pair_open.clear();
  hits.root_open_in_d_order = true;
  for (const hit_structure_state::root_child& c : hits.root_pair_children)
    add_open_root_child(hits, c.node, c.node->CD, c.d_pos, c.t_pos);
}

// Empties the lists of the root's children of the current pair.
void clear_root_children() {
  hits().root_pair_children.clear();
  hits().root_pair_open.clear();
  hits().root_open_in_d_order = true;
  hits().open_fail = fail_score();
}

// Targets with identifiers beyond this are searched for like a driver that
// came back, so that the table of runs stays small.
constexpr int kMaxRunTableIdentifier = 1 << 22;

// Starts the index of the root's children for a root not indexed before.
void start_root_index() {
  hits().root_indexed = true;
  hits().root_pair = {nullptr, nullptr};
  clear_root_children();
  hits().driver_run += 1;
  hits().run_driver = nullptr;
  hits().earlier_drivers.clear();
  // A root that was not made by reset_hit_structure may already hold
  // children.
  hits().root_had_children = hits().root && hits().root->has_children();
  hits().search_root_children = hits().root_had_children;
}

// Starts the run of pairs of the driving pattern driver.
void start_driver_run(sequence* driver) {
  hit_structure_state& hits = kv17::hits();
  if (hits.run_driver) hits.earlier_drivers.push_back(hits.run_driver);
  hits.run_driver = driver;
  hits.driver_run += 1;
  hits.search_root_children = hits.root_had_children;
  for (sequence* d : hits.earlier_drivers)
    if (d == driver) hits.search_root_children = true;  // it came back
}

// Lists the children of hit_root that belong to the pair of driving and
// target, in child order.
void list_root_children_of_pair(sequence* driving, sequence* target) {
  hit_structure_state& hits = kv17::hits();
  for (hit_node* c = hits.root->first_child; c; c = c->next_sibling)
    if (c->driving_pattern == driving && c->target_pattern == target) add_root_child(hits, c);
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
inline std::vector<hit_structure_state::root_child>& root_children_of_current_pair(hit_structure_state& hits) {
  if (!hits.root_indexed || !hits.root_pair_is_current) index_root_children();
  return hits.root_pair_children;
}

// Lists child, a new child of the root of the current pair of the given CD
// and positions, in the index of the root's children. REQUIRES: the index is
// that of the current pair.
inline void index_new_root_child(hit_structure_state& hits, hit_node* child, double cd, int d, int t) {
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


void start_placing(hit_structure_state& hits) {
  placing_hit& placing = hits.placing;
  placing.d_pos = hits.d_pos;
  placing.t_pos = hits.t_pos;
  placing.nsc_add = -0.0;
  placing.ec_sub = 0.0;
  if (placing.first_cycle) {
    placing.nsc_add = hits.driving_symbol->bit_cost;
  } else if (hits.driving_symbol->status == ID || hits.target_symbol->status == ID) {
    placing.ec_sub = hits.target_symbol->bit_cost;
  }
}

// Links a new node of the current hit below parent (not the root), in the
// slot of parent when parent is a leaf with one, else in a free slot. Its
// scores are those hit_node_scores gives. Nothing else is recorded to undo
// it: the walk that made it finds it again (see undo_new_nodes).
void add_new_leaf(hit_structure_state& hits, hit_node* parent) {
  placing_hit& placing = hits.placing;
  int slot = parent->slot;
  // The new node takes over the slot of the leaf it follows, if any.
  if (!parent->first_child && slot >= 0) {
    parent->slot = -1;
  } else {
    slot = take_leaf_slot();
    if (slot == -1) placing.rows = std::numeric_limits<int>::min();
  }
  hit_node* node = parent->add_child(parent->NSC + placing.nsc_add, parent->EC - placing.ec_sub,
                                     hits, slot);
  if (slot >= 0) hits.leaf_array[slot] = node;
}

// Lists the new node of the current hit below parent, its last child, for
// undo_new_nodes.
void find_new_leaf(hit_structure_state& hits, hit_node* parent) {
  hits.hit_node_array[hits.hit_node_count] = parent->last_child;
  hits.hit_node_count += 1;
}

// The first of c and the siblings after it that the current hit, at d and
// t with FAIL_SCORE fail, can follow (they are children of a node whose
// children_in_d_order is in_d_order), or none.
inline hit_node* first_followed(hit_node* c, bool in_d_order, int d, int t, double fail) {
  if (in_d_order) {
    for (; c && c->d_pos < d; c = c->next_sibling)  // all after one at d or beyond are too
      if (c->t_pos < t && c->CD > fail) return c;
  } else {
    for (; c; c = c->next_sibling)
      if (c->d_pos < d && c->t_pos < t && c->CD > fail) return c;
  }
  return nullptr;
}

// Places the current hit below every node under top (not the root) that it
// can follow and whose own children it cannot follow, depth first in child
// order. Every node below a child of the root belongs to that child's pair
// of patterns, so only the score and the positions are tested. A new node
// has the hit's d_pos, so the walk never follows one, and it is linked at
// once; the walk goes back up by the parents, so it needs no stack.
// Walked again with the new nodes in the tree, it meets the same nodes in
// the same order, as it never follows a new node: at_leaf is add_new_leaf,
// or find_new_leaf for that second walk.
// Returns made, the number of new nodes of the hit before, with those it
// adds.
template <void (*at_leaf)(hit_structure_state&, hit_node*)>
int place_below(hit_structure_state& hits, hit_node* top, int made) {
  placing_hit& placing = hits.placing;
  // The hit's positions and FAIL_SCORE are read once for the walk.
  const int d = placing.d_pos;
  const int t = placing.t_pos;
  const double fail = placing.fail;
  hit_node* n = top;
  for (;;) {
    while (n->first_child) {
      hit_node* c = first_followed(n->first_child, n->children_in_d_order, d, t, fail);
      if (!c) break;
      n = c;
    }
    at_leaf(hits, n);
    made += 1;
    if (made >= kHitNodeArraySize) fatal_error("hit_node_array[] is too small.");
    // The next node to place below: a later sibling the hit follows, of n or
    // of one of its ancestors up to top.
    for (;;) {
      if (n == top) return made;
      hit_node* parent = n->parent;
      if (hit_node* s = first_followed(n->next_sibling, parent->children_in_d_order, d, t, fail)) {
        n = s;
        break;
      }
      n = parent;
    }
  }
}

// Walks the open children of the root of the current pair for the current
// hit, as place_hit does: at_leaf is called for every node that the hit is
// placed below, in order. Returns their number.
template <void (*at_leaf)(hit_structure_state&, hit_node*)>
inline int walk_open_root_children(hit_structure_state& hits) {
  placing_hit& placing = hits.placing;
  int made = 0;
  const double fail = placing.fail;
  // The positions and the order of the list are read from where they are
  // kept for each entry, which saves keeping them aside across the walk.
  for (const hit_structure_state::root_child& c : hits.root_pair_open) {
    if (c.d_pos >= placing.d_pos) {
      if (hits.root_open_in_d_order) break;  // so do all after it
      continue;
    }
    if (c.t_pos < placing.t_pos && c.node->CD > fail) {
      made = place_below<at_leaf>(hits, c.node, made);
    }
  }
  return made;
}

// Takes the new nodes of the hit out of the tree again, in reverse order,
// restoring the slots, fe_sort and children_in_d_order as they were, and
// deletes them (made of them). Their identifiers stay used. They are found by
// walking again; a new node took a fresh slot when that slot is the last
// one taken that is not given back yet (free slots hold no leaf), and else
// its parent's.
void undo_new_nodes(hit_structure_state& hits, int made) {
  placing_hit& placing = hits.placing;
  hits.hit_node_count = 0;
  walk_open_root_children<find_new_leaf>(hits);
  if (hits.hit_node_count != made) fatal_error("The new hit nodes were not found again.");
  const int* const order = hits.leaf_order.data();
  int fresh_end = hits.fe_sort;
  for (int i = made - 1; i >= 0; --i) {
    hit_node* node = hits.hit_node_array[i];
    hit_node* parent = node->parent;
    parent->extract_last_child();
    if (node->cleared_parent_d_order) parent->children_in_d_order = true;
    const int slot = node->slot;
    if (slot >= 0) {
      if (fresh_end > placing.fe_sort && order[fresh_end - 1] == slot) {
        hits.leaf_array[slot] = nullptr;
        fresh_end -= 1;
      } else {
        hits.leaf_array[slot] = parent;
        parent->slot = slot;
      }
    }
  }
  hits.fe_sort = placing.fe_sort;
  for (int i = 0; i < made; ++i) delete hits.hit_node_array[i];
  hits.hit_node_count = 0;
}

// The running scores (NSC, EC) of a new node of the current hit below the
// root, as hit_node_scores gives them. What the hit adds is read from
// placing: in the first cycle nsc_add is the driving symbol's bit_cost, and
// later ec_sub is the target symbol's bit_cost or +0.0, which leaves the EC
// as it is.
inline std::pair<double, double> root_child_scores(const hit_structure_state& hits) {
  const placing_hit& placing = hits.placing;
  const sequence* d = hits.driving_pattern;
  const sequence* t = hits.target_pattern;
  if (placing.first_cycle) return {t->NSC + placing.nsc_add, t->EC};
  return {d->NSC + t->NSC, (d->EC + t->EC) - placing.ec_sub};
}

// Places the current hit below every node that it can follow and whose own
// children it cannot follow; below the root when it can follow none. True
// when the new leaves fit in the slots; otherwise the tree and the slots are
// left as they were (the new nodes have still taken their identifiers).
inline bool place_hit(hit_structure_state& hits) {
  placing_hit& placing = hits.placing;
  placing.fe_sort = hits.fe_sort;
  placing.rows = hits.rows;
  // Only the root's children of the current pair whose CD was above
  // FAIL_SCORE can pass the test. The lists are not changed while the hit
  // is placed.
  root_children_of_current_pair(hits);
  const double fail = placing.fail;
  if (hits.open_fail != fail) reopen_root_children(fail);
  const int made = walk_open_root_children<add_new_leaf>(hits);
  if (made == 0) {
    // One new node, below the root.
    hit_node* root = hits.root;
    const int fe_sort = hits.fe_sort;
    if (fe_sort + 1 >= hits.rows) {
      next_hit_node_identifier();  // the node that did not fit
      return false;
    }
    // take_leaf_slot, the bound by rows known to hold.
    if (fe_sort >= static_cast<int>(hits.leaf_order.size()))
      fatal_error("No leaf_array[] entries left");
    const int slot = hits.leaf_order[fe_sort];
    hits.fe_sort = fe_sort + 1;
    if (slot == -1) fatal_error("No leaf_array[] entries left");
    std::pair<double, double> scores = root_child_scores(hits);
    hit_node* node = root->add_child(scores.first, scores.second, hits, slot);
    hits.leaf_array[slot] = node;
    index_new_root_child(hits, node, node->CD, hits.d_pos, hits.t_pos);  // made current above
    return true;
  }
  if (placing.fe_sort + made >= placing.rows) {
    if (placing.fe_sort + made >= hits.rows) {
      undo_new_nodes(hits, made);
      return false;
    }
    fatal_error("No leaf_array[] entries \t\t\t\tleft");  // a slot was missing
  }
  return true;
}

// The first child of node for the current hit, made when there is none.
hit_node* find_or_add_hit_node(hit_structure_state& hits, hit_node* node) {
  if (node == hits.root) {
    for (const hit_structure_state::root_child& c : root_children_of_current_pair(hits))
      if (c.d_pos == hits.d_pos && c.t_pos == hits.t_pos) return c.node;
  } else {
    for (hit_node* c = node->first_child; c; c = c->next_sibling) {
      if (c->driving_pattern == hits.driving_pattern &&
          c->target_pattern == hits.target_pattern && c->d_pos == hits.d_pos &&
          c->t_pos == hits.t_pos)
        return c;
    }
  }
  std::pair<double, double> scores = hit_node_scores(node);
  hit_node* fresh = node->add_child(scores.first, scores.second, hits, -1);
  if (node == hits.root)  // indexed by the search above
    index_new_root_child(hits, fresh, fresh->CD, fresh->d_pos, fresh->t_pos);
  return fresh;
}

// The leaf at used position i of leaf_order, which must be there.
hit_node* used_leaf(hit_structure_state& hits, int i) {
  hit_node* leaf = hits.leaf_array[hits.leaf_order[i]];
  if (!leaf) fatal_error("NIL value for h_node1 \t\t\tin find_worst_leaf_nodes");
  return leaf;
}

// Marks top and every node below it for removal (a marked node's subtree is
// always marked already). The work list is kept from purge to purge.
// The slot of a marked node is emptied at once (only leaves hold slots).
void mark_removed(hit_node* n) {
  n->purge_removed = true;
  if (n->slot >= 0 && hits().leaf_array[n->slot] == n) hits().leaf_array[n->slot] = nullptr;
}

void mark_subtree(hit_node* top) {
  if (!top->first_child) {  // a leaf, as nearly every node a purge takes
    mark_removed(top);
    return;
  }
  std::vector<hit_node*>& stack = hits().scratch.subtree;
  stack.clear();
  stack.push_back(top);
  while (!stack.empty()) {
    hit_node* n = stack.back();
    stack.pop_back();
    if (n->purge_removed) continue;
    mark_removed(n);
    for (hit_node* c = n->first_child; c; c = c->next_sibling) stack.push_back(c);
  }
}

// Takes child out of parent's children, as hit_node::extract_child does, for
// a child that is to be deleted: its own links are left as they are.
inline void unlink_child(hit_node* parent, hit_node* child) {
  hit_node* before = child->previous_sibling;
  hit_node* after = child->next_sibling;
  (before ? before->next_sibling : parent->first_child) = after;
  (after ? after->previous_sibling : parent->last_child) = before;
  parent->count -= 1;
}

// Takes the chosen leaves of a purge (half_list) out of the tree under root
// the general way, in half_list order (see purge_hit_structure). A node that
// some slot may hold is only marked when it is taken out, and deleted (with
// what is below it) once the slots no longer refer to it; a leaf already
// taken away with an earlier one is passed over. So are the children of the
// root, which its lists refer to. The nodes taken out of their parents'
// lists are added to taken_out; root_child_gone is set when one of them is a
// child of root. Most chosen leaves are leaves indeed, held by their slot
// alone, with ancestors that hold no slot: the chain of those that go with
// such a leaf is taken out of the first ancestor that keeps other children
// and deleted at once.
void purge_chosen_leaves(hit_node* root, std::vector<hit_node*>& taken_out, bool& root_child_gone) {
  const bool one_slot_each = !hits().leaf_in_two_slots;
  hit_node* const* chosen = hits().half_list.data();
  const int chosen_count = hits().half_list_count;
  for (int i = 0; i < chosen_count; ++i) {
    hit_node* h = chosen[i];
    if (!h) fatal_error("NIL value for h_node in \t\tpurge_hit_structure");
    if (h->purge_removed) continue;
    hit_node* node = h;
    if (one_slot_each && !h->first_child && h->parent) {
      if (h->slot >= 0 && hits().leaf_array[h->slot] == h) hits().leaf_array[h->slot] = nullptr;
      // Each node of the chain is deleted as soon as it is known that its
      // parent goes too; the parent's list of children is then not needed.
      hit_node* parent = h->parent;
      while (parent != root && parent->count == 1 && parent->slot < 0 && parent->parent) {
        delete node;
        node = parent;
        node->first_child = nullptr;
        parent = node->parent;
      }
      parent->extract_child(node);
      if (parent == root) {
        node->purge_removed = true;
        taken_out.push_back(node);
        root_child_gone = true;
        continue;
      }
      delete node;
      if (parent->has_children()) continue;
      // An ancestor a slot may hold, or one without a parent: taken out as
      // any node of a chosen leaf that is not a leaf.
      mark_removed(parent);
      node = parent;
    } else {
      mark_subtree(h);
    }
    while (node != root && node->parent) {
      hit_node* parent = node->parent;
      parent->extract_child(node);
      taken_out.push_back(node);
      if (parent == root) root_child_gone = true;
      if (parent == root || parent->has_children()) break;
      mark_removed(parent);
      node = parent;
    }
  }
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

void reset_hit_structure() {
  if (static_cast<int>(hits().leaf_array.size()) != (hits().rows > 0 ? hits().rows : 0) ||
      hits().hit_node_array.empty())
    allocate_hit_tables();
  release_hit_root();
  hits().root = new hit_node();
  for (int i = 0; i < static_cast<int>(hits().leaf_array.size()); ++i) {
    hits().leaf_array[i] = nullptr;
    hits().leaf_alignments[i] = nullptr;
    hits().leaf_order[i] = i;
  }
  hits().fe_sort = 0;
  hits().root_indexed = false;
  hits().leaf_in_two_slots = false;
  hits().inner_node_slots = false;
  start_duplicate_search();
}

std::pair<double, double> hit_node_scores(hit_node* parent) {
  double nsc;
  double ec;
  bool from_root = parent == hits().root;
  if (run().cycle_number == 1) {
    nsc = (from_root ? hits().target_pattern->NSC : parent->NSC) + hits().driving_symbol->bit_cost;
    ec = from_root ? hits().target_pattern->EC : parent->EC;
  } else {
    if (from_root) {
      nsc = hits().driving_pattern->NSC + hits().target_pattern->NSC;
      ec = hits().driving_pattern->EC + hits().target_pattern->EC;
    } else {
      nsc = parent->NSC;
      ec = parent->EC;
    }
    if (hits().driving_symbol->status == ID || hits().target_symbol->status == ID)
      ec = ec - hits().target_symbol->bit_cost;
  }
  return {nsc, ec};
}

int take_leaf_slot() {
  hit_structure_state& hits = kv17::hits();
  if (hits.fe_sort >= hits.rows || hits.fe_sort >= static_cast<int>(hits.leaf_order.size()))
    return -1;
  int slot = hits.leaf_order[hits.fe_sort];
  hits.fe_sort += 1;
  return slot;
}

namespace {
// The hit placed again after a purge made room for it.
void place_hit_after_purge(hit_structure_state& hits) {
  purge_hit_structure();
  if (!place_hit(hits)) fatal_error("Too little space in leaf_array[]");
}
}  // namespace

void begin_placing_hits(hit_structure_state& hits) {
  hits.placing.fail = fail_score();
  hits.placing.first_cycle = run().cycle_number == 1;
}

void add_hit_to_hit_structure(hit_structure_state& hits) {
  start_placing(hits);
  if (place_hit(hits)) return;
  place_hit_after_purge(hits);
}

void add_hit_to_hit_structure(symbol* driving_symbol, int d_pos, symbol* target_symbol, int t_pos) {
  run_context& c = ctx();
  c.run.tally.hits_added += 1;
  hit_structure_state& hits = *c.hits;
  set_current_hit_symbols(hits, driving_symbol, d_pos, target_symbol, t_pos);
  add_hit_to_hit_structure(hits);
}

void add_hit_to_hit_structure() {
  hit_structure_state& hits = kv17::hits();
  begin_placing_hits(hits);
  run().tally.hits_added += 1;
  add_hit_to_hit_structure(hits);
}

void add_sequence_to_hit_structure(hit_record* head) {
  hit_structure_state& hits = kv17::hits();
  hit_node* node = hits.root;
  for (hit_record* r = head; r; r = r->next) {
    set_current_hit_symbols(hits, r->driving_symbol, r->d_pos, r->target_symbol, r->t_pos);
    node = find_or_add_hit_node(hits, node);
    run().tally.hits_added += 1;
  }
  int slot = take_leaf_slot();
  if (slot == -1)
    fatal_error("No leaf_array[] entries left in \t\t\tadd_sequence_to_hit_structure()");
  // A chain that ends at a leaf already in a slot leaves that leaf in two
  // slots; a purge then looks for removed leaves in every slot.
  if (node->slot >= 0 && hits.leaf_array[node->slot] == node) hits.leaf_in_two_slots = true;
  hits.inner_node_slots = true;
  hits.leaf_array[slot] = node;
  node->slot = slot;
}

namespace {

// The leaves find_worst_leaf_nodes chooses, as ranges of the used leaves in
// leaf order.
struct worst_leaf_ranges {
  const int* order;  // leaf_order: the used slots in leaf order
  hit_node* const* leaf_array;
  const leaf_range* ranges;
  int count;  // of ranges
};

// Chooses the leaves as find_worst_leaf_nodes does (with its checks and its
// writing of the sifting time), without writing them to half_list.
worst_leaf_ranges choose_worst_leaf_ranges() {
  hit_structure_state& hits = kv17::hits();
  // The sifting time is written only under AUDIT_TRAIL.
  const bool timed = settings().AUDIT_TRAIL;
  clock_t start = timed ? clock() : 0;
  hits.half_list_count = 0;
  int half_fe_sort = hits.fe_sort / 2;
  if (half_fe_sort < 1) fatal_error("Too few entries in half_list[]");
  if (half_fe_sort > hits.half_list_capacity ||
      half_fe_sort > static_cast<int>(hits.half_list.size()))
    fatal_error("Anomalous value for half_fe_sort in find_mid");

  // The list keeps the half_fe_sort leaves of lowest score met so far; each
  // further leaf below the greatest of them replaces the first entry holding
  // that greatest score (when it is above FAIL_SCORE; otherwise the entry
  // replaced last is replaced again). The purge needs only which leaves the
  // list ends with.
  // The leaves are read once, in leaf order, and their scores cut into runs
  // of the same score on the way (the first half's apart from the later
  // leaves').
  std::vector<score_run>& runs = hits.scratch.runs;
  std::vector<leaf_range>& chosen = hits.scratch.chosen;
  const int n = hits.fe_sort;
  if (static_cast<int>(runs.size()) < n) runs.resize(n);
  score_run* run_list = runs.data();
  score_run* next_run = run_list;
  auto read_leaves = [&](int from, int to) {
    hit_node* first = used_leaf(hits, from);
    double score = first->CD;
    int start = from;
    // Unrolled, which saves up to 1.2% of the instructions (callgrind,
    // release build: identical10k 1.2%, identical20k 1.1%, grammar80 and
    // grammar80x 0.5%, heavy 0.5%).
#pragma GCC unroll 4
    for (int i = from + 1; i < to; ++i) {
      hit_node* leaf = used_leaf(hits, i);
      if (same_score(leaf->CD, score)) continue;
      *next_run++ = {score, start, i};
      score = leaf->CD;
      start = i;
    }
    *next_run++ = {score, start, to};
  };
  read_leaves(0, half_fe_sort);
  const int first_runs = static_cast<int>(next_run - run_list);
  if (half_fe_sort < n) read_leaves(half_fe_sort, n);
  const int run_count = static_cast<int>(next_run - run_list);
  const int ranges =
      choose_worst_leaves(run_list, first_runs, run_count, half_fe_sort, fail_score(), chosen);
  if (timed) {
    clock_t end = clock();
    double t = static_cast<double>(end - start) / CLOCKS_PER_SEC;
    report_puts("Finding worst leaf nodes started and finished.\n(");
    write_cycle_label();
    report_printf("%s%d%s%g%s%g%s", ")\n\nNumber of items = ", hits.fe_sort,
                  ",\nSifting time = ", t,
                  " seconds,\nSifting time per item = ", t / hits.fe_sort, " seconds\n\n");
  }
  return {hits.leaf_order.data(), hits.leaf_array.data(), chosen.data(), ranges};
}

}  // namespace

void find_worst_leaf_nodes() {
  const worst_leaf_ranges w = choose_worst_leaf_ranges();
  hit_node** out = hits().half_list.data();
  for (int k = 0; k < w.count; ++k) {
    const leaf_range r = w.ranges[k];
    for (int t = 0; t < r.count; ++t) *out++ = w.leaf_array[w.order[r.first + t]];
  }
  hits().half_list_count = static_cast<int>(out - hits().half_list.data());
}

void purge_hit_structure() {
  hit_structure_state& hits = kv17::hits();
  run().tally.purges += 1;
  int before = hits.fe_sort;
  if (settings().AUDIT_TRAIL) {
    report_puts("PURGING OF HIT_STRUCTURE (");
    write_cycle_label();
    report_printf("%s%d%s", ")\n\nValue of fe_sort at start = ", hits.fe_sort, "\n\n");
  }

  // Each chosen leaf goes, with every node below it and every ancestor it
  // leaves without children (never hit_root). While only leaves hold slots,
  // each its own (no whole hit sequence was added), the chain of those that
  // go with a chosen leaf is taken out of the first ancestor that keeps
  // other children and deleted at once, as nothing refers to it any more;
  // only a child of the root that the root's lists may refer to waits until
  // they no longer do. Otherwise the chosen leaves go as purge_chosen_leaves says.
  hit_node* root = hits.root;
  std::vector<hit_node*>& taken_out = hits.scratch.taken_out;
  taken_out.clear();
  std::vector<hit_node*>& from_root = hits.scratch.from_root;
  hit_node** next_from_root = nullptr;
  const bool one_slot_each = !hits.leaf_in_two_slots;
  bool root_child_gone = false;
  int chosen_count = 0;
  const bool clean = !hits.inner_node_slots && one_slot_each;
  if (clean) {
    // Only leaves hold slots, each its own: every chosen leaf is a leaf
    // indeed, with a parent, and none is below another or in the chain of
    // another, while no ancestor holds a slot. The leaves are taken from
    // the ranges chosen, without half_list.
    const worst_leaf_ranges w = choose_worst_leaf_ranges();
    hit_node** leaf_array = hits.leaf_array.data();
    // The root's children that go (no more than the leaves chosen) and may
    // be in the lists of the root's children, those of the pair the lists
    // were made for, kept for the lists and deleted after them. The others
    // are in no list and are given back at once; the lists change only when
    // one of the kept ones goes.
    sequence* const listed_driving = hits.root_pair.first;
    sequence* const listed_target = hits.root_pair.second;
    if (from_root.size() < static_cast<size_t>(hits.fe_sort)) from_root.resize(hits.fe_sort);
    next_from_root = from_root.data();
    for (int k = 0; k < w.count; ++k) {
      const int* next = w.order + w.ranges[k].first;
      const int* range_end = next + w.ranges[k].count;
      chosen_count += w.ranges[k].count;
      for (; next != range_end; ++next) {
        const int slot = *next;  // the leaf's own slot
        hit_node* node = leaf_array[slot];
        leaf_array[slot] = nullptr;
        hit_node* parent = node->parent;
        // The chain's nodes have no children left when they go (each one's
        // only child went just before), so they are given back without their
        // destructor, which would only look for children.
        while (parent->count == 1 && parent != root) {
          hit_node::operator delete(node, sizeof(hit_node));
          node = parent;
          parent = node->parent;
        }
        unlink_child(parent, node);
        if (parent == root && node->driving_pattern == listed_driving &&
            node->target_pattern == listed_target) {
          node->purge_removed = true;
          *next_from_root++ = node;
        } else {
          hit_node::operator delete(node, sizeof(hit_node));
        }
      }
    }
    root_child_gone = next_from_root != from_root.data();  // one the lists may hold
  } else {
    find_worst_leaf_nodes();
    chosen_count = hits.half_list_count;
    purge_chosen_leaves(root, taken_out, root_child_gone);
  }

  // No slot may go on referring to a removed node. Each was emptied when its
  // node was marked, unless a leaf was held by two slots.
  if (hits.leaf_in_two_slots) {
    for (int i = 0; i < hits.fe_sort; ++i) {
      int slot = hits.leaf_order[i];
      hit_node* n = hits.leaf_array[slot];
      if (n && n->purge_removed) hits.leaf_array[slot] = nullptr;
    }
  }
  // The lists of the root's children change only when one of them goes.
  if (hits.root_indexed && root_child_gone) {
    std::vector<hit_structure_state::root_child>& list = hits.root_pair_children;
    size_t kept = 0;
    for (size_t i = 0; i < list.size(); ++i)
      if (!list[i].node->purge_removed) list[kept++] = list[i];
    list.resize(kept);
    reopen_root_children(hits.open_fail);
  }
  // Those have no children left, while only leaves hold slots.
  if (clean) {
    for (hit_node** n = from_root.data(); n != next_from_root; ++n)
      hit_node::operator delete(*n, sizeof(hit_node));
  } else {
    for (hit_node* n : taken_out) delete n;
  }
  taken_out.clear();

  // Used slots in increasing slot order, then the free ones, each written in
  // its place in one pass given where the free ones start.
  const int n = static_cast<int>(hits.leaf_array.size());
  hit_node* const* leaves = hits.leaf_array.data();
  // Returns the count of used slots it met. (Never beyond the table when
  // used_before_free is at most that count.)
  auto order_slots = [&](int used_before_free) {
    int* const first = hits.leaf_order.data();
    int* next_used = first;
    int* next_free = first + used_before_free;
    // Unrolled, which saves up to 2.0% of the instructions (callgrind,
    // release build: identical10k 2.0%, identical20k 1.8%, grammar80x 0.9%,
    // grammar80 0.8%, heavy 0.8%).
#pragma GCC unroll 4
    for (int i = 0; i < n; ++i) {
      if (leaves[i])
        *next_used++ = i;
      else
        *next_free++ = i;
    }
    return static_cast<int>(next_used - first);
  };
  auto count_used = [&] {
    int used = 0;
    for (int i = 0; i < n; ++i) used += leaves[i] != nullptr;
    return used;
  };
  // When each chosen leaf freed its own slot, the count is known: the
  // fe_sort slots first in leaf_order all held leaves, and the purge emptied
  // chosen_count of them (no fewer can be used). Should more be used than
  // that, or when some chosen leaf was not a leaf of its own slot, the used
  // slots are counted.
  int used = clean ? hits.fe_sort - chosen_count : count_used();
  if (order_slots(used) != used) {
    used = count_used();
    order_slots(used);
  }
  hits.fe_sort = used;

  if (settings().AUDIT_TRAIL) {
    report_printf("%s%d%s%1.2f%s", "Value of fe_sort at end = ", hits.fe_sort,
                  "\n\nCurrent value of fe_sort is ",
                  static_cast<double>(hits.fe_sort) / static_cast<double>(before),
                  " of value before purging\n\n");
    report_puts("PURGE IS COMPLETED (");
    write_cycle_label();
    report_puts(")\n\n");
  }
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

void print_hit_structure() {
  report_puts("HIT STRUCTURE (");
  write_cycle_label();
  report_puts(")\n\n");
  // Depth-first, each node before its children, children in child order.
  std::vector<std::pair<hit_node*, int>> stack;
  if (hits().root) stack.push_back({hits().root, 0});
  while (!stack.empty()) {
    hit_node* node = stack.back().first;
    int depth = stack.back().second;
    stack.pop_back();
    for (int i = 0; i < depth; ++i) report_puts("  ");
    if (node == hits().root) {
      report_puts("hit_root");
    } else {
      node->write_id();
      report_puts(": ");
      if (node->driving_pattern) node->driving_pattern->write_id();
      report_printf("%s%s%s%d%s", ", ",
                    node->driving_symbol ? node->driving_symbol->text.c_str() : "", ", d_pos ",
                    node->d_pos, "; ");
      if (node->target_pattern) node->target_pattern->write_id();
      report_printf("%s%s%s%d%s%1.2f%s%1.2f%s%1.2f%s", ", ",
                    node->target_symbol ? node->target_symbol->text.c_str() : "", ", t_pos ",
                    node->t_pos, " (NSC = ", node->NSC, " EC = ", node->EC, ", CD = ", node->CD,
                    ")");
    }
    report_puts("\n");
    for (hit_node* c = node->last_child; c; c = c->previous_sibling)
      stack.push_back({c, depth + 1});
  }
  report_puts("\n");
  report_flush();
}

void begin_hit_structure() {
  hit_structure_state& hits = kv17::hits();
  hits.template_node = new hit_node();
  hits.root = new hit_node();
}

void release_hit_root() {
  hit_structure_state& hits = kv17::hits();
  delete hits.root;
  hits.root = nullptr;
  hits.root_indexed = false;
}

void reset_hit_structure_state() {
  release_hit_root();
  delete hits().template_node;
  hits().template_node = nullptr;
  for (sequence*& a : hits().leaf_alignments) {
    delete a;
    a = nullptr;
  }
  hits() = hit_structure_state();
}

}  // namespace kv17
