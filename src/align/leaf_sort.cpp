#include "align/leaf_sort.h"

#include <algorithm>
#include <limits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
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
  // The length of the range or of an enclosing one when it was last found
  // to hold two marked entries (only where marked entries alone count).
  int checked;
};

// Whether order[lo .. hi] holds two marked (negative) entries, looked for
// in blocks that the compiler can vectorise.
bool holds_two_marked(const int* order, int lo, int hi) {
  int found = 0;
  int k = lo;
  for (; k + 64 <= hi + 1; k += 64) {
    for (int t = 0; t < 64; ++t) found += order[k + t] < 0;
    if (found >= 2) return true;
  }
  for (; k <= hi; ++k) found += order[k] < 0;
  return found >= 2;
}

// Whether a range still has to be sorted: always, unless only the marked
// entries count, where a range with fewer than two of them is left as it
// is. So that looking costs no more than the sort, a range is looked at only
// once it is at most half as long as where its chain was last looked at.
template <bool marked_only>
bool worth_sorting(const int* order, int lo, int hi, int& checked) {
  if constexpr (!marked_only) {
    return true;
  } else {
    const int length = hi - lo + 1;
    if (length > checked / 2) return true;
    checked = length;
    return holds_two_marked(order, lo, hi);
  }
}

// The greatest and least key under each node of a binary tree over the
// positions of the keys, so that the first-entry partition finds where its
// two walks stop, and swaps, in logarithmic time: a partition whose pivot is
// near the greatest or least key of its range (keys in rising order, say)
// then costs its swaps, not its length.
class extreme_tree {
 public:
  void build(const double* key, int n) {
    leaves_ = 1;
    while (leaves_ < n) leaves_ *= 2;
    // Every entry is written below, so the tables are only resized.
    greatest_.resize(2 * leaves_);
    least_.resize(2 * leaves_);
    for (int p = 0; p < leaves_; ++p) {
      // Positions past the keys are never inside a range asked about.
      double k = p < n ? key[p] : 0.0;
      greatest_[leaves_ + p] = k;
      least_[leaves_ + p] = k;
    }
    for (int v = leaves_ - 1; v >= 1; --v) pull(v);
  }
  void set(int p, double k) {
    int v = leaves_ + p;
    greatest_[v] = k;
    least_[v] = k;
    // Up to the first node whose extremes stay as they were: those above it
    // were made from the same values.
    for (v /= 2; v >= 1; v /= 2) {
      const double greatest = std::max(greatest_[2 * v], greatest_[2 * v + 1]);
      const double least = std::min(least_[2 * v], least_[2 * v + 1]);
      if (greatest == greatest_[v] && least == least_[v]) break;
      greatest_[v] = greatest;
      least_[v] = least;
    }
  }
  // The last position in [lo, hi] whose key is >= x, or lo - 1: from the
  // leaf of hi up past the subtrees whose keys are all below x, then down
  // the first one that is not, its right side first.
  int last_at_least(int lo, int hi, double x) const {
    int v = leaves_ + hi + 1;
    do {
      --v;
      while (v > 1 && (v & 1)) v >>= 1;
      if (greatest_[v] >= x) {
        while (v < leaves_) {
          v = 2 * v + 1;
          if (!(greatest_[v] >= x)) --v;
        }
        const int p = v - leaves_;
        return p < lo ? lo - 1 : p;
      }
    } while ((v & -v) != v);
    return lo - 1;
  }
  // The first position in [lo, hi] whose key is < x, or hi + 1: the same
  // from the leaf of lo, rightwards.
  int first_below(int lo, int hi, double x) const {
    if (lo > hi) return hi + 1;
    int v = leaves_ + lo;
    do {
      while (!(v & 1)) v >>= 1;
      if (least_[v] < x) {
        while (v < leaves_) {
          v = 2 * v;
          if (!(least_[v] < x)) ++v;
        }
        const int p = v - leaves_;
        return p > hi ? hi + 1 : p;
      }
      ++v;
    } while ((v & -v) != v);
    return hi + 1;
  }

 private:
  void pull(int v) {
    greatest_[v] = std::max(greatest_[2 * v], greatest_[2 * v + 1]);
    least_[v] = std::min(least_[2 * v], least_[2 * v + 1]);
  }

  int leaves_ = 1;
  std::vector<double> greatest_;
  std::vector<double> least_;
};

