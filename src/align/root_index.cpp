#include "align/root_index.h"

namespace kv17 {

void add_root_child(hit_structure_state& hits, hit_node* c) {
  hits.root_pair_children.push_back({c, c->d_pos, c->t_pos});
  add_open_root_child(hits, c, c->CD, c->d_pos, c->t_pos);
}

void reopen_root_children(double fail) {
  hit_structure_state& hits = kv17::hits();
  hits.open_fail = fail;
  hits.root_pair_open.clear();
  hits.root_open_in_d_order = true;
  for (const hit_structure_state::root_child& c : hits.root_pair_children)
    add_open_root_child(hits, c.node, c.node->CD, c.d_pos, c.t_pos);
}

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

void start_driver_run(sequence* driver) {
  hit_structure_state& hits = kv17::hits();
  if (hits.run_driver) hits.earlier_drivers.push_back(hits.run_driver);
  hits.run_driver = driver;
  hits.driver_run += 1;
  hits.search_root_children = hits.root_had_children;
  for (sequence* d : hits.earlier_drivers)
    if (d == driver) hits.search_root_children = true;  // it came back
}

void list_root_children_of_pair(sequence* driving, sequence* target) {
  hit_structure_state& hits = kv17::hits();
  for (hit_node* c = hits.root->first_child; c; c = c->next_sibling)
    if (c->driving_pattern == driving && c->target_pattern == target) add_root_child(hits, c);
}

}  // namespace kv17
