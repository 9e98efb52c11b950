// The choice of the leaves a purge removes, written as the rule reads: a
// list of the first half of the used slots' leaves in leaf order, each later
// leaf whose score is below the list's greatest score above the fail score
// replacing the first entry holding that score (or, with no entry above the
// fail score, the entry replaced last, entry 0 at first), the whole list
// searched again after each replacement.
#pragma once

#include <vector>

namespace kv17::testing {

// The indexes (into cd, the scores in leaf order) of the leaves the list ends
// with, in increasing order. REQUIRES: 1 <= half <= cd.size().
std::vector<int> worst_leaves_by_list(const std::vector<double>& cd, int half, double fail);

// The same list kept by replaying each replacement with the live entries in
// a sorted table and a heap (the step the program's choice falls back on
// when leaves at the cut score compete): its entries, in entry order.
void replay_worst_leaves(const double* cd, int n, int half, double fail, std::vector<int>& chosen);

}  // namespace kv17::testing