// The tables of the thread's sorts, held through a plain pointer: a
// thread_local object with a destructor would have the C library register
// it at its first use, which allocates and ends the process when memory has
// run out. Made on first use, freed with the run's state.
struct sort_tables {
  extreme_tree tree;
  std::vector<pending_range> stack;
};
thread_local sort_tables* leaf_sort_tables = nullptr;

sort_tables& sort_room() {
  if (!leaf_sort_tables) leaf_sort_tables = new sort_tables();
  return *leaf_sort_tables;
}

// Sorts every range of ranges by the partition scheme itself, each walk and
// swap through the tree.
template <bool marked_only>
void sort_through_tree(int* order, double* key, int n, std::vector<pending_range>& ranges) {
  extreme_tree& tree = sort_room().tree;
  tree.build(key, n);
  auto swap_entries = [&](int a, int b) {
    std::swap(order[a], order[b]);
    std::swap(key[a], key[b]);
    tree.set(a, key[a]);
    tree.set(b, key[b]);
  };
  while (!ranges.empty()) {
    int lo = ranges.back().lo;
    int hi = ranges.back().hi;
    int checked = ranges.back().checked;
    ranges.pop_back();
    while (lo < hi) {
      if (!worth_sorting<marked_only>(order, lo, hi, checked)) break;
      const double x = key[lo];
      int i = lo;
      int j = hi;
      for (;;) {
        // key[lo] is x and stays there until the end, so j stops at lo at
        // the latest.
        j = tree.last_at_least(lo, j, x);
        i = tree.first_below(i, j - 1, x);
        if (i >= j) break;
        swap_entries(i, j);
      }
      swap_entries(lo, j);
      // The smaller side first, so that the list of ranges stays short.
      if (j - lo < hi - j) {
        if (j + 1 < hi) ranges.push_back({j + 1, hi, false, 0.0, 0, checked});
        hi = j - 1;
      } else {
        if (lo < j - 1) ranges.push_back({lo, j - 1, false, 0.0, 0, checked});
        lo = j + 1;
      }
    }
  }
}

// How a range begins and what follows: its keys fall (or stay equal) from
// entry 0 to entry last_falling, and the keys after that (when there are
// any) have the least key rest_least and the greatest rest_greatest, or, when
// key 0 is not above the first of them, that first one as rest_greatest.
// Equal keys (0 and -0 among them) count as equal throughout: the least key
// is only ever compared for equality.
struct range_look {
  int last_falling;
  double rest_least;
  double rest_greatest;
};

// The least of key[k .. n-1], and their greatest when with_greatest, taken
// into least and greatest (which start as key[k]).
template <bool with_greatest>
void rest_extremes(const double* key, int k, int n, double& least, double& greatest) {
#if defined(__SSE2__)
  if (n - k >= 6) {
    __m128d low_a = _mm_set1_pd(least);
    __m128d low_b = low_a;
    __m128d high_a = low_a;
    __m128d high_b = low_a;
    for (; k + 4 <= n; k += 4) {
      const __m128d a = _mm_loadu_pd(key + k);
      const __m128d b = _mm_loadu_pd(key + k + 2);
      low_a = _mm_min_pd(low_a, a);
      low_b = _mm_min_pd(low_b, b);
      if constexpr (with_greatest) {
        high_a = _mm_max_pd(high_a, a);
        high_b = _mm_max_pd(high_b, b);
      }
    }
    const __m128d low = _mm_min_pd(low_a, low_b);
    const double l0 = _mm_cvtsd_f64(low), l1 = _mm_cvtsd_f64(_mm_unpackhi_pd(low, low));
    least = l0 < l1 ? l0 : l1;
    if constexpr (with_greatest) {
      const __m128d high = _mm_max_pd(high_a, high_b);
      const double h0 = _mm_cvtsd_f64(high), h1 = _mm_cvtsd_f64(_mm_unpackhi_pd(high, high));
      greatest = h0 > h1 ? h0 : h1;
    }
  }
#endif
  for (; k < n; ++k) {
    if (key[k] < least) least = key[k];
    if constexpr (with_greatest)
      if (key[k] > greatest) greatest = key[k];
  }
}

