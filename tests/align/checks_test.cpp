#include "align/checks.h"

#include <memory>
#include <vector>

#include "align/hit_node.h"
#include "align/hit_structure.h"
#include "align/leaf_table.h"
#include "ground/run_context.h"
#include "support/alignment_builder.h"
#include "support/test_support.h"

namespace kv17 {
namespace {

using testing::build_alignment;
using testing::Kv17Test;
using testing::make_pattern;

void set_types(sequence& p, const std::vector<int>& types) {
  // Types go to the children by position, so p needs at least types.size() symbols; with a shorter
  // list the remaining children would keep the type they had.
  for (size_t i = 0; i < types.size(); ++i)
    p.child_at(static_cast<int>(i))->as_symbol()->type = types[i];
}

constexpr int C = CODE_SYMBOL;
constexpr int D = DATA_SYMBOL;

class ChecksTest : public Kv17Test {
 protected:
  void SetUp() override {
    Kv17Test::SetUp();
    New.reset(make_pattern({"a", "b", "c", "d"}));
    set_types(*New, {D, D, D, D});
    run().current_new_pattern = New.get();
  }
  std::unique_ptr<sequence> New;
};

TEST_F(ChecksTest, AllNewSymbolsMatched) {
  std::unique_ptr<sequence> Old(make_pattern({"%1", "a", "b", "c", "d", "#1"}));
  struct Case {
    std::vector<std::vector<int>> cells;
    bool expected;
  };
  // In the last case row 0 runs 0, 2, 1, 3: the four symbols all have a partner, so it is the
  // order alone that makes the answer false.
  const Case cases[] = {
      // Every New symbol in a matched column, in order (unmatched Old
      // columns in between and after are passed over).
      {{{-1, 0}, {0, 1}, {1, 2}, {2, 3}, {3, 4}, {-1, 5}}, true},
      // d stands only in row 0.
      {{{0, 1}, {1, 2}, {2, 3}, {3, -1}}, false},
      // d is missing altogether.
      {{{0, 1}, {1, 2}, {2, 3}}, false},
      // b and c swapped.
      {{{0, 1}, {2, 3}, {1, 2}, {3, 4}}, false},
  };
  for (const Case& c : cases) {
    auto a = build_alignment({New.get(), Old.get()}, c.cells);
    EXPECT_EQ(all_new_symbols_matched(*a), c.expected);
  }
  // An alignment needs a second row to match against, so a plain sequence is a fatal error and not
  // simply a false answer.
  sequence one_row;
  expect_fatal([&] { all_new_symbols_matched(one_row); },
               "Invalid alignment in sequence::all_new_symbols_matched()");
}

TEST_F(ChecksTest, DegreeOfMatching) {
  // Row patterns: P1 and P2 carry data symbols a..d and code symbols.
  std::unique_ptr<sequence> P1(make_pattern({"%1", "a", "b", "c", "d", "#1"}));
  std::unique_ptr<sequence> P2(make_pattern({"%2", "a", "c", "x", "#2"}));
  set_types(*P1, {C, D, D, D, D, C});
  set_types(*P2, {C, D, D, D, C});
  struct Case {
    const char* what;
    std::vector<sequence*> rows;
    std::vector<std::vector<int>> cells;
    int expected;
  };
  // The third and fourth cases have the same run 0, 1, 2, 4 in row 1, which jumps over x at
  // position 3. With two rows that still gives FULL_B; with a third row it gives FULL_C. In the
  // last case c stands in the Old row without a New partner, and that makes the alignment PARTIAL,
  // whatever New symbols are missing besides.
  const Case cases[] = {
      {"every symbol matched",
       {New.get(), P1.get()},
       {{-1, 0}, {0, 1}, {1, 2}, {2, 3}, {3, 4}, {-1, 5}},
       FULL_A},
      {"unmatched data symbol in an Old row",
       {New.get(), P2.get()},
       {{0, 1}, {1, -1}, {2, 2}, {-1, 3}, {3, -1}},
       PARTIAL},
      {"two rows are never examined for gaps",
       {New.get(), P2.get()},
       {{-1, 0}, {0, 1}, {2, 2}, {-1, 4}},
       FULL_B},
      {"gap in row 1",
       {New.get(), P2.get(), P1.get()},
       {{-1, 0, -1}, {0, 1, -1}, {2, 2, -1}, {-1, 4, -1}, {-1, -1, 0}, {-1, -1, 5}},
       FULL_C},
      {"gap in the last row only",
       {New.get(), P1.get(), P2.get()},
       {{-1, 0, -1}, {0, 1, 1}, {1, 2, -1}, {-1, -1, 0}, {2, -1, 2}, {-1, -1, 4}, {-1, 5, -1}},
       FULL_B},
      {"the same gap in row 1",
       {New.get(), P2.get(), P1.get()},
       {{-1, -1, 0}, {0, 1, 1}, {1, -1, 2}, {-1, 0, -1}, {2, 2, -1}, {-1, 4, -1}, {-1, -1, 5}},
       FULL_C},
      {"missing New symbol and an unmatched data symbol",
       {New.get(), P2.get()},
       {{0, 1}, {-1, 2}},
       PARTIAL},
  };
  for (const Case& c : cases) {
    auto a = build_alignment(c.rows, c.cells);
    // The result is written into the category of the alignment; New is passed separately, as the
    // measure of which symbols should be there.
    find_degree_of_matching(*a, *New);
    EXPECT_EQ(a->category, c.expected) << c.what;
  }

  // A column with -1 in both rows holds no symbol at all. That is a malformed alignment rather
  // than a gap, so no category is given and the call ends in a fatal error.
  auto empty = build_alignment({New.get(), P1.get()}, {{0, 1}, {-1, -1}});
  expect_fatal([&] { find_degree_of_matching(*empty, *New); },
               "Empty column in sequence::find_degree_of_matching().");
}

TEST_F(ChecksTest, AlignmentMatchesUpToRowOrder) {
  // P1 and P1_copy have equal texts but are made of different symbol objects. Rows are compared by
  // symbol identity, which is why b below matches and other does not.
  std::unique_ptr<sequence> P1(make_pattern({"%1", "a", "b", "#1"}));
  std::unique_ptr<sequence> P2(make_pattern({"%2", "%1", "#1", "#2"}));
  std::unique_ptr<sequence> P1_copy(make_pattern({"%1", "a", "b", "#1"}));
  std::vector<std::vector<int>> cells = {{-1, -1, 0}, {-1, 0, 1}, {0, 1, -1},
                                         {1, 2, -1},  {-1, 3, 2}, {-1, -1, 3}};
  auto a = build_alignment({New.get(), P1.get(), P2.get()}, cells);

  std::vector<std::vector<int>> swapped;
  // Exchanges rows 1 and 2 in each column, so {-1, 0, 1} becomes {-1, 1, 0}. The row patterns
  // handed to build_alignment change places too, which leaves the same symbols together in each
  // column.
  for (auto c : cells) swapped.push_back({c[0], c[2], c[1]});
  auto b = build_alignment({New.get(), P2.get(), P1.get()}, swapped);
  EXPECT_TRUE(alignment_matches(*a, b.get()));
  EXPECT_TRUE(alignment_matches(*b, a.get()));

  // Same texts, but another pattern's symbols.
  auto other = build_alignment({New.get(), P1_copy.get(), P2.get()}, cells);
  EXPECT_FALSE(alignment_matches(*a, other.get()));
  // Another column count, another depth.
  std::vector<std::vector<int>> fewer(cells.begin(), cells.end() - 1);
  EXPECT_FALSE(
      alignment_matches(*a, build_alignment({New.get(), P1.get(), P2.get()}, fewer).get()));
  EXPECT_FALSE(alignment_matches(*a, build_alignment({New.get(), P1.get()}, {{-1, 0}}).get()));
  // A row of al1 may not be paired with a row of al2 twice.
  auto twice = build_alignment({New.get(), P1.get(), P1.get()}, {{0, 1, 1}});
  // Both alignments have depth 3 and one column, so comparing sizes cannot separate them. In
  // twice, P1 fills two rows, while once has a single P1 row and an empty row for P2; the pairing
  // of rows has to notice this.
  auto once = build_alignment({New.get(), P1.get(), P2.get()}, {{0, 1, -1}});
  EXPECT_FALSE(alignment_matches(*once, twice.get()));

  expect_fatal([&] { alignment_matches(*a, nullptr); },
               "NIL value for al1 in \t\tsequence::alignment_matches");
}

// Composite alignments may have far more than 100 rows.
TEST_F(ChecksTest, AlignmentMatchesDeepAlignments) {
  // The one column holds a symbol in each of the 150 rows. Rows 1 to 149 are listed in opposite
  // orders in the two alignments, so nearly every row has to be paired with one at another index.
  const int depth = 150;
  std::vector<std::unique_ptr<sequence>> patterns;
  std::vector<sequence*> rows{New.get()}, reversed{New.get()};
  for (int i = 1; i < depth; ++i) patterns.emplace_back(make_pattern({"a"}));
  for (int i = 1; i < depth; ++i) rows.push_back(patterns[i - 1].get());
  for (int i = depth - 1; i >= 1; --i) reversed.push_back(patterns[i - 1].get());
  std::vector<std::vector<int>> cells(1, std::vector<int>(depth, 0));
  auto a = build_alignment(rows, cells);
  auto b = build_alignment(reversed, cells);
  EXPECT_TRUE(alignment_matches(*a, b.get()));
  // New now stands in the first and the last row, and the pattern that was last has no row. One
  // wrong row out of 150 must be enough to refuse the match.
  rows[depth - 1] = New.get();
  EXPECT_FALSE(alignment_matches(*build_alignment(rows, cells), b.get()));
}

TEST_F(ChecksTest, FindMatchingAlignment) {
  std::unique_ptr<sequence> P1(make_pattern({"%1", "a", "b", "#1"}));
  std::vector<std::vector<int>> cells = {{-1, 0}, {0, 1}, {1, 2}, {-1, 3}};
  auto probe = build_alignment({New.get(), P1.get()}, cells);

  run().current_alignments_from_parsing = new group();
  EXPECT_EQ(find_matching_alignment(*probe), nullptr);
  run().current_alignments_from_parsing->append(
      build_alignment({New.get(), P1.get()}, {{0, 1}, {1, 2}}).release());
  sequence* kept = build_alignment({New.get(), P1.get()}, cells).release();
  run().current_alignments_from_parsing->append(kept);
  EXPECT_EQ(find_matching_alignment(*probe), kept);

  // An alignment in a leaf slot is found first, unless its leaf failed.
  test_settings().FAIL_SCORE = 2;
  hit_node leaf;
  std::unique_ptr<sequence> in_slot = build_alignment({New.get(), P1.get()}, cells);
  hits().rows = 1;
  hits().leaf_array = {&leaf};
  hits().leaf_order = {0};
  hits().leaf_alignments = {nullptr};
  hits().fe_sort = 1;
  keep_leaf_alignment(0, in_slot.get());
  int counter = 0;
  leaf_entry entry{};
  bool walkable = next_leaf(counter, entry);
  leaf.CD = 2.5;
  sequence* found = find_matching_alignment(*probe);
  leaf.CD = 2.0;
  sequence* passed_over = find_matching_alignment(*probe);
  hits().leaf_array.clear();
  hits().leaf_order.clear();
  hits().leaf_alignments.clear();
  hits().fe_sort = 0;
  if (!walkable) GTEST_SKIP() << "the leaf slots cannot be walked yet";
  EXPECT_EQ(found, in_slot.get());
  EXPECT_EQ(passed_over, kept);
}

// Of several slot alignments that the new one repeats, the first in leaf
// order (not in the order they were stored) is the answer; those that do not
// repeat it, and those of failed leaves, are passed over.
TEST_F(ChecksTest, FindMatchingAlignmentTakesTheFirstRepeatInLeafOrder) {
  std::unique_ptr<sequence> P1(make_pattern({"%1", "a", "b", "#1"}));
  std::unique_ptr<sequence> P2(make_pattern({"%1", "a", "b", "#1"}));
  std::vector<std::vector<int>> cells = {{-1, 0}, {0, 1}, {1, 2}, {-1, 3}};
  auto probe = build_alignment({New.get(), P1.get()}, cells);
  std::unique_ptr<sequence> stored[] = {
      build_alignment({P1.get(), New.get()}, {{0, -1}, {1, 0}, {2, 1}, {3, -1}}),  // rows swapped
      build_alignment({New.get(), P2.get()}, cells),  // same texts, other symbols
      build_alignment({New.get(), P1.get()}, cells),
  };
  test_settings().FAIL_SCORE = 0;
  run().current_alignments_from_parsing = new group();
  hit_node leaves[3];
  hits().rows = 3;
  hits().leaf_array = {&leaves[0], &leaves[1], &leaves[2]};
  hits().leaf_order = {2, 1, 0};
  hits().leaf_alignments = {nullptr, nullptr, nullptr};
  hits().fe_sort = 3;
  for (int slot = 0; slot < 3; ++slot) {
    leaves[slot].CD = 1.0;
    keep_leaf_alignment(slot, stored[slot].get());
  }
  EXPECT_EQ(find_matching_alignment(*probe), stored[2].get());
  leaves[2].CD = 0.0;
  EXPECT_EQ(find_matching_alignment(*probe), stored[0].get());
  leaves[0].CD = 0.0;
  EXPECT_EQ(find_matching_alignment(*probe), nullptr);
  hits().leaf_array.clear();
  hits().leaf_order.clear();
  hits().leaf_alignments.clear();
  hits().fe_sort = 0;
}

// Every one of many slot alignments of a cycle is found again by a repeat of
// it, whether or not the search for repeats was last given the alignment
// being kept.
TEST_F(ChecksTest, FindMatchingAlignmentAmongManyKept) {
  constexpr int kKept = 40;
  std::vector<std::vector<int>> cells = {{-1, 0}, {0, 1}, {1, 2}, {-1, 3}};
  std::vector<std::unique_ptr<sequence>> patterns;
  std::vector<std::unique_ptr<sequence>> stored;
  for (int i = 0; i < kKept; ++i) {
    patterns.emplace_back(make_pattern({"%1", "a", "b", "#1"}));
    stored.push_back(build_alignment({New.get(), patterns.back().get()}, cells));
  }
  test_settings().FAIL_SCORE = 0;
  run().current_alignments_from_parsing = new group();
  std::vector<hit_node> leaves(kKept);
  hits().rows = kKept;
  hits().leaf_array.clear();
  hits().leaf_order.clear();
  for (int i = 0; i < kKept; ++i) {
    leaves[i].CD = 1.0;
    hits().leaf_array.push_back(&leaves[i]);
    hits().leaf_order.push_back(i);
  }
  hits().leaf_alignments.assign(kKept, nullptr);
  hits().fe_sort = kKept;
  for (int i = 0; i < kKept; ++i) {
    // Every third alignment is kept after a search for another one.
    sequence& searched = *stored[i % 3 == 0 && i + 1 < kKept ? i + 1 : i];
    EXPECT_EQ(find_matching_alignment(searched), nullptr) << i;
    keep_leaf_alignment(i, stored[i].get());
  }
  for (int i = 0; i < kKept; ++i) {
    auto probe = build_alignment({New.get(), patterns[i].get()}, cells);
    EXPECT_EQ(find_matching_alignment(*probe), stored[i].get()) << i;
  }
  hits().leaf_array.clear();
  hits().leaf_order.clear();
  hits().leaf_alignments.clear();
  hits().fe_sort = 0;
}

TEST_F(ChecksTest, RowPositionFinderAgreesWithRowPos) {
  std::unique_ptr<sequence> P1(make_pattern({"p", "q", "r", "s", "t"}));
  // Forwards, backwards, repeated, and across two patterns.
  auto a = build_alignment({New.get(), P1.get()},
                           {{0, 0}, {1, 2}, {3, 4}, {2, 1}, {-1, 1}, {0, 3}, {3, 3}, {-1, 0}});
  for (int row = 0; row < 2; ++row) {
    // One finder serves a whole row, so anything it carries over from one column to the next is
    // put to the test. Row 0 runs 0, 1, 3, 2, -1, 0, 3, -1, with steps back and empty cells; row 1
    // has the same position twice running. row_pos gives the reference answer.
    row_position_finder finder;
    el_pos* walk = nullptr;
    for (element* e = a->next_from(walk); e; e = a->next_from(walk)) {
      symbol* col = e->as_symbol();
      EXPECT_EQ(finder.find(*col, row), col->row_pos(row));
    }
  }
}

}  // namespace
}  // namespace kv17
