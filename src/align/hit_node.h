// A node of the hit structure: one hit, the last of the hit sequence that
// runs from a child of the root down to it, with the running scores of that
// sequence. Nodes are plain records linked into their parent's list of
// children; they come from a free list of equal-sized blocks, so a tree of
// millions of nodes is made and deleted without calls to the system heap.
#pragma once

#include <cstddef>
#include <cstring>

#include "model/block_pool.h"
#include "model/element.h"

namespace kv17 {

class sequence;
class symbol;

// True when Hit holds a hit as a hit node does, so that a new node copies it
// in a few moves: d_pos and t_pos side by side, and driving_pattern,
// driving_symbol, target_pattern and target_symbol in this order, without
// gaps.
template <class Hit>
constexpr bool hit_node_hit_layout() {
  return offsetof(Hit, t_pos) == offsetof(Hit, d_pos) + sizeof(int) &&
         offsetof(Hit, driving_symbol) == offsetof(Hit, driving_pattern) + sizeof(void*) &&
         offsetof(Hit, target_pattern) == offsetof(Hit, driving_pattern) + 2 * sizeof(void*) &&
         offsetof(Hit, target_symbol) == offsetof(Hit, driving_pattern) + 3 * sizeof(void*);
}

class hit_node final {
 public:
  // What the placing of a new hit reads of every node it passes, together.
  double CD = 0.0;
  int d_pos;  // the positions and the hit below are set by each constructor
  int t_pos;
  hit_node* next_sibling;
  hit_node* first_child;
  // The children are linked both ways, in the order they were appended; the
  // node owns them. (These four fields, which a new node starts empty,
  // stand together: see empty_links.)
  hit_node* last_child;
  double CR;
  // No child was appended after one of greater d_pos (hits mostly come in
  // d_pos order), so a walk for positions below some d_pos may stop early.
  // (These three flags are set at once: see start_flags.)
  bool children_in_d_order;
  // Set while a purge is in progress: the node is to be removed.
  bool purge_removed;
  // Appending this node cleared its parent's children_in_d_order, so that
  // taking it out again sets it back.
  bool cleared_parent_d_order;

  int identifier = 0;  // from the hit-node counter, taken on construction
  // (No count of the children is kept: it would be kept up for every node
  // made, and the purge only asks whether a node has one child.)
  int slot = -1;  // index of the leaf_array entry that holds this node, or -1
  double NSC = 0.0;
  double EC = 0.0;
  hit_node* parent = nullptr;  // not owned
  hit_node* previous_sibling = nullptr;
  // The hit (see hit_node_hit_layout).
  sequence* driving_pattern;
  symbol* driving_symbol;
  sequence* target_pattern;
  symbol* target_symbol;

  // Takes the next hit-node identifier; holds no hit.
  hit_node()
      : d_pos(-1),
        t_pos(-1),
        next_sibling(nullptr),
        first_child(nullptr),
        last_child(nullptr),
        CR(0.0),
        children_in_d_order(true),
        purge_removed(false),
        cleared_parent_d_order(false),
        identifier(next_hit_node_identifier()),
        driving_pattern(nullptr),
        driving_symbol(nullptr),
        target_pattern(nullptr),
        target_symbol(nullptr) {}
  // The new last child of parent for hit (as add_child makes it), in slot
  // (-1: none), after previous: takes the next identifier, from the counter
  // hit refers to (node_identifiers). Hit holds the hit as a node does (see
  // hit_node_hit_layout).
  template <class Hit>
  hit_node(hit_node* parent_node, hit_node* previous, double nsc, double ec, const Hit& hit,
           int in_slot)
      : CD(nsc - ec),
        identifier((*hit.node_identifiers)++),
        slot(in_slot),
        NSC(nsc),
        EC(ec),
        parent(parent_node),
        previous_sibling(previous) {
    empty_links();
    start_flags();
    // Copied as they stand, in a few moves.
    std::memcpy(&d_pos, &hit.d_pos, 2 * sizeof(int));
    std::memcpy(&driving_pattern, &hit.driving_pattern, 4 * sizeof(void*));
  }
  // Sets next_sibling, first_child, last_child and CR empty (null, 0.0: all
  // bits clear) at once.
  void empty_links() {
    static_assert(offsetof(hit_node, CR) == offsetof(hit_node, next_sibling) + 3 * sizeof(void*) &&
                  sizeof(double) == sizeof(void*));
    std::memset(static_cast<void*>(&next_sibling), 0, 4 * sizeof(void*));
  }
  // Sets the flags as a new node starts them (children_in_d_order only) in
  // one store, over the unused byte after them.
  void start_flags() {
    static_assert(
        offsetof(hit_node, purge_removed) == offsetof(hit_node, children_in_d_order) + 1 &&
        offsetof(hit_node, cleared_parent_d_order) == offsetof(hit_node, children_in_d_order) + 2 &&
        offsetof(hit_node, identifier) == offsetof(hit_node, children_in_d_order) + 4 &&
        sizeof(bool) == 1);
    const unsigned char flags[4] = {1, 0, 0, 0};
    std::memcpy(static_cast<void*>(&children_in_d_order), flags, sizeof flags);
  }
  hit_node(const hit_node&) = delete;
  hit_node& operator=(const hit_node&) = delete;
  // Deletes every node below this one (without recursion).
  ~hit_node() {
    if (first_child) delete_children();
  }