range_look look_over(const double* key, int n) {
  int p = 0;
#if defined(__SSE2__)
  // Four neighbours at a time, up to the first rise.
  for (; p + 4 < n; p += 4) {
    const int low = _mm_movemask_pd(_mm_cmpgt_pd(_mm_loadu_pd(key + p + 1), _mm_loadu_pd(key + p)));
    const int high =
        _mm_movemask_pd(_mm_cmpgt_pd(_mm_loadu_pd(key + p + 3), _mm_loadu_pd(key + p + 2)));
    const int rises = low | high << 2;
    if (rises != 0) {
      p += __builtin_ctz(rises);
      goto found;
    }
  }
#endif
  while (p + 1 < n && !(key[p + 1] > key[p])) ++p;
found:
  if (p == n - 1) return {p, key[p], key[p]};
  double least = key[p + 1];
  double greatest = key[p + 1];
  // Only a first key above all the rest is of use (see the caller); when
  // it is not above the first of them, their greatest is not looked for.
  if (key[0] > key[p + 1])
    rest_extremes<true>(key, p + 1, n, least, greatest);
  else
    rest_extremes<false>(key, p + 1, n, least, greatest);
  return {p, least, greatest};
}

// How many of the n keys equal value.
int count_equal(const double* key, int n, double value) {
  int count = 0;
  int k = 0;
#if defined(__SSE2__)
  const __m128d v = _mm_set1_pd(value);
  __m128i counts = _mm_setzero_si128();
  for (; k + 2 <= n; k += 2)
    counts = _mm_sub_epi64(counts, _mm_castpd_si128(_mm_cmpeq_pd(_mm_loadu_pd(key + k), v)));
  long long lanes[2];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes), counts);
  count = static_cast<int>(lanes[0] + lanes[1]);
#endif
  for (; k < n; ++k)
    if (key[k] == value) ++count;
  return count;
}

// The walks of the partition, four keys at a time. walk_down: the last
// position at or below j whose key is >= x (there is one at lo or above).
// walk_up: the first position from i on whose key is < x, or j when there is
// none before j. Both read only keys inside key[0 .. n-1]; a block of four
// may reach past lo or j, but the answer is clipped to them (walk_down never
// passes the key at lo, which is >= x).
#if defined(__SSE2__)
// Bit t set when p[t] < x (the low bit for p[0]).
inline int below_mask(const double* p, __m128d x) {
  const __m128d low = _mm_cmplt_pd(_mm_loadu_pd(p), x);
  const __m128d high = _mm_cmplt_pd(_mm_loadu_pd(p + 2), x);
  return _mm_movemask_ps(_mm_shuffle_ps(_mm_castpd_ps(low), _mm_castpd_ps(high), 0x88));
}
#endif

int walk_down(const double* key, int j, double x) {
#if defined(__SSE2__)
  const __m128d v = _mm_set1_pd(x);
  while (j >= 3) {
    const int below = below_mask(key + j - 3, v);
    if (below != 0xF) return j - 3 + (31 - __builtin_clz(~below & 0xF));
    j -= 4;
  }
#endif
  while (key[j] < x) --j;
  return j;
}

int walk_up(const double* key, int n, int i, int j, double x) {
#if defined(__SSE2__)
  const __m128d v = _mm_set1_pd(x);
  const int limit = std::min(j, n - 3);
  while (i < limit) {
    const int below = below_mask(key + i, v);
    if (below != 0) return std::min(i + __builtin_ctz(below), j);
    i += 4;
  }
  if (i >= j) return j;
#endif
  while (i < j && key[i] >= x) ++i;
  return i;
}

// Whether the keys are in order but for a few rises, fewer than limit (some
// keys greater than the one before them), and change value at least
// min_changes times: counted in blocks the compiler can vectorise, up to
// the limit.
bool nearly_in_order(const double* key, int n, int limit, int min_changes) {
  int rises = 0;
  int changes = 0;
  int k = 1;
  for (; k + 256 <= n; k += 256) {
    for (int t = 0; t < 256; ++t) {
      rises += key[k + t] > key[k + t - 1];
      changes += key[k + t] != key[k + t - 1];
    }
    if (rises >= limit) return false;
  }
  for (; k < n; ++k) {
    rises += key[k] > key[k - 1];
    changes += key[k] != key[k - 1];
  }
  return rises > 0 && rises < limit && changes >= min_changes;
}

// Fewer rises than one in so many keys send a sort through the tree, when
// the keys change value at least kChangesPerBit times the bits of their
// count: keys all in order the partitions take in one pass, and the runs of
// a few values the partitions take a run at a time, which the tree does
// not.
// Fewer keys than kKeysForTheTree are not looked at for it.
constexpr int kRisesForTheTree = 64;
constexpr int kChangesPerBit = 64;
constexpr int kKeysForTheTree = 4096;

