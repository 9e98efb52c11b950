#include "align/hit_node.h"

#include "ground/report.h"

namespace kv17 {

void hit_node::delete_children() {
  // The children hand their own children up before they go, so a tree of
  // any depth is deleted with one walk and no recursion.
  hit_node* c = first_child;
  first_child = last_child = nullptr;
  while (c) {
    if (c->first_child) {
      c->last_child->next_sibling = c->next_sibling;
      c->next_sibling = c->first_child;
      c->first_child = c->last_child = nullptr;
    }
    hit_node* after = c->next_sibling;
    delete c;
    c = after;
  }
}

void hit_node::write(int) const {
  report_puts("hit_node ");
  write_id();
  report_puts("\n\n");
}

void hit_node::write_id() const {
  report_id("#", id_kind::hit_node, identifier);
}

}  // namespace kv17
