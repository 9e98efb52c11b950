#include "probability/redundant_rows.h"

#include "ground/run_context.h"
#include "probability/probability_fixture.h"

namespace kv17::testing {
namespace {

class RedundantRowsTest : public AlignmentTest {};

// Which rows an edit keeps, for alignments laid out by hand.
TEST_F(RedundantRowsTest, RemovesCoveredRowsOnly) {
  struct Case {
    const char* name;
    std::vector<std::vector<const char*>> patterns;  // rows 1 and below
    std::vector<std::vector<int>> columns;
    bool edited;
    std::vector<std::string> kept_rows;  // row texts after the call, row 0 first
  };
  const Case cases[] = {
      {"covered row removed",
       {{"a", "b"}, {"a", "b", "c"}},
       {{0, 0, 0}, {1, 1, 1}, {-1, -1, 2}},
       true,
       {"a b -", "a b c"}},
      {"row starting at its second symbol kept",
       {{"z", "a", "b"}, {"a", "b", "c"}},
       {{0, 1, 0}, {1, 2, 1}, {-1, -1, 2}},
       false,
       {"a b -", "a b -", "a b c"}},
      {"walk stops where the row skips a position of its pattern",
       {{"a", "b", "c", "d"}, {"a", "b", "x", "y"}},
       {{0, 0, 0}, {1, 1, 1}, {-1, 3, -1}, {-1, -1, 2}, {-1, -1, 3}},
       true,
       {"a b - - -", "a b - x y"}},
      {"no skip, so the uncovered symbol keeps the row",
       {{"a", "b", "d"}, {"a", "b", "x", "y"}},
       {{0, 0, 0}, {1, 1, 1}, {-1, 2, -1}, {-1, -1, 2}, {-1, -1, 3}},
       false,
       {"a b - - -", "a b d - -", "a b - x y"}},
      {"a shorter row never covers a longer one",
       {{"a", "b", "c"}, {"a", "b"}},
       {{0, 0, 0}, {1, 1, 1}, {-1, 2, -1}},
       true,
       {"a b -", "a b c"}},
      {"rows covering each other keep the lowest-numbered",
       {{"a", "b"}, {"a", "b"}, {"a", "b"}},
       {{0, 0, 0, 0}, {1, 1, 1, 1}},
       true,
       {"a b", "a b"}},
      // Row 1 is covered by rows 2 and 3, which cover each other: row 2
      // stays, and with it row 1 goes, lowest-numbered though it is.
      {"row covered by rows covering each other goes",
       {{"a", "b"}, {"a", "b", "c"}, {"a", "b", "c"}},
       {{0, 0, 0, 0}, {1, 1, 1, 1}, {-1, -1, 2, 2}},
       true,
       {"a b -", "a b c"}},
      // Row 1 is covered only by row 2, which row 3 covers and removes: row 1
      // then has no covering row left and stays.
      {"row whose only cover is removed stays",
       {{"a", "b", "c"}, {"a", "b", "q", "c"}, {"a", "b", "e", "f"}},
       {{0, 0, 0, 0}, {1, 1, 1, 1}, {-1, 2, 3, -1}, {-1, -1, -1, 2}, {-1, -1, -1, 3}},
       true,
       {"a b - - -", "a b c - -", "a b - e f"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<sequence*> rows{new_pattern({"a", "b"})};
    for (const auto& texts : c.patterns) rows.push_back(old_pattern(texts));
    sequence* a = make_alignment(rows, c.columns);
    run().retained_alignments->append(a);
    const int identifier = a->identifier;
    a->EC = 3.5;

    EXPECT_EQ(check_for_redundant_rows(*a), c.edited);
    ASSERT_EQ(a->sequence_depth, static_cast<int>(c.kept_rows.size()));
    for (int r = 0; r < a->sequence_depth; ++r) EXPECT_EQ(row_texts(*a, r), c.kept_rows[r]);
    EXPECT_EQ(a->identifier, identifier);
    EXPECT_EQ(a->EC, 3.5);
    EXPECT_EQ(a->count, static_cast<int>(c.columns.size()));
  }
}

// The rebuilt columns keep their text, costs, type and status, record the
// pattern of each kept row and are linked afresh.
TEST_F(RedundantRowsTest, RebuiltColumnsAreRelinked) {
  sequence* n = new_pattern({"a", "b"});
  sequence* p = old_pattern({"a", "b"});
  sequence* q = old_pattern({"k", "a", "b"});
  make_id(q, 0, 4.0);
  // Rows New, P, Q; the column of k has Q's symbol only.
  sequence* a = make_alignment({n, p, q}, {{-1, -1, 0}, {0, 0, 1}, {1, 1, 2}});
  run().retained_alignments->append(a);
  // P's row begins at P's first symbol and Q covers it; Q is longer.
  ASSERT_TRUE(check_for_redundant_rows(*a));
  ASSERT_EQ(a->sequence_depth, 2);

  symbol* k = a->child_at(0)->as_symbol();
  EXPECT_EQ(k->text, "k");
  EXPECT_EQ(k->sequence_depth, 2);
  EXPECT_EQ(k->bit_cost, 4.0);
  EXPECT_EQ(k->type, DATA_SYMBOL);
  EXPECT_EQ(k->status, ID);
  EXPECT_EQ(k->hit_node_id, 0);
  EXPECT_FALSE(k->is_a_hit);
  EXPECT_EQ(k->get_al_el(0).sym, nullptr);
  EXPECT_EQ(k->get_al_el(1).same_column_above, -1);
  EXPECT_EQ(k->get_al_el(1).same_column_below, -1);

  for (int c = 1; c <= 2; ++c) {
    symbol* col = a->child_at(c)->as_symbol();
    EXPECT_TRUE(col->is_a_hit);
    EXPECT_EQ(col->get_al_el(0).sym, n->child_at(c - 1));
    EXPECT_EQ(col->get_al_el(1).sym, q->child_at(c));
    EXPECT_EQ(col->get_al_el(0).same_column_below, 1);
    EXPECT_EQ(col->get_al_el(0).same_column_above, -1);
    EXPECT_EQ(col->get_al_el(1).same_column_above, 0);
    EXPECT_EQ(col->get_al_el(1).same_column_below, -1);
  }
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(a->child_at(c)->as_symbol()->get_al_el(0).original_pattern, n);
    EXPECT_EQ(a->child_at(c)->as_symbol()->get_al_el(1).original_pattern, q);
  }
}

TEST_F(RedundantRowsTest, LimitsAreFatal) {
  expect_fatal(
      [] {
        sequence a;
        a.sequence_depth = 100;
        check_for_redundant_rows(a);
      },
      "redundant_rows_array[] is too small in \tcheck_for_redundant_rows");
  expect_fatal(
      [] {
        sequence a;
        a.sequence_depth = 2;
        for (int c = 0; c < 1000; ++c) a.append(new symbol("s", 2, 1));
        check_for_redundant_rows(a);
      },
      "new_alignment_array[] is too short in \t\tcheck_for_redundant_row");
}

}  // namespace
}  // namespace kv17::testing
