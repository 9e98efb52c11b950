// The order of the leaves by score as the rule reads: a quicksort, greatest
// first, that partitions each range on its first entry and recurses into
// both sides.
#pragma once

#include <utility>
#include <vector>

namespace kv17::testing {

// Sorts order[first .. last] together with key[first .. last] (key[k] is
// the key of order[k]): x = key[first]; j walks down past keys < x, i walks
// up past keys >= x (while i < j), entries i and j swap until they meet;
// then first and j swap and both sides are sorted the same way.
inline void sort_by_partition(std::vector<int>& order, std::vector<double>& key, int first,
                              int last) {
  if (first >= last) return;
  double x = key[first];
  int i = first;
  int j = last;
  for (;;) {
    while (key[j] < x) j--;
    while (i < j && key[i] >= x) i++;
    if (i >= j) break;
    std::swap(order[i], order[j]);
    std::swap(key[i], key[j]);
  }
  std::swap(order[first], order[j]);
  std::swap(key[first], key[j]);
  sort_by_partition(order, key, first, j - 1);
  sort_by_partition(order, key, j + 1, last);
}

}  // namespace kv17::testing
