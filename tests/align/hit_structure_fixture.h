// The fixture of the hit structure's tests: a pair of patterns, hits and
// whole hit sequences placed by position, and a look at the tree and the
// slots.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "align/bracket_matching.h"
#include "align/hit_node.h"
#include "align/hit_structure.h"
#include "align/leaf_table.h"
#include "ground/run_context.h"
#include "support/test_support.h"

namespace kv17::testing {

class HitStructureTest : public Kv17Test {
 public:
  void SetUp() override {
    Kv17Test::SetUp();
    test_settings().FAIL_SCORE = -100;
    run().cycle_number = 1;
    hits().template_node = new hit_node();
  }

  // Sizes the tables for rows slots and starts a cycle.
  void start(int rows) {
    hits().rows = rows;
    hits().half_list_capacity = rows / 2;
    allocate_hit_tables();
    reset_hit_structure();
  }

  // Two patterns with the given texts; symbol i of each costs costs[i].
  void make_pair(std::initializer_list<const char*> d, std::initializer_list<const char*> t,
                 std::vector<double> d_costs, std::vector<double> t_costs = {}) {
    driving.reset(make_pattern(d));
    target.reset(make_pattern(t));
    for (size_t i = 0; i < d_costs.size(); ++i)
      static_cast<symbol*>(driving->child_at(static_cast<int>(i)))->bit_cost = d_costs[i];
    for (size_t i = 0; i < t_costs.size(); ++i)
      static_cast<symbol*>(target->child_at(static_cast<int>(i)))->bit_cost = t_costs[i];
    set_current_driving(driving.get());
    set_current_target(target.get());
  }

  void set_hit(int d, int t) {
    set_current_hit_symbols(static_cast<symbol*>(driving->child_at(d)), d,
                            static_cast<symbol*>(target->child_at(t)), t);
  }
  void add(int d, int t) {
    set_hit(d, t);
    add_hit_to_hit_structure();
  }

  // Adds a bracket-mode hit sequence with the given positions.
  void add_chain(std::vector<std::pair<int, int>> positions) {
    hit_record* head = nullptr;
    hit_record* last = nullptr;
    for (auto [d, t] : positions) {
      hit_record* r = new hit_record();
      r->driving_symbol = static_cast<symbol*>(driving->child_at(d));
      r->target_symbol = static_cast<symbol*>(target->child_at(t));
      r->d_pos = d;
      r->t_pos = t;
      (last ? last->next : head) = r;
      last = r;
    }
    add_sequence_to_hit_structure(head);
    delete_hit_chain(head);
  }

  std::string tree_text() {
    clear_report();
    print_hit_structure();
    return report_text();
  }

  // Every node of the tree.
  std::set<hit_node*> tree_nodes() {
    std::set<hit_node*> nodes;
    std::vector<hit_node*> stack{hits().root};
    while (!stack.empty()) {
      hit_node* n = stack.back();
      stack.pop_back();
      nodes.insert(n);
      for (hit_node* c = n->first_child; c; c = c->next_sibling) stack.push_back(c);
    }
    return nodes;
  }

  // The used slots refer to live nodes that know their slot.
  void expect_slots_consistent() {
    std::set<hit_node*> nodes = tree_nodes();
    for (int i = 0; i < hits().fe_sort; ++i) {
      hit_node* n = hits().leaf_array[hits().leaf_order[i]];
      ASSERT_NE(n, nullptr);
      EXPECT_TRUE(nodes.count(n)) << "slot " << hits().leaf_order[i] << " refers to a removed node";
    }
    for (size_t s = 0; s < hits().leaf_array.size(); ++s)
      if (hits().leaf_array[s]) {
        EXPECT_TRUE(nodes.count(hits().leaf_array[s]));
      }
  }

  // How the hits of agree_with_reference come: in the first cycle or a
  // later one, each pair's hits in matching order or shuffled, two of the
  // pairs by whole hit sequences (bracket matching), the scores whole bits
  // or fractions.
  struct agreement {
    unsigned seed;
    int cycle;
    bool shuffled;
    bool chains;
    bool fractional;
  };
  void agree_with_reference(const agreement& a);

  std::unique_ptr<sequence> driving;
  std::unique_ptr<sequence> target;
};

}  // namespace kv17::testing