template <bool marked_only>
void sort_ranges(int* order, double* key, int n) {
  if (n < 2) return;
  // The entries the walks below have passed over; past the budget, which
  // ordinary keys stay well within, what is left is sorted through the tree.
  long long work = 0;
  int bits = 1;
  while ((1 << bits) < n && bits < 30) ++bits;
  // Keys in order but for a few rises, as a cycle's second sort meets them,
  // make most partitions take an entry or two from a long range: those are
  // sorted through the tree from the start.
  const long long budget =
      n >= kKeysForTheTree && nearly_in_order(key, n, n / kRisesForTheTree, kChangesPerBit * bits)
          ? 0
          : 8LL * n * bits + 4096;
  auto swap_entries = [&](int a, int b) {
    std::swap(order[a], order[b]);
    std::swap(key[a], key[b]);
  };
  std::vector<pending_range>& stack = sort_room().stack;
  stack.clear();
  stack.push_back({0, n - 1, false, 0.0, 0, std::numeric_limits<int>::max()});
  while (!stack.empty()) {
    pending_range r = stack.back();
    stack.pop_back();
    int lo = r.lo;
    int hi = r.hi;
    bool known = r.least_known;
    double least = r.least;
    int least_count = r.least_count;
    int checked = r.checked;
    while (lo < hi) {
      if (!worth_sorting<marked_only>(order, lo, hi, checked)) break;
      if (work > budget) {
        stack.push_back({lo, hi, false, 0.0, 0, checked});
        sort_through_tree<marked_only>(order, key, n, stack);
        return;
      }
      if (!known) {
        work += hi - lo + 1;
        const range_look look = look_over(key + lo, hi - lo + 1);
        const int falling_end = lo + look.last_falling;
        // While the range begins with a run of its greatest key, and no key
        // after the run equals it, the partition moves the run's first entry
        // to the run's end, which the run's own sort leaves there, and goes on
        // with the rest. When the keys are in order that is all there is.
        const bool in_order = falling_end == hi;
        // The runs taken end at taken_end; in one pass, each entry takes
        // the place of the one before it in its run, and the first entry of
        // each run is carried to the run's end. The keys of a run are equal
        // and stay where they are.
        int taken_end = falling_end;
        if (!in_order)
          while (taken_end >= lo && !(key[taken_end] > look.rest_greatest)) --taken_end;
        if (taken_end > lo) {
          int carried = order[lo];
          for (int k = lo; k < taken_end; ++k) {
            const int next = order[k + 1];
            const bool same_run = key[k + 1] == key[k];
            order[k] = same_run ? next : carried;
            carried = same_run ? carried : next;
          }
          order[taken_end] = carried;
        }
        if (taken_end >= lo) lo = taken_end + 1;
        if (lo >= hi) break;
        least = key[falling_end] < look.rest_least ? key[falling_end] : look.rest_least;
        // Counted when a pivot first turns out to be the least key.
        least_count = -1;
        known = true;
      }
      const double x = key[lo];
      if (x == least) {
        // Every key of the range is >= x: the partition moves nothing but
        // the pivot, which changes places with the last entry, and the rest
        // is sorted next. The pivot's key leaves the range with it.
        if (least_count < 0) least_count = count_equal(key + lo, hi - lo + 1, least);
        swap_entries(lo, hi);
        --hi;
        if (--least_count == 0) known = false;
        continue;
      }
      work += hi - lo + 1;
      int i = lo;
      int j = hi;
      bool swapped = false;
      for (;;) {
        j = walk_down(key, j, x);
        i = walk_up(key, n, i, j, x);
        if (i >= j) break;
        swap_entries(i, j);
        swapped = true;
      }
      swap_entries(lo, j);
      // Keys below x, among them every least key, went after the pivot. When
      // nothing had to change sides, the keys are likely in order, or nearly,
      // which a look over them finds.
      if (j + 1 < hi)
        stack.push_back({j + 1, hi, swapped || hi - j < 16, least, least_count, checked});
      hi = j - 1;
      known = false;
    }
  }
}

}  // namespace

void sort_by_key_descending(int* order, double* key, int n) {
  sort_ranges<false>(order, key, n);
}

void sort_marked_by_key_descending(int* order, double* key, int n) {
  sort_ranges<true>(order, key, n);
}

void release_leaf_sort_tables() {
  delete leaf_sort_tables;
  leaf_sort_tables = nullptr;
}

}  // namespace kv17
