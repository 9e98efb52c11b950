#include "align/hit_node.h"

#include "ground/report.h"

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
hit_node::~hit_node() {
  delete_children();
}

hit_node* hit_node::clone() {
  hit_node* h = new hit_node();
  h->copy_compound(*this);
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

void hit_node::write(int) {
  report_puts("hit_node ");
  write_id();
  report_puts("\n\n");
}

void hit_node::write_id() {
  report_printf("%c%d", '#', identifier);
}

}  // namespace kv17
