#include "reference/worst_leaves_reference.h"

#include <algorithm>

namespace kv17::testing {

std::vector<int> worst_leaves_by_list(const std::vector<double>& cd, int half, double fail) {
  std::vector<int> list;
  double max = fail;
  int max_index = 0;
  for (int i = 0; i < half; ++i) {
    list.push_back(i);
    if (cd[i] > max) {
      max = cd[i];
      max_index = i;
    }
  }
  for (int i = half; i < static_cast<int>(cd.size()); ++i) {
    if (cd[i] < max) {
      list[max_index] = i;
      max = fail;
      for (int j = 0; j < half; ++j) {
        if (cd[list[j]] > max) {
          max = cd[list[j]];
          max_index = j;
        }
      }
    }
  }
  std::sort(list.begin(), list.end());
  return list;
}

namespace {

// An entry of the list that may still be the greatest (its score is above
// fail), ordered greatest first and, among equal scores, first entry first.
struct live_entry {
  double key;
  int entry;
};
bool before(const live_entry& a, const live_entry& b) {
  return a.key > b.key || (a.key == b.key && a.entry < b.entry);
}
// The heap order whose front is the entry that comes first by before.
bool heap_less(const live_entry& a, const live_entry& b) {
  return before(b, a);
}

}  // namespace

void replay_worst_leaves(const double* cd, int n, int half, double fail, std::vector<int>& chosen) {
  // The live entries of the list: those of the first half in one sorted
  // table, consumed from the front (they leave in that order), and those
  // that came in later in a heap. The greatest of the list is the better of
  // the two fronts.
  std::vector<live_entry> first;
  std::vector<live_entry> later;
  chosen.resize(half);  // the leaf held by each entry of the list
  for (int j = 0; j < half; ++j) {
    chosen[j] = j;
    if (cd[j] > fail) first.push_back({cd[j], j});
  }
  std::sort(first.begin(), first.end(), before);
  size_t next_first = 0;
  double max = fail;
  int max_index = 0;
  bool max_from_first = false;
  auto find_max = [&]() {
    bool have_first = next_first < first.size();
    bool have_later = !later.empty();
    if (!have_first && !have_later) {
      max = fail;  // max_index stays
      return;
    }
    max_from_first = have_first && (!have_later || before(first[next_first], later.front()));
    const live_entry& top = max_from_first ? first[next_first] : later.front();
    max = top.key;
    max_index = top.entry;
  };
  find_max();
  for (int i = half; i < n; ++i) {
    if (!(cd[i] < max)) continue;
    if (max > fail) {
      if (max_from_first) {
        ++next_first;
      } else {
        std::pop_heap(later.begin(), later.end(), heap_less);
        later.pop_back();
      }
    }
    chosen[max_index] = i;
    if (cd[i] > fail) {
      later.push_back({cd[i], max_index});
      std::push_heap(later.begin(), later.end(), heap_less);
    }
    find_max();
  }
}

}  // namespace kv17::testing
