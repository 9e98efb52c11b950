#include "align/worst_leaves.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kv17 {

namespace {

// A score that is not a number is never the greatest in the list.
double list_key(double cd) {
  return std::isnan(cd) ? -std::numeric_limits<double>::infinity() : cd;
}

// The list's scores, ordered for replace-the-maximum: top() is the first
// entry holding the greatest key. Built bottom-up in time linear in its size.
class max_tree {
 public:
  void build(const std::vector<double>& keys) {
    n_ = static_cast<int>(keys.size());
    size_ = 1;
    while (size_ < n_) size_ *= 2;
    key_ = keys;
    best_.assign(2 * size_, -1);
    for (int j = 0; j < n_; ++j) best_[size_ + j] = j;
    for (int k = size_ - 1; k >= 1; --k) best_[k] = better(best_[2 * k], best_[2 * k + 1]);
  }
  void set(int j, double key) {
    key_[j] = key;
    for (int k = (size_ + j) / 2; k >= 1; k /= 2) best_[k] = better(best_[2 * k], best_[2 * k + 1]);
  }
  int top() const { return best_[1]; }
  double key(int j) const { return key_[j]; }

 private:
  int better(int a, int b) const {
    if (a < 0) return b;
    if (b < 0) return a;
    return key_[a] >= key_[b] ? a : b;  // the earlier entry wins a tie
  }
  int n_ = 0;
  int size_ = 1;
  std::vector<double> key_;
  std::vector<int> best_;
};

}  // namespace

void replay_worst_leaves(const double* cd, int n, int half, double fail, std::vector<int>& chosen) {
  static std::vector<int> entry;  // the leaf held by each entry of the list
  static std::vector<double> keys;
  static max_tree tree;
  entry.resize(half);
  keys.resize(half);
  for (int j = 0; j < half; ++j) {
    entry[j] = j;
    keys[j] = list_key(cd[j]);
  }
  tree.build(keys);
  double max = fail;
  int max_index = 0;
  auto rescan = [&]() {
    int top = tree.top();
    if (top >= 0 && tree.key(top) > fail) {
      max = cd[entry[top]];
      max_index = top;
    } else {
      max = fail;  // max_index stays
    }
  };
  rescan();
  for (int i = half; i < n; ++i) {
    if (cd[i] < max) {
      entry[max_index] = i;
      tree.set(max_index, list_key(cd[i]));
      rescan();
    }
  }
  chosen.assign(entry.begin(), entry.end());
  std::sort(chosen.begin(), chosen.end());
}

void choose_worst_leaves(const double* cd, int n, int half, double fail, std::vector<int>& chosen) {
  // An entry is live while its score is above fail (a score that is not a
  // number never is); other entries stay in the list until no live entry is
  // left. While one is, every later leaf with a score at or below fail comes
  // in (it is below the greatest), and so does every later leaf below the
  // greatest live score.
  auto live = [fail](double x) { return !std::isnan(x) && x > fail; };
  auto pinned = [fail](double x) { return !std::isnan(x) && !(x > fail); };
  chosen.clear();
  int live_count = 0;
  for (int j = 0; j < half; ++j)
    if (live(cd[j])) ++live_count;

  if (live_count == 0 || [&] {
        int p = 0;
        for (int i = half; i < n; ++i)
          if (pinned(cd[i]) && ++p == live_count) return true;
        return false;
      }()) {
    // Some time no live entry is left. From then on one entry (entry 0
    // when there never was a live one, else the entry of the leaf that
    // replaced the last live one) takes every later leaf below fail, and
    // nothing else changes.
    int start = half;  // first leaf after that time
    if (live_count > 0) {
      int p = 0;
      for (int i = half; i < n; ++i) {
        if (!pinned(cd[i])) continue;
        if (++p == live_count) {
          start = i + 1;
          break;
        }
      }
    }
    int revolving = live_count == 0 ? 0 : start - 1;  // the leaf in the changing entry
    for (int i = start; i < n; ++i)
      if (cd[i] < fail) revolving = i;
    for (int j = 0; j < half; ++j)
      if (!live(cd[j]) && !(live_count == 0 && j == 0)) chosen.push_back(j);
    if (live_count > 0)
      for (int i = half; i < start - 1; ++i)
        if (pinned(cd[i])) chosen.push_back(i);
    chosen.push_back(revolving);
    std::sort(chosen.begin(), chosen.end());
    return;
  }

  // Live entries remain to the end: the list ends with every entry that
  // is not live, every later leaf at or below fail, and the k live leaves
  // of lowest score, where the leaves at the k-th lowest score v may be
  // cut. Every live leaf below v is kept and none above it.
  int pinned_arrivals = 0;
  static std::vector<double> live_keys;
  live_keys.clear();
  for (int j = 0; j < half; ++j)
    if (live(cd[j])) live_keys.push_back(cd[j]);
  for (int i = half; i < n; ++i) {
    if (live(cd[i])) live_keys.push_back(cd[i]);
    if (pinned(cd[i])) ++pinned_arrivals;
  }
  const int k = live_count - pinned_arrivals;
  std::nth_element(live_keys.begin(), live_keys.begin() + (k - 1), live_keys.end());
  const double v = live_keys[k - 1];

  // Until the last entry above v is replaced (by the big_count-th later leaf
  // at or below v), leaves at v come in; afterwards each later leaf below v
  // replaces the first entry at v. Which entries those are is known without
  // a replay unless leaves at v came in and some are replaced.
  int big_count = 0;
  for (int j = 0; j < half; ++j)
    if (live(cd[j]) && cd[j] > v) ++big_count;
  int settled = half;  // first leaf after the last entry above v went
  if (big_count > 0) {
    int seen = 0;
    for (int i = half; i < n; ++i) {
      if (!std::isnan(cd[i]) && cd[i] <= v && ++seen == big_count) {
        settled = i + 1;
        break;
      }
    }
  }
  int arrived_at_v = 0;
  for (int i = half; i < settled; ++i)
    if (cd[i] == v) ++arrived_at_v;
  int replaced_at_v = 0;
  for (int i = settled; i < n; ++i)
    if (!std::isnan(cd[i]) && cd[i] < v) ++replaced_at_v;
  if (arrived_at_v > 0 && replaced_at_v > 0) {
    replay_worst_leaves(cd, n, half, fail, chosen);
    return;
  }
  int skip_at_v = replaced_at_v;  // the entries at v replaced are the first ones
  for (int j = 0; j < half; ++j) {
    double x = cd[j];
    if (!live(x) || x < v) {
      chosen.push_back(j);
    } else if (x == v) {
      if (skip_at_v > 0) {
        --skip_at_v;
      } else {
        chosen.push_back(j);
      }
    }
  }
  for (int i = half; i < n; ++i) {
    double x = cd[i];
    if (pinned(x) || (live(x) && x < v) || (x == v && i < settled)) chosen.push_back(i);
  }
  std::sort(chosen.begin(), chosen.end());
}

}  // namespace kv17
