// The choice of the leaves a purge removes: a list of half of the used slots,
// filled with the first half of the leaves in leaf order; each later leaf
// whose score is below the greatest score above FAIL_SCORE in the list
// replaces the first entry holding that score (or, when no entry is above
// FAIL_SCORE, the entry replaced last, or entry 0). The purge removes the
// leaves the list ends with, so only which leaves those are matters.
#pragma once

#include <bit>
#include <cstdint>
#include <vector>

namespace kv17 {

// Leaves start .. end - 1 (in leaf order), all of one score.
struct score_run {
  double score;
  int start;
  int end;
};

// Whether two scores are the same to the bit, as the leaves of a run are
// (scores that compare equal act alike: a run may end between 0 and -0).
inline bool same_score(double a, double b) {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

// Cuts cd[from .. to - 1] into runs of the same score (the longest there
// are), written to runs; returns their count. REQUIRES: from < to.
int cut_into_runs(const double* cd, int from, int to, score_run* runs);

// Leaves first .. first + count - 1 (in leaf order).
struct leaf_range {
  int first;
  int count;
};

// Finds the leaves the list ends with, given the scores of the used slots in
// leaf order as the runs of the first half (runs[0 .. first_runs - 1]) and
// those of the later leaves (up to run_count - 1), each in leaf order and
// together covering the leaves, the list's length half (1 <= half <= the
// leaves) and the fail score. Writes the leaves chosen as ranges (in no
// particular order) and returns the count of ranges, chosen[0 .. count - 1]. Leaves mostly come in
// long runs, so every step is taken for a run at a time: the score at which the list is cut is
// selected among the runs' scores, each counted for its leaves. When several leaves share that
// score and the entries they replaced decide which of them stay, the replacements are replayed up
// to the last of those leaves (the first half's runs above the cut sorted, a later run at a time as
// long as only those can be the greatest, then leaf by leaf with the later leaves between the cut
// and the greatest that come in kept in a heap). Allocates nothing once its buffers have grown to
// the count of runs.
int choose_worst_leaves(const score_run* runs, int first_runs, int run_count, int half, double fail,
                        std::vector<leaf_range>& chosen);

// Frees the buffers choose_worst_leaves has grown on this thread (it makes
// them again when it next runs).
void release_worst_leaves_buffers();

}  // namespace kv17
