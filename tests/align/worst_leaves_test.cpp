// The choice of the worst leaves against the replace-the-maximum list written
// out literally, on scores with many ties, scores at and below the fail
// score, and scores that are not numbers.
#include "align/worst_leaves.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace kv17::testing {
namespace {

// The list as the program has always kept it: after each replacement the
// whole list is searched again for its greatest score above fail.
std::vector<int> literal_choice(const std::vector<double>& cd, int half, double fail) {
  std::vector<int> list;
  double max = fail;
  int max_index = 0;
  for (int i = 0; i < half; ++i) {
    list.push_back(i);
    if (cd[i] > max) {
      max = cd[i];
      max_index = i;
    }
  }
  for (int i = half; i < static_cast<int>(cd.size()); ++i) {
    if (cd[i] < max) {
      list[max_index] = i;
      max = fail;
      for (int j = 0; j < half; ++j) {
        if (cd[list[j]] > max) {
          max = cd[list[j]];
          max_index = j;
        }
      }
    }
  }
  std::sort(list.begin(), list.end());
  return list;
}

TEST(WorstLeaves, ChoosesWhatTheListEndsWith) {
  const double nan = std::nan("");
  const double inf = std::numeric_limits<double>::infinity();
  const double fail = -2.0;
  std::mt19937 gen(11);
  for (int round = 0; round < 20000; ++round) {
    int n = 2 + static_cast<int>(gen() % (round < 15000 ? 16 : 400));
    int half = n / 2;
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
        if (round % 4 == 1 && i >= half) cd[i] -= 3.0;
      }
    }
    std::vector<int> expected = literal_choice(cd, half, fail);
    std::vector<int> chosen;
    choose_worst_leaves(cd.data(), n, half, fail, chosen);
    std::sort(chosen.begin(), chosen.end());
    ASSERT_EQ(chosen, expected) << "round " << round;
    std::vector<int> replayed;
    replay_worst_leaves(cd.data(), n, half, fail, replayed);
    std::sort(replayed.begin(), replayed.end());
    ASSERT_EQ(replayed, expected) << "round " << round;
  }
}

}  // namespace
}  // namespace kv17::testing
