// The fixture of the matching tests: an empty corpus, the hit structure
// ready for a cycle, and the hits found read back as positions.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "align/bracket_matching.h"
#include "align/hit_node.h"
#include "align/hit_structure.h"
#include "align/leaf_table.h"
#include "ground/run_context.h"
#include "support/test_support.h"

namespace kv17::testing {

// An empty corpus, the template node and the lists that matching reads and
// fills, as the driver makes them before the first cycle.
inline void make_matching_lists() {
  make_empty_corpus();
  hits().template_node = new hit_node();
  run().retained_alignments = new group();
  run().driving_alignments = new group();
  run().drivers_done_this_cycle = new group();
  run().hit_sequences = new group();
  run().new_hit_sequences = new group();
}

class MatchingTest : public Kv17Test {
 public:
  void SetUp() override {
    Kv17Test::SetUp();
    test_settings().FAIL_SCORE = -100;
    run().cycle_number = 1;
    make_matching_lists();
    hits().rows = 1000;
    hits().half_list_capacity = 500;
    allocate_hit_tables();
    reset_hit_structure();
  }

  // A pattern owned by the corpus: the current New pattern or an Old one.
  sequence* add_new(std::initializer_list<const char*> texts) {
    sequence* s = make_pattern(texts);
    run().New->append(s);
    run().current_new_pattern = s;
    run().window_start = 0;
    run().window_end = s->count;
    return s;
  }
  sequence* add_old(std::initializer_list<const char*> texts) {
    sequence* s = make_pattern(texts);
    run().Old->append(s);
    return s;
  }
  static symbol* at(sequence* s, int i) { return static_cast<symbol*>(s->child_at(i)); }

  // Every hit in the tree as "d:t", in the order of the tree.
  std::vector<std::string> hit_list() {
    std::vector<std::string> out;
    std::vector<hit_node*> stack{hits().root};
    while (!stack.empty()) {
      hit_node* n = stack.back();
      stack.pop_back();
      if (n != hits().root)
        out.push_back(std::to_string(n->d_pos) + ":" + std::to_string(n->t_pos));
      std::vector<hit_node*> children;
      for (hit_node* c = n->first_child; c; c = c->next_sibling) children.push_back(c);
      for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(*it);
    }
    return out;
  }

  // The hit sequence of each used leaf in slot order, as "d:t d:t ...".
  std::vector<std::string> leaf_paths() {
    std::vector<std::string> out;
    for (hit_node* leaf : hits().leaf_array) {
      if (!leaf) continue;
      std::string path;
      for (hit_node* n = leaf; n && n != hits().root; n = n->parent)
        path = std::to_string(n->d_pos) + ":" + std::to_string(n->t_pos) +
               (path.empty() ? "" : " ") + path;
      out.push_back(path);
    }
    return out;
  }

  // The chains of hit_sequences as "d:t d:t ...".
  std::vector<std::string> chains() {
    std::vector<std::string> out;
    el_pos* w = nullptr;
    while (element* e = run().hit_sequences->next_from(w)) {
      std::string path;
      for (hit_record* r = static_cast<hit_record*>(e); r; r = r->next)
        path +=
            (path.empty() ? "" : " ") + std::to_string(r->d_pos) + ":" + std::to_string(r->t_pos);
      out.push_back(path);
    }
    return out;
  }
};

using Hits = std::vector<std::string>;

}  // namespace kv17::testing
