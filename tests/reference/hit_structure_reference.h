// The hit structure of one cycle built the slow and obvious way, step by step
// as its rules read: every child of a node looked at when a hit is placed,
// the scores of a new node from its parent or from its two patterns, whole
// hit sequences of bracket matching added below the root, a purge that scans
// for the worst leaves and removes them one at a time, and the leaf order by
// the partition scheme. The program's structure is checked against it.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kv17 {
class sequence;
}

namespace kv17::testing {

// The scores of the two patterns of a pair.
struct pair_scores {
  double driving_nsc = 0, driving_ec = 0;
  double target_nsc = 0, target_ec = 0;
};

// One hit: its pair (a number), positions and what its symbols bring.
struct reference_hit {
  int pair = 0;
  int d = 0, t = 0;
  double driving_cost = 0;  // the driving symbol's bit_cost
  double target_cost = 0;   // the target symbol's bit_cost
  bool id = false;          // either symbol has the status ID
};

// The running scores (NSC, EC) of a new node of hit: in the first cycle the
// parent's NSC (the target pattern's below the root) plus the driving
// symbol's cost, and the parent's EC (the target pattern's); later the
// parent's scores (below the root the sums of both patterns' scores, driving
// first), the EC less the target symbol's cost when either symbol is an ID
// symbol.
std::pair<double, double> reference_scores(int cycle, bool from_root, double parent_nsc,
                                           double parent_ec, const pair_scores& pair,
                                           const reference_hit& hit);

class reference_structure {
 public:
  struct node {
    int id = 0, pair = -1, d = -1, t = -1;
    double nsc = 0, ec = 0, cd = 0;
    node* parent = nullptr;
    std::vector<std::unique_ptr<node>> kids;
    int slot = -1;
  };

  // rows slots, FAIL_SCORE fail, the next hit-node identifier first_id, the
  // cycle's number and the scores of each pair's patterns.
  reference_structure(int rows, double fail, int first_id, int cycle,
                      std::vector<pair_scores> pairs);

  // Places hit below every node it can follow (the root when none), purging
  // first when the new leaves would not fit. Returns the fatal message, or
  // "" when the hit was added.
  std::string add(const reference_hit& hit);
  // Adds a hit sequence of bracket matching as one chain below the root,
  // sharing the nodes it has in common with an earlier chain; its last node
  // takes a free slot. Returns the fatal message or "".
  std::string add_sequence(const std::vector<reference_hit>& chain);
  // Removes the leaves the list of worst leaves ends with, each with the
  // nodes below it and the ancestors it leaves childless; empties every slot
  // of a removed node; lists the used slots in slot order, then the free
  // ones. Returns the fatal message or "".
  std::string purge();
  // Sorts the used slots by their node's CD, greatest first, by the
  // partition scheme.
  void sort_leaves();

  int fe_sort() const { return fe_sort_; }
  // The tree (each node with its identifier, pair, positions, slot and
  // exact scores), then fe_sort and the slot order.
  std::string text() const;
  // The same text of the program's structure, a node's pair being the index
  // in pairs of its two patterns.
  static std::string text_of_program(
      const std::vector<std::pair<const sequence*, const sequence*>>& pairs);

 private:
  bool follows(const node* c) const;
  void extend(node* n);
  node* make_node(node* parent);

  int rows_;
  double fail_;
  int id_;
  int cycle_;
  std::vector<pair_scores> pairs_;
  node root_;
  std::vector<node*> leaf_array_;
  std::vector<int> order_;
  int fe_sort_ = 0;
  std::vector<std::pair<std::unique_ptr<node>, node*>> pending_;
  reference_hit hit_;
};

}  // namespace kv17::testing
