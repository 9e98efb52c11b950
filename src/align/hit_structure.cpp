#include "align/hit_structure.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <limits>

#include "align/align_state.h"
#include "align/bracket_matching.h"
#include "align/checks.h"
#include "align/hit_node.h"
#include "align/leaf_table.h"
#include "align/purge.h"
#include "align/root_index.h"
#include "align/worst_leaves.h"
#include "ground/failure.h"
#include "ground/report.h"
#include "ground/run_context.h"
#include "ground/run_state.h"
#include "ground/settings.h"
#include "model/model_state.h"
#include "model/sequence.h"
#include "model/symbol.h"

namespace kv17 {

// The new nodes copy the current hit from hits as it stands.
static_assert(hit_node_hit_layout<hit_structure_state>() && hit_node_hit_layout<hit_node>());

namespace {

void start_placing(hit_structure_state& hits) {
  placing_hit& placing = hits.placing;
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
  } else if (hits.fe_sort < placing.root_rows) {
    // take_leaf_slot, its checks known to pass below root_rows.
    slot = hits.leaf_order[hits.fe_sort];
    hits.fe_sort += 1;
  } else {
    slot = take_leaf_slot(hits);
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
  // The hit's positions and FAIL_SCORE are read once for the walk.
  const int d = hits.d_pos;
  const int t = hits.t_pos;
  const double fail = hits.placing.fail;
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

// The first of the open children of the root of the current pair that the
// current hit can follow, or the end of the list. Their CD is above
// FAIL_SCORE (they were listed for it, and a node's scores do not change
// while hits are placed), so only the positions are tested.
inline const hit_structure_state::root_child* first_open_followed(const hit_structure_state& hits) {
  const int d = hits.d_pos;
  const int t = hits.t_pos;
  const hit_structure_state::root_child* c = hits.root_pair_open.data();
  const hit_structure_state::root_child* const end = c + hits.root_pair_open.size();
  for (; c != end; ++c) {
    if (c->d_pos >= d) {
      if (hits.root_open_in_d_order) return end;  // so do all after it
      continue;
    }
    if (c->t_pos < t) return c;
  }
  return end;
}

// Walks the open children of the root of the current pair for the current
// hit from first, the first of them that it follows (first_open_followed),
// as place_hit does: at_leaf is called for every node that the hit is placed
// below, in order. Returns their number.
template <void (*at_leaf)(hit_structure_state&, hit_node*)>
inline int walk_open_root_children(hit_structure_state& hits,
                                   const hit_structure_state::root_child* first) {
  int made = 0;
  const hit_structure_state::root_child* const end =
      hits.root_pair_open.data() + hits.root_pair_open.size();
  // (first is tested again: one place of the walk below keeps the code small.
  // Only the positions are tested, as in first_open_followed.)
  for (const hit_structure_state::root_child* c = first; c != end; ++c) {
    if (c->d_pos >= hits.d_pos) {
      if (hits.root_open_in_d_order) break;  // so do all after it
      continue;
    }
    if (c->t_pos < hits.t_pos) made = place_below<at_leaf>(hits, c->node, made);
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
  walk_open_root_children<find_new_leaf>(hits, first_open_followed(hits));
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

// One new node of the current hit below the root; false when it does not
// fit, with the tree and the slots left as they were (the node has still
// taken its identifier).
inline bool place_root_child(hit_structure_state& hits) {
  const int fe_sort = hits.fe_sort;
  // placing.root_rows is rows when the slot tables have as many entries, so
  // that the checks of take_leaf_slot are known to pass below it.
  if (fe_sort + 1 >= hits.placing.root_rows) {
    if (fe_sort + 1 >= hits.rows) {
      next_hit_node_identifier();  // the node that did not fit
      return false;
    }
    if (fe_sort >= static_cast<int>(hits.leaf_order.size()))
      fatal_error("No leaf_array[] entries left");
  }
  const int slot = hits.leaf_order[fe_sort];  // a slot number: free slots are never -1
  hits.fe_sort = fe_sort + 1;
  std::pair<double, double> scores = root_child_scores(hits);
  hit_node* node = hits.root->add_child(scores.first, scores.second, hits, slot);
  hits.leaf_array[slot] = node;
  index_new_root_child(hits, node, node->CD, hits.d_pos, hits.t_pos);  // made current above
  return true;
}

void place_hit_after_purge(hit_structure_state& hits);

// Places the current hit below every node that it can follow and whose own
// children it cannot follow; below the root when it can follow none. When
// the new leaves do not fit in the slots, the tree and the slots are left as
// they were (the new nodes have still taken their identifiers) and the hit
// is placed again after a purge. (Out of line, and the purge within, so that
// add_hit_to_hit_structure ends by jumping here.)
[[gnu::noinline]] void place_hit(hit_structure_state& hits) {
  start_placing(hits);
  // Only the root's children of the current pair whose CD was above
  // FAIL_SCORE can pass the test (begin_placing_hits listed them for the
  // current FAIL_SCORE). The lists are not changed while the hit is placed.
  root_children_of_current_pair(hits);
  const hit_structure_state::root_child* const first = first_open_followed(hits);
  if (first == hits.root_pair_open.data() + hits.root_pair_open.size()) {
    if (!place_root_child(hits)) place_hit_after_purge(hits);
    return;
  }
  placing_hit& placing = hits.placing;
  placing.fe_sort = hits.fe_sort;
  placing.rows = hits.rows;
  const int made = walk_open_root_children<add_new_leaf>(hits, first);
  if (placing.fe_sort + made >= placing.rows) {
    if (placing.fe_sort + made >= hits.rows) {
      undo_new_nodes(hits, made);
      place_hit_after_purge(hits);
      return;
    }
    fatal_error("No leaf_array[] entries \t\t\t\tleft");  // a slot was missing
  }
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

}  // namespace

void reset_hit_structure() {
  if (static_cast<int>(hits().leaf_array.size()) != (hits().rows > 0 ? hits().rows : 0) ||
      hits().hit_node_array.empty())
    allocate_hit_tables();
  release_hit_root();
  hits().root = new hit_node();
  hits().node_identifiers = &identifiers().hit_node;
  for (int i = 0; i < static_cast<int>(hits().leaf_array.size()); ++i) {
    hits().leaf_array[i] = nullptr;
    hits().leaf_alignments[i] = nullptr;
    hits().leaf_order[i] = i;
  }
  hits().fe_sort = 0;
  hits().root_indexed = false;
  hits().root_pair_is_current = false;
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

namespace {
// The hit placed again after a purge made room for it, when it did not fit
// in the slots; the run ends when it still does not.
[[gnu::noinline]] void place_hit_after_purge(hit_structure_state& hits) {
  if (hits.placing.after_purge) fatal_error("Too little space in leaf_array[]");
  hits.placing.after_purge = true;
  purge_hit_structure();
  place_hit(hits);
  hits.placing.after_purge = false;
}
}  // namespace

void begin_placing_hits(hit_structure_state& hits) {
  hits.node_identifiers = &identifiers().hit_node;
  hits.placing.after_purge = false;
  const double fail = fail_score();
  hits.placing.fail = fail;
  hits.placing.first_cycle = run().cycle_number == 1;
  const int rows = hits.rows;
  hits.placing.root_rows = rows <= static_cast<int>(hits.leaf_order.size()) ? rows : 0;
  // The open children of the root were listed for this FAIL_SCORE.
  if (hits.root_indexed && hits.open_fail != fail) reopen_root_children(fail);
}

void add_hit_to_hit_structure(hit_structure_state& hits) {
  place_hit(hits);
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
  hits.node_identifiers = &identifiers().hit_node;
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
  hits.root_pair_is_current = false;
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
