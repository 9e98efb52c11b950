#include "align/xml_matching.h"

#include <memory>
#include <vector>

#include "align/hit_node.h"
#include "align/hit_structure.h"
#include "align/matching_common.h"
#include "model/sequence.h"
#include "model/symbol.h"

namespace kv17 {

namespace {

// A fresh hit node for one pair of symbols of XML-style matching.
std::unique_ptr<hit_node> make_xml_hit(sequence& driving, int d, sequence& target, int t) {
  matching_state& matching = kv17::matching();
  std::unique_ptr<hit_node> h(new hit_node());
  h->driving_pattern = &driving;
  h->driving_symbol = matching.dp_array[d];
  h->d_pos = d;
  h->target_pattern = &target;
  h->target_symbol = matching.tp_array[t];
  h->t_pos = t;
  return h;
}

}  // namespace

void compare_patterns_with_xml_brackets(sequence& driving, sequence& target) {
  // The pairs are held in a temporary sequence, which takes a sequence
  // identifier like any other.
  std::unique_ptr<sequence> temporary(new sequence());
  fill_pair(driving, target);

  // Tags, greedily in order: each driving tag takes the first matching target
  // tag after the last one taken.
  std::vector<std::unique_ptr<hit_node>> tags;
  int next = 0;
  for (int d = 0; d < matching().dp_count; ++d) {
    symbol* ds = matching().dp_array[d];
    if (!is_xml_tag(ds)) continue;
    for (int t = next; t < matching().tp_count; ++t) {
      symbol* ts = matching().tp_array[t];
      if (is_xml_tag(ts) && symbols_match(driving, *ds, target, *ts)) {
        tags.push_back(make_xml_hit(driving, d, target, t));
        next = t + 1;
        break;
      }
    }
  }
  // Then the symbols between each two consecutive matched tags, in the same
  // greedy way.
  std::vector<std::unique_ptr<hit_node>> pairs;
  for (size_t k = 0; k < tags.size(); ++k) {
    hit_node* h1 = tags[k].get();
    hit_node* h2 = k + 1 < tags.size() ? tags[k + 1].get() : nullptr;
    pairs.push_back(std::move(tags[k]));
    if (!h2) continue;
    int c = h1->t_pos + 1;
    for (int d = h1->d_pos + 1; d <= h2->d_pos - 1; ++d) {
      symbol* ds = matching().dp_array[d];
      if (!ds) continue;
      for (int t = c; t <= h2->t_pos - 1; ++t) {
        symbol* ts = matching().tp_array[t];
        if (ts && symbols_match(driving, *ds, target, *ts)) {
          pairs.push_back(make_xml_hit(driving, d, target, t));
          c = t + 1;
          break;
        }
      }
    }
  }
  for (std::unique_ptr<hit_node>& h : pairs) {
    set_current_driving(h->driving_pattern);
    set_current_target(h->target_pattern);
    set_current_hit_symbols(h->driving_symbol, h->d_pos, h->target_symbol, h->t_pos);
    add_hit_to_hit_structure();
    h.reset();
  }
}

}  // namespace kv17
