// A node of the hit structure: one hit, the last of the hit sequence that
// runs from a child of the root down to it, with the running scores of that
// sequence.
#pragma once

#include "model/element.h"

namespace kv17 {

class sequence;
class symbol;

class hit_node : public scored_compound {
 public:
  hit_node* parent = nullptr;  // not owned
  sequence* driving_pattern = nullptr;
  symbol* driving_symbol = nullptr;
  int d_pos = -1;
  sequence* target_pattern = nullptr;
  symbol* target_symbol = nullptr;
  int t_pos = -1;
  int slot = -1;  // index of the leaf_array entry that holds this node, or -1

  // Bookkeeping of a purge in progress (not copied by clone): whether the
  // node is to be removed, the number of its children not yet removed (-1
  // until counted), and whether its child list must be rebuilt.
  bool purge_removed = false;
  int purge_live_children = -1;
  bool purge_touched = false;

  // Takes the next hit node identifier.
  hit_node();
  // Deletes the nodes below it (iteratively, however deep the tree).
  ~hit_node() override;

  // Hit nodes are made and deleted by the million in a large hit structure.
  static void* operator new(std::size_t size);
  static void operator delete(void* p, std::size_t size);
  // A new node (with an identifier of its own) holding copies of the
  // children, the scores, the parent, the hit and the slot.
  hit_node* clone() override;
  // "hit_node #n" and a blank line.
  void write(int mode) override;
  // "#" and the identifier.
  void write_id() override;
};

}  // namespace kv17
