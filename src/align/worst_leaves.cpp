#include "align/worst_leaves.h"

#include <algorithm>
#include <limits>

namespace kv17 {

namespace {

// The replay, given that no score below floor is ever the greatest in the
// list while it runs (entries below it need not be ordered).
void replay_above(const double* cd, int n, int half, double fail, double floor,
                  std::vector<int>& chosen) {
  // The live entries (score above fail) of the list, greatest first and the
  // first entry among equal scores: those of the first half in one sorted
  // table, consumed from the front (they leave in that order), and those
  // that came in later in a heap. The greatest of the list is the better of
  // the two fronts.
  struct live_entry {
    double key;
    int entry;
  };
  auto before = [](const live_entry& a, const live_entry& b) {
    return a.key > b.key || (a.key == b.key && a.entry < b.entry);
  };
  auto heap_less = [&before](const live_entry& a, const live_entry& b) { return before(b, a); };
  static std::vector<live_entry> first;
  static std::vector<live_entry> later;
  first.clear();
  later.clear();
  chosen.resize(half);  // the leaf held by each entry of the list
  for (int j = 0; j < half; ++j) {
    chosen[j] = j;
    if (cd[j] > fail && cd[j] >= floor) first.push_back({cd[j], j});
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
    if (cd[i] > fail && cd[i] >= floor) {
      later.push_back({cd[i], max_index});
      std::push_heap(later.begin(), later.end(), heap_less);
    }
    find_max();
  }
}

}  // namespace

void replay_worst_leaves(const double* cd, int n, int half, double fail, std::vector<int>& chosen) {
  replay_above(cd, n, half, fail, -std::numeric_limits<double>::infinity(), chosen);
}

void choose_worst_leaves(const double* cd, int n, int half, double fail, std::vector<int>& chosen) {
  // An entry is live while its score is above fail (a score that is not a
  // number never is); other entries stay in the list while a live entry is
  // left. While one is, every later leaf with a score at or below fail comes
  // in (it is below the greatest), and so does every later leaf below the
  // greatest live score.
  chosen.clear();
  static std::vector<double> live_keys;
  if (static_cast<int>(live_keys.size()) < n) live_keys.resize(n);
  double* keys = live_keys.data();
  int live_count = 0;
  for (int j = 0; j < half; ++j) {
    keys[live_count] = cd[j];
    live_count += cd[j] > fail;
  }
  int live_total = live_count;
  int pinned_arrivals = 0;
  int last_live_gone = -1;  // the later leaf that replaced the last live entry
  if (live_count > 0) {
    for (int i = half; i < n; ++i) {
      const double x = cd[i];
      if (x > fail) {
        keys[live_total++] = x;
      } else if (x <= fail && ++pinned_arrivals == live_count) {
        last_live_gone = i;
        break;
      }
    }
  }

  if (live_count == 0 || last_live_gone >= 0) {
    // From then on one entry (entry 0 when there never was a live one, else
    // the one last_live_gone took) takes every later leaf below fail, and
    // nothing else changes.
    int revolving = live_count == 0 ? 0 : last_live_gone;
    for (int i = live_count == 0 ? half : last_live_gone + 1; i < n; ++i)
      if (cd[i] < fail) revolving = i;
    if (live_count == 0 && revolving == 0) chosen.push_back(0);
    for (int j = live_count == 0 ? 1 : 0; j < half; ++j)
      if (!(cd[j] > fail)) chosen.push_back(j);
    for (int i = half; i < last_live_gone; ++i)
      if (cd[i] <= fail) chosen.push_back(i);
    if (revolving != 0 || live_count > 0) chosen.push_back(revolving);
    return;
  }

  // Live entries remain to the end: the list ends with every entry that is
  // not live, every later leaf at or below fail, and the k live leaves of
  // lowest score, where those at the k-th lowest score v may be cut. Every
  // live leaf below v is kept and none above it.
  const int k = live_count - pinned_arrivals;
  std::nth_element(keys, keys + (k - 1), keys + live_total);
  const double v = keys[k - 1];

  // The entries of the first half below v or not live stay; those at v wait
  // for the count of them that are replaced.
  chosen.reserve(half);
  static std::vector<int> first_at_v;
  first_at_v.clear();
  int big_count = 0;
  for (int j = 0; j < half; ++j) {
    const double x = cd[j];
    if (x > v) {
      ++big_count;
    } else if (x < v || !(x > fail)) {
      chosen.push_back(j);
    } else {
      first_at_v.push_back(j);
    }
  }
  // Until the last entry above v is replaced (by the big_count-th later leaf
  // at or below v), every later leaf at or below v comes in; afterwards each
  // later leaf below v replaces the first entry at v. Which entries those are
  // is known without a replay unless leaves at v came in and some are
  // replaced.
  int i = half;
  int arrived_at_v = 0;
  if (big_count > 0) {
    for (int above = big_count; i < n;) {
      const double x = cd[i++];
      if (x <= v) {
        chosen.push_back(i - 1);
        arrived_at_v += x == v;
        if (--above == 0) break;
      }
    }
  }
  int replaced_at_v = 0;
  for (; i < n; ++i) {
    if (cd[i] < v) {
      chosen.push_back(i);
      ++replaced_at_v;
    }
  }
  if (arrived_at_v > 0 && replaced_at_v > 0) {
    // The greatest in the list never falls below v, so leaves below it
    // need no place in the replay's order.
    replay_above(cd, n, half, fail, v, chosen);
    return;
  }
  // The entries at v replaced are the first ones.
  for (size_t j = static_cast<size_t>(replaced_at_v); j < first_at_v.size(); ++j)
    chosen.push_back(first_at_v[j]);
}

}  // namespace kv17
