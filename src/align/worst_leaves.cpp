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

template <typename T>
T* room(std::vector<T>& v, size_t size) {
  if (v.size() < size) v.resize(size);
  return v.data();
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
    // The pivot: the middle one of five scores spread over the scores.
    double p[5] = {a[0].key, a[count / 4].key, a[count / 2].key, a[count - 1 - count / 4].key,
                   a[count - 1].key};
    for (int t = 1; t < 5; ++t)
      for (int u = t; u > 0 && p[u] < p[u - 1]; --u) std::swap(p[u], p[u - 1]);
    const double pivot = p[2];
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

// Emits the held ranges in their order, less their first skip leaves in all
// (the leaves at the cut score whose entries were replaced).
int emit_held_after(leaf_range* out, int got, const held_range* held, int held_count, int skip) {
  for (int k = 0; k < held_count; ++k) {
    const held_range& h = held[k];
    const int t = std::min(skip, h.length);
    skip -= t;
    got = emit(out, got, h.leaf + t, h.length - t);
  }
  return got;
}

// The buffers of the thread's run, held through a plain pointer: a
// thread_local object with a destructor would have the C library register
// it at its first use, which allocates and ends the process when memory has
// run out. Made on first use, freed with the run's state.
thread_local run_buffers* worst_leaves_buffers = nullptr;

run_buffers& run_room() {
  if (!worst_leaves_buffers) worst_leaves_buffers = new run_buffers();
  return *worst_leaves_buffers;
}

// Where no live entry is left at the end (see choose_in_runs): writes the
// leaves the list ends with to out; returns the count of ranges.
int without_live_entries(int half, double fail, const score_run* runs, int first_runs,
                         int run_count, int live_count, leaf_range* out) {
  int got = 0;
  // From then on one entry (entry 0 when there never was a live one, else
  // the one the later leaf that replaced the last live entry took) takes
  // every later leaf below fail, and nothing else changes.
  int revolving = 0;
  int from = half;
  if (live_count > 0) {
    // Every later leaf at or below fail comes in and stays until the last
    // live entry is replaced, by the live_count-th of them.
    int left = live_count;
    for (int k = first_runs;; ++k) {
      const score_run& u = runs[k];
      if (!(u.score <= fail)) continue;
      if (left <= u.end - u.start) {
        revolving = u.start + left - 1;
        got = emit(out, got, u.start, left - 1);
        break;
      }
      left -= u.end - u.start;
      got = emit(out, got, u.start, u.end - u.start);
    }
    from = revolving + 1;
  }
  for (int k = run_count - 1; k >= first_runs && runs[k].end > from; --k) {
    if (runs[k].score < fail) {
      revolving = runs[k].end - 1;
      break;
    }
  }
  if (live_count == 0) {
    // The first half stays, entry 0 held by its last leaf.
    if (revolving == 0) return emit(out, got, 0, half);
    got = emit(out, got, 1, half - 1);
  } else {
    for (int k = 0; k < first_runs; ++k)
      if (!(runs[k].score > fail)) got = emit(out, got, runs[k].start, runs[k].end - runs[k].start);
  }
  return emit(out, got, revolving, 1);
}

// The choice (see choose_worst_leaves) with the steps of the list taken for
// a whole run of leaves of one score at once wherever they can be. Returns
// the count of ranges written to chosen.
int choose_in_runs(int half, double fail, const score_run* runs, int first_runs, int run_count,
                   std::vector<leaf_range>& chosen) {
  run_buffers& b = run_room();
  // half leaves, so at most half ranges.
  if (chosen.size() < static_cast<size_t>(half)) chosen.resize(half);
  leaf_range* out = chosen.data();

  // The live scores are those above fail; the scores of the later leaves at
  // or below fail all come in. The live scores are gathered split about a
  // pivot at once, the first step of the selection of v (any pivot gives
  // the same v): the middle one of up to five live scores spread over the
  // runs.
  weighted_score* scores = room(b.scores, run_count);
  weighted_score* spare = room(b.spare, run_count);
  double p[5];
  int samples = 0;
  for (const int k :
       {0, run_count / 4, run_count / 2, run_count - 1 - run_count / 4, run_count - 1})
    if (runs[k].score > fail) p[samples++] = runs[k].score;
  for (int t = 1; t < samples; ++t)
    for (int u = t; u > 0 && p[u] < p[u - 1]; --u) std::swap(p[u], p[u - 1]);
  // With no live sample every live score goes below the pivot.
  const double pivot = samples > 0 ? p[samples / 2] : std::numeric_limits<double>::infinity();
  int below = 0;
  int above_pivot = run_count;
  int weight_below = 0;
  int weight_at = 0;
  int live_count = 0;
  int pinned = 0;
  auto take_live = [&](double x, int weight) {
    if (x < pivot) {
      scores[below++] = {x, weight};
      weight_below += weight;
    } else if (x > pivot) {
      scores[--above_pivot] = {x, weight};
    } else {
      weight_at += weight;
    }
  };
  for (int k = 0; k < first_runs; ++k) {
    const score_run& u = runs[k];
    if (u.score > fail) {
      take_live(u.score, u.end - u.start);
      live_count += u.end - u.start;
    }
  }
  for (int k = first_runs; k < run_count; ++k) {
    const score_run& u = runs[k];
    if (u.score > fail)
      take_live(u.score, u.end - u.start);
    else if (u.score <= fail)
      pinned += u.end - u.start;
  }
  if (live_count == 0 || pinned >= live_count)
    return without_live_entries(half, fail, runs, first_runs, run_count, live_count, out);
  const int rank = half - 1 - (half - live_count) - pinned;
  const double v = rank < weight_below ? select_weighted(scores, below, rank, spare)
                   : rank < weight_below + weight_at
                       ? pivot
                       : select_weighted(scores + above_pivot, run_count - above_pivot,
                                         rank - weight_below - weight_at, spare);

  // The leaves below v stay, those above it go; the later leaves at or
  // below v come in until the entries above v are gone (the cut), and the
  // later ones below v then replace the first entries at v.
  int got = 0;
  // The runs below v that follow one another are gathered into one range,
  // pending_first .. pending_end - 1, before it is written.
  int pending_first = 0;
  int pending_end = 0;
  auto gather = [&](const score_run& u) {
    if (u.start != pending_end) {
      got = emit(out, got, pending_first, pending_end - pending_first);
      pending_first = u.start;
    }
    pending_end = u.end;
  };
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
      gather(u);
    }
  }
  const int first_at_v = held_count;
  int above_left = big_count;
  int arrived = 0;
  int below_before_cut = 0;
  int later_below = 0;
  for (int k = first_runs; k < run_count; ++k) {
    const score_run& u = runs[k];
    const int length = u.end - u.start;
    if (u.score < v) {
      gather(u);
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
  got = emit(out, got, pending_first, pending_end - pending_first);
  const int replaced_at_v = later_below - below_before_cut;
  if (replaced_at_v == 0 || arrived == 0) {
    // Nothing at v is replaced, or only entries of the first half, the
    // first ones.
    return emit_held_after(out, got, held, held_count, replaced_at_v);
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
  } else if (!std::is_sorted(above, above + above_count, leaves_before)) {
    // Leaves sorted since they were placed come in order already.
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
  return emit_held_after(out, got, held, held_count, replaced_at_v);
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

int choose_worst_leaves(const score_run* runs, int first_runs, int run_count, int half, double fail,
                        std::vector<leaf_range>& chosen) {
  return choose_in_runs(half, fail, runs, first_runs, run_count, chosen);
}

void release_worst_leaves_buffers() {
  delete worst_leaves_buffers;
  worst_leaves_buffers = nullptr;
}

}  // namespace kv17
