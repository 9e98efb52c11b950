// The choice of the worst leaves against the replace-the-maximum list written
// out literally (reference/worst_leaves_reference.h), on scores with many ties, scores at and below
// the fail score, and scores that are not numbers.
#include "align/worst_leaves.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "reference/worst_leaves_reference.h"

namespace kv17::testing {
namespace {

// The program's choice given the scores: cut into the longest runs of one
// score, the first half's apart from the later leaves', the ranges chosen
// read out leaf by leaf.
void choose_from_scores(const double* cd, int n, int half, double fail, std::vector<int>& chosen) {
  std::vector<score_run> runs(n);
  const int first_runs = cut_into_runs(cd, 0, half, runs.data());
  const int run_count =
      half < n ? first_runs + cut_into_runs(cd, half, n, runs.data() + first_runs) : first_runs;
  std::vector<leaf_range> ranges;
  const int got = choose_worst_leaves(runs.data(), first_runs, run_count, half, fail, ranges);
  chosen.clear();
  for (int k = 0; k < got; ++k)
    for (int t = 0; t < ranges[k].count; ++t) chosen.push_back(ranges[k].first + t);
}

TEST(WorstLeaves, ChoosesWhatTheListEndsWith) {
  const double nan = std::nan("");
  const double inf = std::numeric_limits<double>::infinity();
  const double fail = -2.0;
  std::mt19937 gen(11);
  for (int round = 0; round < 20000; ++round) {
    int n = 2 + static_cast<int>(gen() % (round < 15000 ? 16 : 400));
    // Mostly half of the slots, as a purge takes; also the shortest and the
    // longest lists and any length between.
    int shape = round % 8;
    int half = shape == 5   ? 1
               : shape == 6 ? n
               : shape == 7 ? 1 + static_cast<int>(gen() % n)
                            : n / 2;
    // Few distinct scores; some rounds mostly at or below fail, some with
    // later leaves mostly worse than earlier ones (as a growing structure
    // makes them).
    int distinct = 1 + static_cast<int>(gen() % 5);
    std::vector<double> cd(n);
    for (int i = 0; i < n; ++i) {
      int r = static_cast<int>(gen() % 100);
      if (r < 3) {
        cd[i] = nan;
      } else if (r < (round % 3 == 0 ? 40 : 8)) {
        cd[i] = r % 2 ? fail : fail - 1.0 - (r % 3);
      } else if (r < 10) {
        cd[i] = r % 2 ? inf : -inf;
      } else {
        cd[i] = static_cast<double>(gen() % distinct);
        if (round % 4 == 1 && i >= n / 2) cd[i] -= 3.0;
      }
    }
    std::vector<int> expected = worst_leaves_by_list(cd, half, fail);
    std::vector<int> chosen;
    choose_from_scores(cd.data(), n, half, fail, chosen);
    std::sort(chosen.begin(), chosen.end());
    ASSERT_EQ(chosen, expected) << "round " << round;
    std::vector<int> replayed;
    replay_worst_leaves(cd.data(), n, half, fail, replayed);
    std::sort(replayed.begin(), replayed.end());
    ASSERT_EQ(replayed, expected) << "round " << round;
  }
}

// The shapes a growing structure gives: the first half in runs of equal
// scores, mostly falling, the later leaves lower, some between, some at or
// below fail; both zeros among the scores; lists up to a few thousand. Also
// given as runs that are not the longest.
TEST(WorstLeaves, ChoosesWhatTheListEndsWithOnRunsOfScores) {
  const double fail = -20.0;
  std::mt19937 gen(23);
  for (int round = 0; round < 4000; ++round) {
    int n = 2 + static_cast<int>(gen() % (round < 3800 ? 500 : 4000));
    int half = round % 5 == 0 ? 1 + static_cast<int>(gen() % n) : n / 2;
    int levels = 1 + static_cast<int>(gen() % 12);
    std::vector<double> level(levels);
    for (double& l : level) l = static_cast<double>(static_cast<int>(gen() % 9)) - 4.0;
    if (round % 3 == 0) level[0] = -0.0;
    std::sort(level.rbegin(), level.rend());
    std::vector<double> cd(n);
    int at = 0;
    for (int i = 0; i < n; ++i) {
      if (gen() % 4 == 0) at = std::min(levels - 1, at + 1);  // a run ends
      if (gen() % 20 == 0) at = static_cast<int>(gen() % levels);
      double x = level[at];
      if (x == 0.0 && gen() % 2) x = -x;
      if (i >= half) {
        int r = static_cast<int>(gen() % 10);
        if (r < 3)
          x = fail - static_cast<double>(gen() % 2);
        else if (r < 8)
          x -= static_cast<double>(gen() % 4);
      }
      cd[i] = x;
    }
    std::vector<int> expected = worst_leaves_by_list(cd, half, fail);
    std::vector<int> chosen;
    choose_from_scores(cd.data(), n, half, fail, chosen);
    std::sort(chosen.begin(), chosen.end());
    ASSERT_EQ(chosen, expected) << "round " << round;
    // Runs cut anywhere within the longest ones give the same leaves.
    std::vector<score_run> runs;
    int first_runs = 0;
    for (int i = 0; i < n; ++i) {
      if (i == half) first_runs = static_cast<int>(runs.size());
      if (i == 0 || i == half || !same_score(cd[i], cd[i - 1]) || gen() % 3 == 0)
        runs.push_back({cd[i], i, i + 1});
      else
        runs.back().end = i + 1;
    }
    if (half == n) first_runs = static_cast<int>(runs.size());
    std::vector<leaf_range> ranges;
    int count = choose_worst_leaves(runs.data(), first_runs, static_cast<int>(runs.size()), half,
                                    fail, ranges);
    std::vector<int> from_ranges;
    for (int k = 0; k < count; ++k)
      for (int t = 0; t < ranges[k].count; ++t) from_ranges.push_back(ranges[k].first + t);
    std::sort(from_ranges.begin(), from_ranges.end());
    ASSERT_EQ(from_ranges, expected) << "round " << round;
  }
}

}  // namespace
}  // namespace kv17::testing
