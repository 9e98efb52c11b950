#include "align/purge.h"

#include <ctime>
#include <vector>

#include "align/checks.h"
#include "align/hit_node.h"
#include "align/root_index.h"
#include "align/worst_leaves.h"
#include "ground/failure.h"
#include "ground/report.h"
#include "ground/run_context.h"
#include "ground/run_state.h"
#include "ground/settings.h"

namespace kv17 {

namespace {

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
      while (parent != root && parent->has_one_child() && parent->slot < 0 && parent->parent) {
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
                  ",\nSifting time = ", t, " seconds,\nSifting time per item = ", t / hits.fe_sort,
                  " seconds\n\n");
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
        while (parent->has_one_child() && parent != root) {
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

}  // namespace kv17
