// A node of the hit structure: one hit, the last of the hit sequence that
// runs from a child of the root down to it, with the running scores of that
// sequence. Nodes are plain records linked into their parent's list of
// children; they come from a free list of equal-sized blocks, so a tree of
// millions of nodes is made and deleted without calls to the system heap.
#pragma once

#include <cstddef>

namespace kv17 {

class sequence;
class symbol;

class hit_node {
 public:
  // What the placing of a new hit reads of every node it passes, together.
  double CD = 0.0;
  int d_pos = -1;
  int t_pos = -1;
  hit_node* next_sibling = nullptr;
  hit_node* first_child = nullptr;
  sequence* driving_pattern = nullptr;
  sequence* target_pattern = nullptr;

  int identifier = 0;  // from the hit-node counter, taken on construction
  int slot = -1;       // index of the leaf_array entry that holds this node, or -1
  double NSC = 0.0;
  double EC = 0.0;
  double CR = 0.0;
  hit_node* parent = nullptr;  // not owned
  symbol* driving_symbol = nullptr;
  symbol* target_symbol = nullptr;

  // The children are linked both ways, in the order they were appended; the
  // node owns them.
  hit_node* last_child = nullptr;
  hit_node* previous_sibling = nullptr;
  int count = 0;  // number of children
  // No child was appended after one of greater d_pos (hits mostly come in
  // d_pos order), so a walk for positions below some d_pos may stop early.
  bool children_in_d_order = true;

  // Set while a purge is in progress: the node is to be removed.
  bool purge_removed = false;

  // Takes the next hit-node identifier.
  hit_node();
  // The node clone() makes of hit, then given parent_node and the scores
  // nsc and ec (CD their difference): takes the next identifier.
  hit_node(const hit_node& hit, hit_node* parent_node, double nsc, double ec);
  hit_node(const hit_node&) = delete;
  hit_node& operator=(const hit_node&) = delete;
  // Deletes every node below this one (without recursion).
  ~hit_node();

  static void* operator new(std::size_t size);
  static void operator delete(void* p, std::size_t size);

  // A new node (with a new identifier) holding this one's scores, patterns,
  // symbols, positions, parent and slot, and no children.
  hit_node* clone() const;

  // The cost of a hit sequence is its EC.
  void set_cost(double cost) { EC = cost; }
  bool has_children() const { return first_child != nullptr; }
  int count_children() const { return count; }
  // Appends child at the end of the children. REQUIRES: child has no parent
  // list (it is not a child of any node).
  void append(hit_node* child);
  // Takes child out of the children (the node is not deleted).
  // REQUIRES: child is one of this node's children.
  void extract_child(hit_node* child);

  // Writes "hit_node ", the identifier and a blank line.
  void write(int mode) const;
  // Writes "#" and the identifier.
  void write_id() const;
};

}  // namespace kv17
