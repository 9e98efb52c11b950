#include "align/leaf_sort.h"

#include <utility>
#include <vector>

namespace kv17 {

namespace {

// A range still to be sorted, with the least key in it and how many entries
// hold that key, when known.
struct pending_range {
  int lo;
  int hi;
  bool least_known;
  double least;
  int least_count;
};

}  // namespace

void sort_by_key_descending(int* order, double* key, int n) {
  if (n < 2) return;
  auto swap_entries = [&](int a, int b) {
    std::swap(order[a], order[b]);
    std::swap(key[a], key[b]);
  };
  static std::vector<pending_range> stack;
  stack.clear();
  stack.push_back({0, n - 1, false, 0.0, 0});
  while (!stack.empty()) {
    pending_range r = stack.back();
    stack.pop_back();
    int lo = r.lo;
    int hi = r.hi;
    bool known = r.least_known;
    double least = r.least;
    int least_count = r.least_count;
    while (lo < hi) {
      if (!known) {
        least = key[lo];
        least_count = 0;
        bool descending = true;
        for (int k = lo; k <= hi; ++k) {
          if (key[k] < least) {
            least = key[k];
            least_count = 1;
          } else if (key[k] == least) {
            ++least_count;
          } else {
            descending = false;
          }
        }
        if (descending) {
          // Keys already in order: each partition takes a run of equal keys
          // from the front and moves its first entry to the run's end, which
          // the run's own sort leaves there.
          for (int start = lo; start <= hi;) {
            int end = start;
            while (end < hi && key[end + 1] == key[start]) ++end;
            for (int k = start; k < end; ++k) swap_entries(k, k + 1);
            start = end + 1;
          }
          break;
        }
        known = true;
      }
      const double x = key[lo];
      if (x == least) {
        // Every key of the range is >= x: the partition moves nothing but
        // the pivot, which changes places with the last entry, and the rest
        // is sorted next. The pivot's key leaves the range with it.
        swap_entries(lo, hi);
        --hi;
        if (--least_count == 0) known = false;
        continue;
      }
      int i = lo;
      int j = hi;
      for (;;) {
        while (key[j] < x) --j;
        while (i < j && key[i] >= x) ++i;
        if (i >= j) break;
        swap_entries(i, j);
      }
      swap_entries(lo, j);
      // Keys below x, among them every least key, went after the pivot.
      if (j + 1 < hi) stack.push_back({j + 1, hi, true, least, least_count});
      hi = j - 1;
      known = false;
    }
  }
}

}  // namespace kv17
