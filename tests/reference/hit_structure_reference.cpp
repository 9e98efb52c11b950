#include "reference/hit_structure_reference.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <set>

#include "align/hit_node.h"
#include "align/hit_structure.h"
#include "align/leaf_table.h"
#include "ground/run_context.h"
#include "reference/leaf_sort_reference.h"
#include "reference/worst_leaves_reference.h"

namespace kv17::testing {

std::pair<double, double> reference_scores(int cycle, bool from_root, double parent_nsc,
                                           double parent_ec, const pair_scores& pair,
                                           const reference_hit& hit) {
  if (cycle == 1) {
    double nsc = (from_root ? pair.target_nsc : parent_nsc) + hit.driving_cost;
    double ec = from_root ? pair.target_ec : parent_ec;
    return {nsc, ec};
  }
  double nsc = from_root ? pair.driving_nsc + pair.target_nsc : parent_nsc;
  double ec = from_root ? pair.driving_ec + pair.target_ec : parent_ec;
  if (hit.id) ec = ec - hit.target_cost;
  return {nsc, ec};
}

reference_structure::reference_structure(int rows, double fail, int first_id, int cycle,
                                         std::vector<pair_scores> pairs)
    : rows_(rows), fail_(fail), id_(first_id), cycle_(cycle), pairs_(std::move(pairs)) {
  leaf_array_.assign(rows, nullptr);
  for (int i = 0; i < rows; ++i) order_.push_back(i);
}

reference_structure::node* reference_structure::make_node(node* parent) {
  auto fresh = std::make_unique<node>();
  fresh->id = id_++;
  fresh->pair = hit_.pair, fresh->d = hit_.d, fresh->t = hit_.t;
  std::pair<double, double> s =
      reference_scores(cycle_, parent == &root_, parent->nsc, parent->ec, pairs_[hit_.pair], hit_);
  fresh->nsc = s.first;
  fresh->ec = s.second;
  fresh->cd = fresh->nsc - fresh->ec;
  fresh->parent = parent;
  node* raw = fresh.get();
  pending_.push_back({std::move(fresh), parent});
  return raw;
}

bool reference_structure::follows(const node* c) const {
  return c->cd > fail_ && c->pair == hit_.pair && c->d < hit_.d && c->t < hit_.t;
}

void reference_structure::extend(node* n) {
  bool extended = false;
  for (auto& c : n->kids)
    if (follows(c.get())) {
      extend(c.get());
      extended = true;
    }
  if (!extended) make_node(n);
}

std::string reference_structure::add(const reference_hit& hit) {
  hit_ = hit;
  pending_.clear();
  extend(&root_);
  if (fe_sort_ + static_cast<int>(pending_.size()) >= rows_) {
    std::string m = purge();
    if (!m.empty()) return m;
    pending_.clear();
    extend(&root_);
    if (fe_sort_ + static_cast<int>(pending_.size()) >= rows_)
      return "Too little space in leaf_array[]";
  }
  for (auto& [n, parent] : pending_) {
    node* raw = n.get();
    if (parent == &root_ || !parent->kids.empty()) {
      int slot = order_[fe_sort_++];
      leaf_array_[slot] = raw;
      raw->slot = slot;
    } else {
      leaf_array_[parent->slot] = raw;
      raw->slot = parent->slot;
      parent->slot = -1;
    }
    parent->kids.push_back(std::move(n));
  }
  pending_.clear();
  return "";
}

std::string reference_structure::add_sequence(const std::vector<reference_hit>& chain) {
  node* n = &root_;
  for (const reference_hit& h : chain) {
    hit_ = h;
    node* found = nullptr;
    for (auto& c : n->kids)
      if (c->pair == h.pair && c->d == h.d && c->t == h.t) {
        found = c.get();
        break;
      }
    if (!found) {
      pending_.clear();
      found = make_node(n);
      n->kids.push_back(std::move(pending_.back().first));
      pending_.clear();
    }
    n = found;
  }
  if (fe_sort_ >= rows_)
    return "No leaf_array[] entries left in \t\t\tadd_sequence_to_hit_structure()";
  int slot = order_[fe_sort_++];
  leaf_array_[slot] = n;
  n->slot = slot;
  return "";
}

std::string reference_structure::purge() {
  int half = fe_sort_ / 2;
  if (half < 1) return "Too few entries in half_list[]";
  std::vector<double> cd;
  std::vector<node*> in_leaf_order;
  for (int i = 0; i < fe_sort_; ++i) {
    in_leaf_order.push_back(leaf_array_[order_[i]]);
    cd.push_back(in_leaf_order.back()->cd);
  }
  std::vector<node*> chosen;
  for (int i : worst_leaves_by_list(cd, half, fail_)) chosen.push_back(in_leaf_order[i]);
  // Nodes are removed one chosen node at a time; one already gone (below
  // another, or chosen twice for its two slots) is passed over.
  std::set<const node*> removed;
  auto remove_subtree = [&](const node* n, auto& self) -> void {
    removed.insert(n);
    for (auto& c : n->kids) self(c.get(), self);
  };
  for (node* n : chosen) {
    if (removed.count(n)) continue;
    std::unique_ptr<node> owned;  // deleted at the end of this chosen node
    for (;;) {
      remove_subtree(n, remove_subtree);
      node* parent = n->parent;
      for (size_t k = 0; k < parent->kids.size(); ++k)
        if (parent->kids[k].get() == n) {
          owned = std::move(parent->kids[k]);
          parent->kids.erase(parent->kids.begin() + k);
          break;
        }
      if (!parent->kids.empty() || parent == &root_) break;
      n = parent;
    }
  }
  for (node*& n : leaf_array_)
    if (n && removed.count(n)) n = nullptr;
  order_.clear();
  for (int i = 0; i < rows_; ++i)
    if (leaf_array_[i]) order_.push_back(i);
  fe_sort_ = static_cast<int>(order_.size());
  for (int i = 0; i < rows_; ++i)
    if (!leaf_array_[i]) order_.push_back(i);
  return "";
}

void reference_structure::sort_leaves() {
  std::vector<int> order(order_.begin(), order_.begin() + fe_sort_);
  std::vector<double> key;
  for (int slot : order) {
    double cd = leaf_array_[slot]->cd;
    key.push_back(std::isnan(cd) ? -std::numeric_limits<double>::infinity() : cd);
  }
  sort_by_partition(order, key, 0, fe_sort_ - 1);
  std::copy(order.begin(), order.end(), order_.begin());
}

namespace {

std::string node_line(int id, int pair, int d, int t, int slot, double nsc, double ec, double cd) {
  char line[200];
  std::snprintf(line, sizeof line, "#%d %d:%d:%d slot %d scores %a %a %a\n", id, pair, d, t, slot,
                nsc, ec, cd);
  return line;
}

std::string order_text(int fe_sort, const std::vector<int>& order) {
  std::string out = "fe_sort " + std::to_string(fe_sort) + " order";
  for (int i : order) out += " " + std::to_string(i);
  return out;
}

}  // namespace

std::string reference_structure::text() const {
  std::string out;
  auto write = [&](const node* n, auto& self) -> void {
    if (n != &root_) out += node_line(n->id, n->pair, n->d, n->t, n->slot, n->nsc, n->ec, n->cd);
    out += "(";
    for (auto& c : n->kids) self(c.get(), self);
    out += ")";
  };
  write(&root_, write);
  return out + order_text(fe_sort_, order_);
}

std::string reference_structure::text_of_program(
    const std::vector<std::pair<const sequence*, const sequence*>>& pairs) {
  std::string out;
  auto write = [&](const hit_node* n, auto& self) -> void {
    if (n != hits().root) {
      int pair = 0;
      while (pair < static_cast<int>(pairs.size()) &&
             pairs[pair] !=
                 std::pair<const sequence*, const sequence*>(n->driving_pattern, n->target_pattern))
        ++pair;
      out += node_line(n->identifier, pair, n->d_pos, n->t_pos, n->slot, n->NSC, n->EC, n->CD);
    }
    out += "(";
    for (const hit_node* c = n->first_child; c; c = c->next_sibling) self(c, self);
    out += ")";
  };
  write(hits().root, write);
  std::vector<int> order(hits().leaf_order.begin(), hits().leaf_order.end());
  return out + order_text(hits().fe_sort, order);
}

}  // namespace kv17::testing
