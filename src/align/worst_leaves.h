// The choice of the leaves a purge removes: a list of half of the used slots,
// filled with the first half of the leaves in leaf order; each later leaf
// whose score is below the greatest score above FAIL_SCORE in the list
// replaces the first entry holding that score (or, when no entry is above
// FAIL_SCORE, the entry replaced last, or entry 0). The purge removes the
// leaves the list ends with, so only which leaves those are matters.
#pragma once

#include <vector>

namespace kv17 {

// Finds the leaves the list ends with, given the scores cd[0 .. n-1] of the
// used slots in leaf order, the list's length half (1 <= half <= n) and the
// fail score. Writes their indexes (into cd) to chosen, in no particular order.
// Linear in n, except when several leaves share the score at which the list
// is cut and the entries they replaced decide which of them stay: then it
// replays the replacements (sorting the first half, and keeping the later
// leaves that come in in a heap).
void choose_worst_leaves(const double* cd, int n, int half, double fail, std::vector<int>& chosen);

// The replay itself (exposed for the tests): the same answer, with the list
// in entry order.
void replay_worst_leaves(const double* cd, int n, int half, double fail, std::vector<int>& chosen);

}  // namespace kv17
