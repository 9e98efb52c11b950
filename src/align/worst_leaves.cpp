#include "align/worst_leaves.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <limits>

namespace kv17 {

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
  static std::vector<live_entry> first;
  static std::vector<live_entry> later;
  first.clear();
  later.clear();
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

namespace {

// An entry of the list and the leaf it holds.
struct holder {
  int entry;
  int leaf;
};

// Buffers kept from call to call, so that a purge allocates nothing once
// they have grown to the size of the structure.
struct choice_buffers {
  std::vector<double> sample;     // a sample of the scores
  std::vector<int> middle;        // the leaves with scores between the bounds
  std::vector<double> keys;       // their scores, for the selection of the cut score
  std::vector<int> first_at_v;    // the entries of the first half at the cut score
  std::vector<int> arrived_at_v;  // the later leaves at the cut score
  std::vector<holder> held;       // the entries at the cut score and their leaves
  std::vector<score_run> runs;    // runs of equal scores above the cut in the first half
};

choice_buffers& buffers() {
  static choice_buffers b;
  return b;
}

template <typename T>
T* room(std::vector<T>& v, size_t size) {
  if (v.size() < size) v.resize(size);
  return v.data();
}

// The score of rank r (from 0) among a[0 .. count-1], all numbers: a
// selection that splits off the scores equal to a pivot, so that it ends as
// soon as r falls among them (scores are often equal). Uses spare[0 ..
// count-1]. Pivots that keep splitting off few scores hand the rest over to
// the standard selection.
double select_rank(double* a, int count, int r, double* spare) {
  for (int rounds_left = 2 * std::bit_width(static_cast<unsigned>(count)) + 4;; --rounds_left) {
    if (rounds_left == 0) {
      std::nth_element(a, a + r, a + count);
      return a[r];
    }
    if (count <= 12) {
      for (int t = 1; t < count; ++t)
        for (int u = t; u > 0 && a[u] < a[u - 1]; --u) std::swap(a[u], a[u - 1]);
      return a[r];
    }
    double p0 = a[0];
    double p1 = a[count / 2];
    double p2 = a[count - 1];
    if (p1 < p0) std::swap(p0, p1);
    if (p2 < p1) p1 = std::max(p0, p2);
    const double pivot = p1;
    int below = 0;
    int above = count;
#pragma GCC unroll 4
    for (int t = 0; t < count; ++t) {
      const double x = a[t];
      if (x < pivot)
        spare[below++] = x;
      else if (x > pivot)
        spare[--above] = x;
    }
    double* next_spare = a;
    if (r < below) {
      a = spare;
      count = below;
    } else if (r >= above) {
      a = spare + above;
      r -= above;
      count -= above;
    } else {
      return pivot;
    }
    spare = next_spare;
  }
}

// Bounds lo and hi (fail < lo <= hi) that most likely hold the half-th lowest
// score between them: a few places on either side of it in a sorted sample
// of the scores; and a guess at it between them, the sample's own.
void sample_bounds(const double* cd, int n, int half, double fail, double& lo, double& hi,
                   double& guess, choice_buffers& b) {
  const double above_fail = std::nextafter(fail, std::numeric_limits<double>::infinity());
  lo = above_fail;
  hi = std::numeric_limits<double>::infinity();
  guess = lo;
  // Longer lists take more samples (sorting them costs less than the
  // selection among more scores between the bounds would).
  int samples = 8;
  while (samples < 1024 && 2 * static_cast<long>(samples) * samples < n) samples *= 2;
  const int margin = std::max(1, samples / 16);
  if (n < 4 * samples) return;
  double* sample = room(b.sample, samples);
  int count = 0;
  const int step = n / samples;
  for (int t = 0, i = step / 2; t < samples; ++t, i += step) {
    const double x = cd[i];
    if (x == x) sample[count++] = x;
  }
  // Greatest first: leaves come mostly in falling order of score, so the
  // sort has little to do.
  std::sort(sample, sample + count, std::greater<double>());
  const int at = count - 1 - static_cast<int>(static_cast<long>(half) * count / n);
  if (at + margin < count) lo = std::max(above_fail, sample[at + margin]);
  if (at - margin >= 0) hi = std::max(lo, sample[at - margin]);
  if (at >= 0) guess = std::min(hi, std::max(lo, sample[at]));
}

// Orders the entries of the first half above v the way they leave the list
// while nothing else comes in: greatest score first, the first entry among
// equal scores. The entries come in runs of equal scores, so the runs are
// sorted rather than the entries. Returns the count of runs, in b.runs.
int order_above(const double* cd, int half, double v, choice_buffers& b) {
  score_run* runs = room(b.runs, half);
  int run_count = 0;
  // The score of the run open at j, not a number when none is.
  const double none = std::numeric_limits<double>::quiet_NaN();
  double run_score = none;
#pragma GCC unroll 4
  for (int j = 0; j < half; ++j) {
    const double x = cd[j];
    if (x == run_score) continue;
    if (run_score == run_score) runs[run_count - 1].end = j;
    if (x > v) {
      runs[run_count].score = x;
      runs[run_count++].start = j;
      run_score = x;
    } else {
      run_score = none;
    }
  }
  if (run_score == run_score) runs[run_count - 1].end = half;

  std::sort(runs, runs + run_count, [](const score_run& a, const score_run& c) {
    return a.score > c.score || (a.score == c.score && a.start < c.start);
  });
  return run_count;
}

// Finds the entries that the first arrivals later leaves at v (all before
// the cut) take: the replay of the list up to the last of them, in which only
// entries above v can be the greatest. Writes them to held, in leaf order.
void entries_of_arrivals(const double* cd, int half, double v, int arrivals, holder* held,
                         choice_buffers& b) {
  const int run_count = order_above(cd, half, v, b);
  const score_run* runs = b.runs.data();
  // Later leaves between v and the greatest that came in: few, kept in a heap.
  static std::vector<live_entry> later;
  later.clear();
  // The next entry of the first half to leave: entry of run r.
  int r = 0;
  int entry_in_run = runs[0].start;
  double run_score = runs[0].score;
  int got = 0;
  // Until the cut the list holds an entry above v, and the greatest is one:
  // the next of the runs or the first of the heap.
  bool in_runs = true;
  double max = run_score;
  for (int i = half;; ++i) {
    const double x = cd[i];
    if (!(x < max)) continue;
    int entry;
    if (in_runs) {
      entry = entry_in_run++;
      if (entry_in_run == runs[r].end && ++r < run_count) {
        entry_in_run = runs[r].start;
        run_score = runs[r].score;
      }
    } else {
      entry = later.front().entry;
      std::pop_heap(later.begin(), later.end(), heap_less);
      later.pop_back();
    }
    if (x > v) {
      later.push_back({x, entry});
      std::push_heap(later.begin(), later.end(), heap_less);
    } else if (x == v) {
      held[got].entry = entry;
      held[got].leaf = i;
      if (++got == arrivals) return;
    }
    in_runs = r < run_count && (later.empty() || before({run_score, entry_in_run}, later.front()));
    max = in_runs ? run_score : later.front().key;
  }
}

// The choice leaf by leaf (see choose_worst_leaves).
void choose_by_scores(const double* cd, int n, int half, double fail, std::vector<int>& chosen) {
  // An entry is live while its score is above fail (a score that is not a
  // number never is); other entries stay in the list while a live entry is
  // left. While one is, every later leaf with a score at or below fail comes
  // in (it is below the greatest), and so does every later leaf below the
  // greatest live score.
  //
  // While live entries remain to the end, the list ends with every entry
  // that is not live, every later leaf at or below fail, and the k live
  // leaves of lowest score, where those at the k-th lowest score v may be
  // cut. Every live leaf below v is kept and none above it. The scores that
  // are not live are all below the live ones (those of the first half that
  // are not numbers taken as minus infinity; later ones never come in), so v
  // is the half-th lowest of those scores. It is looked for between two
  // scores lo and hi (fail < lo <= hi) taken from a sample: the leaves below
  // lo are known to stay (the later ones all come in), those above hi are
  // counted, and only those between need a second look once v is known.
  choice_buffers& b = buffers();
  chosen.resize(half);
  int* out = chosen.data();
  int* middle = room(b.middle, n);  // the leaves with scores between lo and hi
  // Their scores: those below the guess from the front, those above it from
  // n on, and room for the selection.
  double* keys = room(b.keys, 3 * static_cast<size_t>(n));
  double* keys_above = keys + n;
  double lo;
  double hi;
  double guess;
  sample_bounds(cd, n, half, fail, lo, hi, guess, b);
  const int cut_rank = half - 1;
  int chosen_count;
  int later_below_lo;  // where the later leaves below lo begin in out
  int middle_count;
  int first_in_middle;
  int below_guess;
  int above_guess;
  int not_live_first;
  int pinned_arrivals = 0;
  for (;;) {
    chosen_count = 0;
    middle_count = 0;
    not_live_first = 0;
    below_guess = 0;
    above_guess = 0;
#pragma GCC unroll 4
    for (int j = 0; j < half; ++j) {
      const double x = cd[j];
      if (x > hi) continue;
      if (x < lo) {
        out[chosen_count++] = j;
        not_live_first += x <= fail;
      } else if (x >= lo) {
        middle[middle_count++] = j;
        if (x < guess)
          keys[below_guess++] = x;
        else if (x > guess)
          keys_above[above_guess++] = x;
      } else {  // not a number
        out[chosen_count++] = j;
        ++not_live_first;
      }
    }
    first_in_middle = middle_count;
    later_below_lo = chosen_count;
    // The later leaves below lo are written before it is known that lo is
    // below v, so chosen needs room for all of them.
    if (chosen_count + (n - half) > static_cast<int>(chosen.size())) {
      chosen.resize(chosen_count + (n - half));
      out = chosen.data();
    }
#pragma GCC unroll 4
    for (int i = half; i < n; ++i) {
      const double x = cd[i];
      if (x < lo) {
        out[chosen_count++] = i;
      } else if (x <= hi) {
        middle[middle_count++] = i;
        if (x < guess)
          keys[below_guess++] = x;
        else if (x > guess)
          keys_above[above_guess++] = x;
      }
    }
    const int live_count = half - not_live_first;
    if (live_count == 0) break;  // no live entry ever
    // The later leaves at or below fail (all below lo) are counted only when
    // they may be enough to replace every live entry.
    pinned_arrivals = 0;
    if (chosen_count - later_below_lo >= live_count) {
      for (int i = half; i < n; ++i) pinned_arrivals += cd[i] <= fail;
      if (pinned_arrivals >= live_count) break;  // no live entry to the end
    }
    if (cut_rank >= chosen_count && cut_rank < chosen_count + middle_count) break;
    // The sample misled: every live score is between the widest bounds.
    lo = std::nextafter(fail, std::numeric_limits<double>::infinity());
    hi = std::numeric_limits<double>::infinity();
    guess = lo;
  }
  const int live_count = half - not_live_first;

  int last_live_gone = -1;  // the later leaf that replaced the last live entry
  if (live_count > 0 && pinned_arrivals >= live_count) {
    for (int i = half, pinned = 0;; ++i) {
      if (cd[i] <= fail && ++pinned == live_count) {
        last_live_gone = i;
        break;
      }
    }
  }
  if (live_count == 0 || last_live_gone >= 0) {
    // From then on one entry (entry 0 when there never was a live one, else
    // the one last_live_gone took) takes every later leaf below fail, and
    // nothing else changes.
    chosen_count = 0;
    int revolving = live_count == 0 ? 0 : last_live_gone;
    for (int i = live_count == 0 ? half : last_live_gone + 1; i < n; ++i)
      if (cd[i] < fail) revolving = i;
    if (live_count == 0 && revolving == 0) out[chosen_count++] = 0;
    for (int j = live_count == 0 ? 1 : 0; j < half; ++j)
      if (!(cd[j] > fail)) out[chosen_count++] = j;
    for (int i = half; i < last_live_gone; ++i)
      if (cd[i] <= fail) out[chosen_count++] = i;
    if (revolving != 0 || live_count > 0) out[chosen_count++] = revolving;
    chosen.resize(chosen_count);
    return;
  }

  const int rank = cut_rank - chosen_count;  // among the scores between lo and hi
  const int at_guess = middle_count - below_guess - above_guess;
  const double v =
      rank < below_guess ? select_rank(keys, below_guess, rank, keys + 2 * n)
      : rank < below_guess + at_guess
          ? guess
          : select_rank(keys_above, above_guess, rank - below_guess - at_guess, keys + 2 * n);

  // The entries of the first half below v or not live stay; those above v
  // are counted; those at v wait for the count of them that are replaced.
  // Every later leaf below v comes in and stays.
  const int later_below_lo_end = chosen_count;
  int* first_at_v = room(b.first_at_v, half);
  int* arrived_at_v = room(b.arrived_at_v, n - half);
  int first_count = 0;
  int big_count = half - later_below_lo - first_in_middle;
#pragma GCC unroll 4
  for (int t = 0; t < first_in_middle; ++t) {
    const int j = middle[t];
    const double x = cd[j];
    if (x < v)
      out[chosen_count++] = j;
    else if (x == v)
      first_at_v[first_count++] = j;
    else
      ++big_count;
  }
  const int later_below_middle = chosen_count;
  int arrivals = 0;
#pragma GCC unroll 4
  for (int t = first_in_middle; t < middle_count; ++t) {
    const int i = middle[t];
    const double x = cd[i];
    if (x < v)
      out[chosen_count++] = i;
    else if (x == v)
      arrived_at_v[arrivals++] = i;
  }
  // Until the last entry above v is replaced (by the big_count-th later leaf
  // at or below v, the cut), every later leaf at or below v comes in;
  // afterwards each later leaf below v replaces the first entry at v. The
  // t-th later leaf at v comes before the cut when fewer than big_count later
  // leaves at or below v precede it (the later leaves below v are in out in
  // two runs, each in leaf order).
  const int later_below = chosen_count - later_below_middle + later_below_lo_end - later_below_lo;
  auto below_before = [&](int leaf) {
    return static_cast<int>(std::lower_bound(out + later_below_lo, out + later_below_lo_end, leaf) -
                            (out + later_below_lo) +
                            (std::lower_bound(out + later_below_middle, out + chosen_count, leaf) -
                             (out + later_below_middle)));
  };
  auto came_in = [&](int t) { return t + below_before(arrived_at_v[t]) < big_count; };
  int arrived = arrivals;
  if (arrivals > 0 && !came_in(arrivals - 1)) {
    // Those that came in are the first ones: the first that did not is
    // looked for by halves.
    int first = 0;
    int last = arrivals - 1;  // did not come in
    while (first < last) {
      const int t = first + (last - first) / 2;
      if (came_in(t))
        first = t + 1;
      else
        last = t;
    }
    arrived = first;
  }
  const int replaced_at_v = later_below - std::min(later_below, big_count - arrived);
  if (replaced_at_v == 0) {
    for (int t = 0; t < first_count; ++t) out[chosen_count++] = first_at_v[t];
    for (int t = 0; t < arrived; ++t) out[chosen_count++] = arrived_at_v[t];
  } else if (arrived == 0) {
    for (int t = replaced_at_v; t < first_count; ++t) out[chosen_count++] = first_at_v[t];
  } else {
    // Which entries the leaves at v that came in took is known only from a
    // replay up to the last of them; the first entries at v are replaced.
    holder* held = room(b.held, static_cast<size_t>(first_count + arrived));
    for (int t = 0; t < first_count; ++t) held[t] = {first_at_v[t], first_at_v[t]};
    entries_of_arrivals(cd, half, v, arrived, held + first_count, b);
    std::sort(held, held + first_count + arrived,
              [](const holder& a, const holder& c) { return a.entry < c.entry; });
    for (int t = replaced_at_v; t < first_count + arrived; ++t) out[chosen_count++] = held[t].leaf;
  }
  chosen.resize(chosen_count);
}

// A score and the number of leaves that have it.
struct weighted_score {
  double key;
  int weight;
};

// The score of rank r (from 0) among a[0 .. count-1] (each counted weight
// times, all numbers), selected the way select_rank does. Uses spare[0 ..
// count-1].
double select_weighted(weighted_score* a, int count, int r, weighted_score* spare) {
  auto by_key = [](const weighted_score& x, const weighted_score& y) { return x.key < y.key; };
  for (int rounds_left = 2 * std::bit_width(static_cast<unsigned>(count)) + 4;; --rounds_left) {
    if (count <= 8 || rounds_left == 0) {
      if (count <= 8) {
        for (int t = 1; t < count; ++t)
          for (int u = t; u > 0 && a[u].key < a[u - 1].key; --u) std::swap(a[u], a[u - 1]);
      } else {
        std::sort(a, a + count, by_key);
      }
      int t = 0;
      while (r >= a[t].weight) r -= a[t++].weight;
      return a[t].key;
    }
    double p0 = a[0].key;
    double p1 = a[count / 2].key;
    double p2 = a[count - 1].key;
    if (p1 < p0) std::swap(p0, p1);
    if (p2 < p1) p1 = std::max(p0, p2);
    const double pivot = p1;
    int below = 0;
    int above = count;
    int weight_below = 0;
    int weight_at = 0;
    for (int t = 0; t < count; ++t) {
      const weighted_score x = a[t];
      if (x.key < pivot) {
        spare[below++] = x;
        weight_below += x.weight;
      } else if (x.key > pivot) {
        spare[--above] = x;
      } else {
        weight_at += x.weight;
      }
    }
    weighted_score* next_spare = a;
    if (r < weight_below) {
      a = spare;
      count = below;
    } else if (r < weight_below + weight_at) {
      return pivot;
    } else {
      r -= weight_below + weight_at;
      a = spare + above;
      count -= above;
    }
    spare = next_spare;
  }
}

// Leaves leaf .. leaf + length - 1 held by the entries entry .. entry +
// length - 1.
struct held_range {
  int entry;
  int leaf;
  int length;
};

struct run_buffers {
  std::vector<weighted_score> scores;  // the live scores, for the selection of the cut score
  std::vector<weighted_score> spare;
  std::vector<score_run> above;  // the first half's runs above the cut score, as they leave
  std::vector<held_range> held;
  std::vector<live_entry> later;
};

// Writes the range of count leaves from first to out[got], merged with the
// one before when it follows it; returns the new got.
int emit(leaf_range* out, int got, int first, int count) {
  if (count <= 0) return got;
  if (got > 0 && out[got - 1].first + out[got - 1].count == first) {
    out[got - 1].count += count;
    return got;
  }
  out[got] = {first, count};
  return got + 1;
}

// The score of each leaf, from the runs.
const double* scores_of(const score_run* runs, int run_count, int n) {
  static std::vector<double> cd;
  double* out = room(cd, n);
  for (int k = 0; k < run_count; ++k)
    for (int i = runs[k].start; i < runs[k].end; ++i) out[i] = runs[k].score;
  return out;
}

run_buffers& run_room() {
  static run_buffers b;
  return b;
}

// The choice run by run, where leaves come in long runs of one score: the
// same steps, each taken for a whole run at once. Returns the count of
// ranges written to chosen; 0, with nothing done, when the runs are short, or
// when no live entry is left at the end.
int choose_by_runs(int n, int half, double fail, const score_run* runs, int first_runs,
                   int run_count, std::vector<leaf_range>& chosen) {
  if (2 * run_count > n) return 0;
  run_buffers& b = run_room();

  // The live scores are those above fail; the scores of the later leaves at
  // or below fail all come in.
  weighted_score* scores = room(b.scores, run_count);
  int score_count = 0;
  int live_count = 0;
  int pinned = 0;
  for (int k = 0; k < first_runs; ++k) {
    const score_run& u = runs[k];
    if (u.score > fail) {
      scores[score_count++] = {u.score, u.end - u.start};
      live_count += u.end - u.start;
    }
  }
  for (int k = first_runs; k < run_count; ++k) {
    const score_run& u = runs[k];
    if (u.score > fail)
      scores[score_count++] = {u.score, u.end - u.start};
    else if (u.score <= fail)
      pinned += u.end - u.start;
  }
  if (live_count == 0 || pinned >= live_count) return 0;
  const double v = select_weighted(scores, score_count, half - 1 - (half - live_count) - pinned,
                                   room(b.spare, run_count));

  // As choose_by_scores: the leaves below v stay, those above it go; the
  // later leaves at or below v come in until the entries above v are gone
  // (the cut), and the later ones below v then replace the first entries
  // at v.
  // half leaves, so at most half ranges.
  if (chosen.size() < static_cast<size_t>(half)) chosen.resize(half);
  leaf_range* out = chosen.data();
  int got = 0;
  held_range* held = room(b.held, run_count);
  int held_count = 0;
  int big_count = 0;
  for (int k = 0; k < first_runs; ++k) {
    const score_run& u = runs[k];
    if (u.score > v) {
      big_count += u.end - u.start;
    } else if (u.score == v) {
      held[held_count++] = {u.start, u.start, u.end - u.start};
    } else {
      got = emit(out, got, u.start, u.end - u.start);
    }
  }
  const int first_at_v = held_count;
  int first_held = 0;
  for (int k = 0; k < held_count; ++k) first_held += held[k].length;
  int above_left = big_count;
  int arrived = 0;
  int below_before_cut = 0;
  int later_below = 0;
  for (int k = first_runs; k < run_count; ++k) {
    const score_run& u = runs[k];
    const int length = u.end - u.start;
    if (u.score < v) {
      got = emit(out, got, u.start, length);
      later_below += length;
      const int take = std::min(length, above_left);
      below_before_cut += take;
      above_left -= take;
    } else if (u.score == v && above_left > 0) {
      const int take = std::min(length, above_left);
      // The entries they take are known later; the leaves are held here.
      held[held_count++] = {-1, u.start, take};
      arrived += take;
      above_left -= take;
    }
  }
  const int replaced_at_v = later_below - below_before_cut;
  if (replaced_at_v == 0 || arrived == 0) {
    // Nothing at v is replaced, or only entries of the first half, the
    // first ones.
    int skip = replaced_at_v;
    for (int k = 0; k < held_count; ++k) {
      const held_range& h = held[k];
      int t = std::min(skip, h.length);
      skip -= t;
      got = emit(out, got, h.leaf + t, h.length - t);
    }
    return got;
  }

  // Which entries the arrivals at v took: the replay up to the last of
  // them, a run of later leaves at a time while only entries of the first
  // half can be the greatest (they leave in the order of their runs, sorted
  // greatest first), then leaf by leaf.
  score_run* above = room(b.above, first_runs);
  int above_count = 0;
  for (int k = 0; k < first_runs; ++k)
    if (runs[k].score > v) above[above_count++] = runs[k];
  auto leaves_before = [](const score_run& a, const score_run& c) {
    return a.score > c.score || (a.score == c.score && a.start < c.start);
  };
  if (above_count <= 8) {
    for (int t = 1; t < above_count; ++t)
      for (int u = t; u > 0 && leaves_before(above[u], above[u - 1]); --u)
        std::swap(above[u], above[u - 1]);
  } else {
    std::sort(above, above + above_count, leaves_before);
  }
  held_count = first_at_v;  // the arrivals are written again, with their entries
  held = room(b.held, static_cast<size_t>(first_at_v) + arrived);
  int r = 0;
  int entry_in_run = above[0].start;
  int arrivals_left = arrived;
  int k = first_runs;
  for (; k < run_count; ++k) {
    const score_run& u = runs[k];
    const double x = u.score;
    if (x > v) {
      // When it comes in it is greatest after some of the first half: leaf
      // by leaf from there on.
      if (x < above[r].score) break;
      continue;
    }
    if (!(x <= v)) continue;  // not a number: never comes in
    int leaf = u.start;
    int left = u.end - u.start;
    while (left > 0) {
      int take = std::min(left, above[r].end - entry_in_run);
      if (x == v) {
        take = std::min(take, arrivals_left);
        if (held_count > first_at_v &&
            held[held_count - 1].entry + held[held_count - 1].length == entry_in_run &&
            held[held_count - 1].leaf + held[held_count - 1].length == leaf)
          held[held_count - 1].length += take;
        else
          held[held_count++] = {entry_in_run, leaf, take};
        arrivals_left -= take;
      }
      entry_in_run += take;
      leaf += take;
      left -= take;
      if (arrivals_left == 0) break;
      if (entry_in_run == above[r].end) {
        ++r;
        entry_in_run = above[r].start;  // r < above_count: an arrival at v is left
      }
    }
    if (arrivals_left == 0) break;
  }
  if (arrivals_left > 0) {
    std::vector<live_entry>& later = b.later;
    later.clear();
    double run_score = above[r].score;
    bool in_runs = true;
    double max = run_score;
    for (; arrivals_left > 0; ++k) {
      const double x = runs[k].score;
      // Once a leaf of the run does not come in, neither do the others (the
      // greatest changes only when one does).
      for (int i = runs[k].start; i < runs[k].end && x < max; ++i) {
        int entry;
        if (in_runs) {
          entry = entry_in_run++;
          if (entry_in_run == above[r].end && ++r < above_count) {
            entry_in_run = above[r].start;
            run_score = above[r].score;
          }
        } else {
          entry = later.front().entry;
          std::pop_heap(later.begin(), later.end(), heap_less);
          later.pop_back();
        }
        if (x > v) {
          later.push_back({x, entry});
          std::push_heap(later.begin(), later.end(), heap_less);
        } else if (x == v) {
          held[held_count++] = {entry, i, 1};
          if (--arrivals_left == 0) break;
        }
        in_runs =
            r < above_count && (later.empty() || before({run_score, entry_in_run}, later.front()));
        max = in_runs ? run_score : later.front().key;
      }
    }
  }
  // The first replaced_at_v entries at v are replaced.
  auto by_entry = [](const held_range& a, const held_range& c) { return a.entry < c.entry; };
  if (held_count <= 16) {
    for (int t = 1; t < held_count; ++t)
      for (int u = t; u > 0 && by_entry(held[u], held[u - 1]); --u) std::swap(held[u], held[u - 1]);
  } else {
    std::sort(held, held + held_count, by_entry);
  }
  int skip = replaced_at_v;
  for (int t = 0; t < held_count; ++t) {
    const held_range& h = held[t];
    int s = std::min(skip, h.length);
    skip -= s;
    got = emit(out, got, h.leaf + s, h.length - s);
  }
  return got;
}

}  // namespace

int cut_into_runs(const double* cd, int from, int to, score_run* runs) {
  int count = 0;
  int start = from;
  for (int i = from + 1; i < to; ++i) {
    if (same_score(cd[i], cd[start])) continue;
    runs[count++] = {cd[start], start, i};
    start = i;
  }
  runs[count++] = {cd[start], start, to};
  return count;
}

int choose_worst_leaves(const score_run* runs, int first_runs, int run_count, int n, int half,
                        double fail, std::vector<leaf_range>& chosen) {
  if (int got = choose_by_runs(n, half, fail, runs, first_runs, run_count, chosen)) return got;
  static std::vector<int> single;
  choose_by_scores(scores_of(runs, run_count, n), n, half, fail, single);
  if (chosen.size() < single.size()) chosen.resize(single.size());
  int got = 0;
  for (int i : single) chosen[got++] = {i, 1};
  return got;
}

void choose_worst_leaves(const double* cd, int n, int half, double fail, std::vector<int>& chosen) {
  static std::vector<score_run> runs;
  if (runs.size() < static_cast<size_t>(n)) runs.resize(n);
  const int first_runs = cut_into_runs(cd, 0, half, runs.data());
  const int run_count =
      half < n ? first_runs + cut_into_runs(cd, half, n, runs.data() + first_runs) : first_runs;
  static std::vector<leaf_range> ranges;
  const int got = choose_worst_leaves(runs.data(), first_runs, run_count, n, half, fail, ranges);
  chosen.clear();
  for (int k = 0; k < got; ++k)
    for (int t = 0; t < ranges[k].count; ++t) chosen.push_back(ranges[k].first + t);
}

}  // namespace kv17