  // Nodes are made and deleted by the million: from a pool of blocks.
  static void* operator new(std::size_t) { return block_pool<sizeof(hit_node)>::allocate(); }
  static void operator delete(void* p, std::size_t) { block_pool<sizeof(hit_node)>::release(p); }

  // The cost of a hit sequence is its EC.
  void set_cost(double cost) {
    EC = cost;
  }
  bool has_children() const {
    return first_child != nullptr;
  }
  int count_children() const {
    int n = 0;
    for (const hit_node* c = first_child; c; c = c->next_sibling) n += 1;
    return n;
  }
  // The node has exactly one child.
  bool has_one_child() const { return first_child && first_child == last_child; }
  // Appends child at the end of the children. REQUIRES: child has no parent
  // list (it is not a child of any node).
  void append(hit_node* child) {
    if (!child) return;
    child->next_sibling = nullptr;
    child->previous_sibling = last_child;
    if (last_child) {
      if (child->d_pos < last_child->d_pos) children_in_d_order = false;
      last_child->next_sibling = child;
    } else {
      first_child = child;
    }
    last_child = child;
  }
  // Appends a new node of hit, with the scores nsc and ec (CD
  // their difference), in slot (-1: none) and without children, and
  // returns it. It takes the next identifier.
  template <class Hit>
  hit_node* add_child(double nsc, double ec, const Hit& hit, int in_slot) {
    hit_node* const last = last_child;
    hit_node* child = new hit_node(this, last, nsc, ec, hit, in_slot);
    if (last) {
      if (hit.d_pos < last->d_pos) {
        child->cleared_parent_d_order = children_in_d_order;
        children_in_d_order = false;
      }
      last->next_sibling = child;
    } else {
      first_child = child;
    }
    last_child = child;
    return child;
  }
  // Takes the last child out of the children (the node is not deleted).
  // REQUIRES: the node has children.
  void extract_last_child() {
    hit_node* child = last_child;
    last_child = child->previous_sibling;
    (last_child ? last_child->next_sibling : first_child) = nullptr;
    child->previous_sibling = nullptr;
  }
  // Takes child out of the children (the node is not deleted).
  // REQUIRES: child is one of this node's children.
  void extract_child(hit_node* child) {
    hit_node* before = child->previous_sibling;
    hit_node* after = child->next_sibling;
    (before ? before->next_sibling : first_child) = after;
    (after ? after->previous_sibling : last_child) = before;
    child->next_sibling = child->previous_sibling = nullptr;
  }

  // Writes "hit_node ", the identifier and a blank line.
  void write(int mode) const;
  // Writes "#" and the identifier.
  void write_id() const;

 private:
  // Deletes the children and every node below them.
  void delete_children();
};

}  // namespace kv17
