#include "model/text_ids.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/sequence.h"

namespace kv17 {

namespace {

// Texts and their numbers; never destroyed, so that symbols deleted late
// can still be asked.
std::unordered_map<std::string, int>& numbers() {
  static auto* table = new std::unordered_map<std::string, int>();
  return *table;
}

void build_index(sequence& s, text_index& index) {
  // The positions and their text numbers first, so that every table is
  // sized once.
  index.symbols.clear();
  if (s.count > 0) index.symbols.reserve(static_cast<size_t>(s.count));
  static std::vector<int> ids;
  ids.clear();
  int max_id = -1;
  for (el_pos* p = s.children; p && p->child; p = p->next) {
    symbol* sym = p->child->as_symbol();
    index.symbols.push_back(sym);
    const int id = sym ? text_id(*sym) : -1;
    ids.push_back(id);
    if (id > max_id) max_id = id;
  }
  const int n = static_cast<int>(index.symbols.size());
  index.next_same.assign(n, -1);
  index.first_of_text.assign(max_id + 1, -1);
  // Positions of one text are chained from the first; the last position
  // seen of each text is kept in a table by number while the chain grows.
  static std::vector<int> last_of_text;
  if (max_id >= static_cast<int>(last_of_text.size())) last_of_text.resize(max_id + 1, -1);
  for (int t = 0; t < n; ++t) {
    const int id = ids[t];
    if (id < 0) continue;
    if (index.first_of_text[id] == -1)
      index.first_of_text[id] = t;
    else
      index.next_same[last_of_text[id]] = t;
    last_of_text[id] = t;
  }
  index.first_node = s.children;
  index.count = s.count;
}

}  // namespace

int text_id(symbol& s) {
  if (s.text_id < 0) {
    auto [it, added] = numbers().try_emplace(s.text, static_cast<int>(numbers().size()));
    (void)added;
    s.text_id = it->second;
  }
  return s.text_id;
}

int text_id_count() {
  return static_cast<int>(numbers().size());
}

text_index& index_by_text(sequence& s) {
  if (!s.by_text) s.by_text = std::make_unique<text_index>();
  text_index& index = *s.by_text;
  if (index.first_node != s.children || index.count != s.count || !s.children)
    build_index(s, index);
  return index;
}

}  // namespace kv17
