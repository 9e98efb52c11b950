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
  static std::vector<double> keys;
  static max_tree tree;
  chosen.resize(half);  // the leaf held by each entry of the list
  keys.resize(half);
  for (int j = 0; j < half; ++j) {
    chosen[j] = j;
    keys[j] = list_key(cd[j]);
  }
  tree.build(keys);
  double max = fail;
  int max_index = 0;
  auto rescan = [&]() {
    int top = tree.top();
    if (top >= 0 && tree.key(top) > fail) {
      max = cd[chosen[top]];
      max_index = top;
    } else {
      max = fail;  // max_index stays
    }
  };
  rescan();
  for (int i = half; i < n; ++i) {
    if (cd[i] < max) {
      chosen[max_index] = i;
      tree.set(max_index, list_key(cd[i]));
      rescan();
    }
  }
}

void choose_worst_leaves(const double* cd, int n, int half, double fail, std::vector<int>& chosen) {
  // An entry is live while its score is above fail (a score that is not a
  // number never is); other entries stay in the list while a live entry is
  // left. While one is, every later leaf with a score at or below fail comes
  // in (it is below the greatest), and so does every later leaf below the
  // greatest live score.
  chosen.clear();
  static std::vector<double> live_keys;
  live_keys.clear();
  for (int j = 0; j < half; ++j)
    if (cd[j] > fail) live_keys.push_back(cd[j]);
  const int live_count = static_cast<int>(live_keys.size());
  int pinned_arrivals = 0;
  int last_live_gone = -1;  // the later leaf that replaced the last live entry
  for (int i = half; i < n; ++i) {
    const double x = cd[i];
    if (x > fail) {
      live_keys.push_back(x);
    } else if (x <= fail && ++pinned_arrivals == live_count) {
      last_live_gone = i;
      break;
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
  std::nth_element(live_keys.begin(), live_keys.begin() + (k - 1), live_keys.end());
  const double v = live_keys[k - 1];

  // Until the last entry above v is replaced (by the big_count-th later leaf
  // at or below v), every later leaf at v comes in; afterwards each later
  // leaf below v replaces the first entry at v. Which entries those are is
  // known without a replay unless leaves at v came in and some are replaced.
  int big_count = 0;
  for (int j = 0; j < half; ++j)
    if (cd[j] > v) ++big_count;
  int settled = half;  // the first leaf after the last entry above v went
  int arrived_at_v = 0;
  int replaced_at_v = 0;
  int seen = 0;
  for (int i = half; i < n; ++i) {
    const double x = cd[i];
    if (settled == half && big_count > 0) {
      if (x <= v) {
        if (x == v) ++arrived_at_v;
        if (++seen == big_count) settled = i + 1;
      }
    } else if (x < v) {
      ++replaced_at_v;
    }
  }
  if (arrived_at_v > 0 && replaced_at_v > 0) {
    replay_worst_leaves(cd, n, half, fail, chosen);
    return;
  }
  int skip_at_v = replaced_at_v;  // the entries at v replaced are the first ones
  for (int j = 0; j < half; ++j) {
    const double x = cd[j];
    if (x < v || !(x > fail)) {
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
    const double x = cd[i];
    if (x < v || (x == v && i < settled)) chosen.push_back(i);
  }
}

}  // namespace kv17
