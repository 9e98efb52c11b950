#include "model/text_ids.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "model/model_state.h"
#include "model/sequence.h"

namespace kv17 {

namespace {

// Texts and their numbers: the texts by number, and an open-addressed table
// of numbers by the hash of their texts (a power of two of slots, at most
// half of them used; 0 is an empty slot, n + 1 number n). One table serves
// every run of the process, so that symbols shared by runs keep one number
// for one text; it is only ever changed under its lock.
class text_numbers {
 public:
  text_numbers() {
    texts_.reserve(kFirstSlots / 2);
    hashes_.reserve(kFirstSlots / 2);
  }
  int number_of(std::string_view text) {
    std::lock_guard<std::mutex> hold(lock_);
    // Texts of one character (most texts of most corpora) are looked up
    // directly.
    if (text.size() == 1) {
      std::atomic<int>& single = single_character_numbers[static_cast<unsigned char>(text[0])];
      int n = single.load(std::memory_order_relaxed);
      if (n == 0) {
        n = number_by_hash(text) + 1;
        single.store(n, std::memory_order_relaxed);
      }
      return n - 1;
    }
    return number_by_hash(text);
  }
  int count() {
    std::lock_guard<std::mutex> hold(lock_);
    return static_cast<int>(texts_.size());
  }

 private:
  int number_by_hash(std::string_view text) {
    const uint64_t h = hash(text);
    size_t i = static_cast<size_t>(h) & (slots_.size() - 1);
    while (const int held = slots_[i]) {
      const int n = held - 1;
      if (hashes_[n] == h && texts_[n] == text) return n;
      i = (i + 1) & (slots_.size() - 1);
    }
    const int n = static_cast<int>(texts_.size());
    texts_.emplace_back(text);
    hashes_.push_back(h);
    slots_[i] = n + 1;
    if (2 * texts_.size() > slots_.size()) grow();
    return n;
  }
  static uint64_t hash(std::string_view text) {
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : text) h = (h ^ c) * 1099511628211ull;
    return h ^ (h >> 29);
  }
  void grow() {
    slots_.assign(2 * slots_.size(), 0);
    for (size_t n = 0; n < texts_.size(); ++n) {
      size_t i = static_cast<size_t>(hashes_[n]) & (slots_.size() - 1);
      while (slots_[i]) i = (i + 1) & (slots_.size() - 1);
      slots_[i] = static_cast<int>(n) + 1;
    }
  }

  std::vector<std::string> texts_;
  std::vector<uint64_t> hashes_;
  static constexpr size_t kFirstSlots = 256;
  std::vector<int> slots_ = std::vector<int>(kFirstSlots, 0);
  std::mutex lock_;
};

// Never destroyed, so that symbols deleted late can still be asked.
text_numbers& numbers() {
  static auto* table = new text_numbers();
  return *table;
}

void build_index(sequence& s, text_index& index) {
  // The positions and their text numbers first, so that every table is
  // sized once.
  index.symbols.clear();
  if (s.count > 0) index.symbols.reserve(static_cast<size_t>(s.count));
  std::vector<int>& ids = model().index_ids;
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
  std::vector<int>& last_of_text = model().index_last_of_text;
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

int first_text_id(symbol& s) {
  s.text_id = numbers().number_of(s.text);
  return s.text_id;
}

std::atomic<int> single_character_numbers[256];

int text_number_by_table(std::string_view text) {
  return numbers().number_of(text);
}

int text_id_count() {
  return numbers().count();
}

text_index& index_by_text(sequence& s) {
  if (!s.by_text) s.by_text = std::make_unique<text_index>();
  text_index& index = *s.by_text;
  if (index.first_node != s.children || index.count != s.count || !s.children)
    build_index(s, index);
  return index;
}

}  // namespace kv17
