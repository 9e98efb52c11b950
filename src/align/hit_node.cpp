#include "align/hit_node.h"

#include "ground/report.h"
#include "model/block_pool.h"
#include "model/element.h"

namespace kv17 {

void* hit_node::operator new(std::size_t size) {
  if (size != sizeof(hit_node)) return ::operator new(size);
  return block_pool<sizeof(hit_node)>::allocate();
}

void hit_node::operator delete(void* p, std::size_t size) {
  if (size != sizeof(hit_node)) {
    ::operator delete(p);
    return;
  }
  block_pool<sizeof(hit_node)>::release(p);
}

hit_node::hit_node() {
  identifier = next_hit_node_identifier();
}

hit_node::hit_node(const hit_node& hit, hit_node* parent_node, double nsc, double ec)
    : CD(nsc - ec),
      d_pos(hit.d_pos),
      t_pos(hit.t_pos),
      driving_pattern(hit.driving_pattern),
      target_pattern(hit.target_pattern),
      identifier(next_hit_node_identifier()),
      slot(hit.slot),
      NSC(nsc),
      EC(ec),
      CR(hit.CR),
      parent(parent_node),
      driving_symbol(hit.driving_symbol),
      target_symbol(hit.target_symbol) {}

hit_node::~hit_node() {
  // The children hand their own children up before they go, so a tree of
  // any depth is deleted with one walk and no recursion.
  hit_node* c = first_child;
  first_child = last_child = nullptr;
  count = 0;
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

hit_node* hit_node::clone() const {
  hit_node* h = new hit_node();
  h->NSC = NSC;
  h->EC = EC;
  h->CR = CR;
  h->CD = CD;
  h->parent = parent;
  h->driving_pattern = driving_pattern;
  h->driving_symbol = driving_symbol;
  h->d_pos = d_pos;
  h->target_pattern = target_pattern;
  h->target_symbol = target_symbol;
  h->t_pos = t_pos;
  h->slot = slot;
  return h;
}

void hit_node::append(hit_node* child) {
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
  count += 1;
}

void hit_node::extract_child(hit_node* child) {
  if (child->previous_sibling) {
    child->previous_sibling->next_sibling = child->next_sibling;
  } else {
    first_child = child->next_sibling;
  }
  if (child->next_sibling) {
    child->next_sibling->previous_sibling = child->previous_sibling;
  } else {
    last_child = child->previous_sibling;
  }
  child->next_sibling = child->previous_sibling = nullptr;
  count -= 1;
}

void hit_node::write(int) const {
  report_puts("hit_node ");
  write_id();
  report_puts("\n\n");
}

void hit_node::write_id() const {
  report_printf("%c%d", '#', identifier);
}

}  // namespace kv17
