/*
 * Exercises score_alignment on alignments built by hand, then the text of the score line. Costs
 * and statuses are put straight on the symbols, so no corpus or cost preparation is involved and
 * each sum can be checked on paper. NSC adds up the New symbols that are matched, EC the unmatched
 * Old identification symbols; CD is their difference, CR their ratio, and absolute_p is 2 to the
 * power of minus EC.
 */
#include "costs/scoring.h"

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "support/alignment_builder.h"
#include "support/test_support.h"

namespace kv17 {
namespace {

using testing::build_alignment;
using testing::Kv17Test;
using testing::make_pattern;

// The two lists run in parallel with the pattern: statuses and the pattern itself must be at least
// as long as costs, whose length drives the loop.
void set_costs(sequence& p, const std::vector<double>& costs, const std::vector<int>& statuses) {
  for (size_t i = 0; i < costs.size(); ++i) {
    symbol* s = p.child_at(static_cast<int>(i))->as_symbol();
    s->bit_cost = costs[i];
    s->status = statuses[i];
  }
}

class ScoringTest : public Kv17Test {};

// New a b (2 and 3 bits) matched by Old %1 a b #1 with %1 (4 bits) and #1
// (5 bits) unmatched; the status of the unmatched Old symbols decides what
// the code costs.
TEST_F(ScoringTest, UnmatchedIdentificationSymbolsMakeTheCode) {
  struct Case {
    int first_status, last_status;
    double ec;
  };
  // With both ends ID the code costs 4 + 5 = 9; a CONTENTS or BM symbol adds nothing. The last row
  // has EC 0, so CR is 5 / 0, infinity on both sides of the comparison.
  const Case cases[] = {{ID, ID, 9.0}, {ID, CONTENTS, 4.0}, {CONTENTS, BM, 0.0}};
  for (const Case& c : cases) {
    std::unique_ptr<sequence> New(make_pattern({"a", "b"}));
    std::unique_ptr<sequence> Old(make_pattern({"%1", "a", "b", "#1"}));
    set_costs(*New, {2, 3}, {CONTENTS, CONTENTS});
    set_costs(*Old, {4, 2, 3, 5}, {c.first_status, CONTENTS, CONTENTS, c.last_status});
    // Each inner list is one column, with an entry per row: the position of the symbol in that
    // row's pattern, or -1 where the row has none.
    auto a = build_alignment({New.get(), Old.get()}, {{-1, 0}, {0, 1}, {1, 2}, {-1, 3}});
    for (int round = 0; round < 2; ++round) {  // scoring again changes nothing
      // If the sums were added to the previous ones, the second round would give an NSC of 10
      // instead of 5.
      score_alignment(*a);
      EXPECT_EQ(a->NSC, 5.0);
      EXPECT_EQ(a->EC, c.ec);
      EXPECT_EQ(a->CD, 5.0 - c.ec);
      EXPECT_EQ(a->CR, 5.0 / c.ec);
      EXPECT_EQ(a->absolute_p, std::pow(2.0, -c.ec));
    }
  }
}

TEST_F(ScoringTest, ZeroCodeGivesInfiniteRatioOrNotANumber) {
  std::unique_ptr<sequence> New(make_pattern({"a"}));
  std::unique_ptr<sequence> Old(make_pattern({"x"}));
  set_costs(*New, {2}, {CONTENTS});
  auto a = build_alignment({New.get(), Old.get()}, {{0, -1}, {-1, 0}});
  score_alignment(*a);  // nothing matched: 0 / 0
  // A NaN is unequal even to itself, so EXPECT_EQ could not test this.
  EXPECT_TRUE(std::isnan(a->CR));
  EXPECT_EQ(a->absolute_p, 1.0);

  // The match gives NSC 2 while EC stays 0, so the ratio is 2 / 0.
  auto b = build_alignment({New.get(), Old.get()}, {{0, 0}});
  score_alignment(*b);
  EXPECT_EQ(b->CR, std::numeric_limits<double>::infinity());
}

// Matches between Old rows only, and the row-0 symbols of unmatched columns,
// count for neither sum.
TEST_F(ScoringTest, OnlyNewSymbolsOfHitsAndFirstOldIdentifiersCount) {
  std::unique_ptr<sequence> New(make_pattern({"a", "n"}));
  std::unique_ptr<sequence> P1(make_pattern({"%1", "a", "c"}));
  std::unique_ptr<sequence> P2(make_pattern({"x", "c", "%2"}));
  set_costs(*New, {2, 7}, {CONTENTS, CONTENTS});
  set_costs(*P1, {4, 2, 1}, {ID, CONTENTS, CONTENTS});
  set_costs(*P2, {3, 1, 6}, {CONTENTS, CONTENTS, ID});
  auto a = build_alignment({New.get(), P1.get(), P2.get()},
                           {{-1, 0, -1},    // %1 unmatched ID: 4
                            {-1, -1, 0},    // x unmatched CONTENTS: nothing
                            {0, 1, -1},     // a matched: 2
                            {1, -1, -1},    // n unmatched New: nothing
                            {-1, 2, 1},     // c matched between Old rows: nothing
                            {-1, -1, 2}});  // %2: 6
  score_alignment(*a);
  EXPECT_EQ(a->NSC, 2.0);
  // %1 with 4 bits and %2 with 6, taken from different Old rows.
  EXPECT_EQ(a->EC, 10.0);
}

TEST_F(ScoringTest, ScoreLineAndCategoryNames) {
  sequence a;
  // The fields are filled by hand, as write_score_line formats what is stored: 5 / 9 prints as
  // 0.56, and 2 to the power of -9 as 0.001953125.
  a.NSC = 5;
  a.EC = 9;
  a.CR = 5.0 / 9.0;
  a.CD = -4;
  a.absolute_p = std::pow(2.0, -9);
  // The names of real categories carry their own leading comma and space, so they can follow the
  // probability directly. Values on either side of the range, such as 0 and 5, give NULL_VALUE.
  const std::pair<int, const char*> names[] = {
      {FULL_A, ", FULL_A"}, {FULL_B, ", FULL_B"}, {FULL_C, ", FULL_C"}, {PARTIAL, ", PARTIAL"},
      {-1, "NULL_VALUE"},   {0, "NULL_VALUE"},    {5, "NULL_VALUE"}};
  for (const auto& [category, name] : names) EXPECT_STREQ(category_name(category), name);
  a.category = FULL_A;
  write_score_line(", NSC = ", a);
  EXPECT_EQ(
      report_text(),
      ", NSC = 5.00, EC = 9.00, CR = 0.56, CD = -4.00,\nAbsolute P = 0.001953125, FULL_A\n\n");
}

}  // namespace
}  // namespace kv17
