#include "output/horizontal.h"

#include "costs/frequencies.h"
#include "ground/report_format.h"
#include "ground/run_context.h"
#include "output/abbreviations.h"
#include "output/drawing_fixture.h"

namespace kv17::testing {
namespace {

class HorizontalTest : public DrawingTest {};

TEST_F(HorizontalTest, MatchedColumnWithUnmatchedSymbolsOnBothSides) {
  use_horizontal(200, 100);
  sequence* n = add_new({"a", "b", "c"});
  sequence* o = add_old({"x", "b"});
  run().current_new_pattern = n;
  auto a = align({n, o}, {{1, 1}});
  write_alignment_horizontal(*a, 100);
  EXPECT_EQ(report_text(), "0 a b c 0\n    |  \n1 x b   1\n\n");
}

TEST_F(HorizontalTest, BarsCrossARowWithoutSymbolAndItsSymbolsAvoidTheColumn) {
  use_horizontal(200, 100);
  sequence* n = add_new({"a", "b", "c"});
  sequence* o1 = add_old({"x", "b"});
  sequence* o2 = add_old({"a", "y"});
  run().current_new_pattern = n;
  auto a = align({n, o1, o2}, {{0, -1, 0}, {1, 1, -1}});
  write_alignment_horizontal(*a, 100);
  EXPECT_EQ(report_text(),
            "0 a   b c 0\n"
            "  |   |  \n"
            "1 | x b   1\n"
            "  |      \n"
            "2 a y     2\n\n");
}

TEST_F(HorizontalTest, OneRowHasNoBarLine) {
  use_horizontal(200, 100);
  sequence* n = add_new({"a", "b"});
  run().current_new_pattern = n;
  write_alignment_horizontal(*n, 100);
  EXPECT_EQ(report_text(), "0 a b 0\n\n");
}

TEST_F(HorizontalTest, SectionsAreCutAtBlankColumns) {
  use_horizontal(200, 14);
  sequence* n = add_new({"aa", "bb", "cc", "dd", "ee", "ff"});
  sequence* o = add_old({"aa", "bb", "cc", "dd", "ee", "ff"});
  run().current_new_pattern = n;
  auto a = align({n, o}, {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}});
  write_alignment_horizontal(*a, 14);
  EXPECT_EQ(report_text(),
            "0 aa bb cc 0\n  |  |  | \n1 aa bb cc 1\n\n\n"
            "0 dd ee ff 0\n  |  |  | \n1 dd ee ff 1\n\n");
}

TEST_F(HorizontalTest, SectionWithoutBlankColumnEndsTheRun) {
  use_horizontal(200, 14);
  sequence* n = add_new({"abcdefghijkl"});
  run().current_new_pattern = n;
  expect_fatal([&] { write_alignment_horizontal(*n, 14); }, "Anomaly in last_section_column");
}

TEST_F(HorizontalTest, SectionLengthLimits) {
  // Up to 10 rows the labels take 1 digit: 14 leaves 10 characters, 13 only 9.
  use_horizontal(200, 14);
  sequence* n = add_new({"a"});
  run().current_new_pattern = n;
  write_alignment_horizontal(*n, 14);
  EXPECT_EQ(report_text(), "0 a 0\n\n");
  expect_fatal([&] { write_alignment_horizontal(*n, 13); },
               "write_section_chars_length is too short");
}

// Up to 10 rows the labels take one digit and a section needs 4 more
// characters than its content; from 11 rows two digits and 6 more.
TEST_F(HorizontalTest, LabelWidthFollowsTheNumberOfRows) {
  struct {
    int rows;
    int section;  // the shortest section length that leaves 10 characters
  } const cases[] = {{10, 14}, {11, 16}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rows);
    SetUp();  // a fresh run for every case
    use_horizontal(200, 100);
    std::vector<sequence*> rows;
    rows.push_back(add_new({"a"}));
    run().current_new_pattern = rows[0];
    for (int i = 1; i < c.rows; ++i) rows.push_back(add_old({"a"}));
    auto a = align(rows, {std::vector<int>(c.rows, 0)});
    write_alignment_horizontal(*a, c.section);
    const bool two_digits = c.rows > 10;
    std::string expected;
    for (int i = 0; i < c.rows; ++i) {
      expected += two_digits ? format_text("%2d a %2d\n", i, i) : format_text("%d a %d\n", i, i);
      if (i < c.rows - 1) expected += two_digits ? "   |\n" : "  |\n";
    }
    EXPECT_EQ(report_text(), expected + "\n");
    expect_fatal([&] { write_alignment_horizontal(*a, c.section - 1); },
                 "write_section_chars_length is too short");
  }
}

TEST_F(HorizontalTest, TwentyOneRowsEndTheRunAfterTheLayout) {
  use_horizontal(200, 100);
  std::vector<sequence*> rows;
  rows.push_back(add_new({"a"}));
  run().current_new_pattern = rows[0];
  for (int i = 1; i < 21; ++i) rows.push_back(add_old({"a"}));
  auto a = align(rows, {std::vector<int>(21, 0)});
  expect_fatal([&] { write_alignment_horizontal(*a, 100); }, "Too many rows in alignment");
}

TEST_F(HorizontalTest, TruncationMarksOnlyUnfinishedRows) {
  use_horizontal(8, 100);
  sequence* n = add_new({"a", "b", "c", "d", "e", "f"});
  sequence* o1 = add_old({"a", "z", "y", "w", "v"});
  sequence* o2 = add_old({"a"});
  run().current_new_pattern = n;
  auto a = align({n, o1, o2}, {{0, 0, 0}});
  write_alignment_horizontal(*a, 100);
  EXPECT_EQ(report_text(),
            "0 a b c ... 0\n"
            "  |        \n"
            "1 a z y ... 1\n"
            "  |        \n"
            "2 a         2\n\n");
}

TEST_F(HorizontalTest, ColumnThatDoesNotFitTruncatesBeforeIt) {
  use_horizontal(5, 100);
  sequence* n = add_new({"a", "bb", "c"});
  sequence* o = add_old({"a", "bb"});
  run().current_new_pattern = n;
  auto a = align({n, o}, {{0, 0}, {1, 1}});
  write_alignment_horizontal(*a, 100);
  // bb and the blank after it would reach the end of the line.
  EXPECT_EQ(report_text(), "0 a ... 0\n  |    \n1 a ... 1\n\n");
}

TEST_F(HorizontalTest, TinyLineLengthsStayInsideTheBuffers) {
  for (int w : {-5, 0, 1, 2}) {
    use_horizontal(w, 100);
    sequence* n = add_new({"abc", "d"});
    run().current_new_pattern = n;
    clear_report();
    write_alignment_horizontal(*n, 100);
    EXPECT_EQ(report_text().substr(0, 4), "0 ..") << w;
  }
}

TEST_F(HorizontalTest, EarlierTruncationLeavesNothingBehind) {
  // A drawing cut at the very end of the line puts its last dot in the spare
  // room; a later drawing must not see that dot when it seeks a blank column
  // to cut its sections at.
  use_horizontal(8, 100);
  sequence* n = add_new({"abcdef", "g"});
  run().current_new_pattern = n;
  write_alignment_horizontal(*n, 100);
  EXPECT_EQ(report_text(), "0 abcdef ... 0\n\n");
  sequence* n2 = add_new({"abcde", "f", "g"});
  run().current_new_pattern = n2;
  clear_report();
  write_alignment_horizontal(*n2, 14);
  EXPECT_EQ(report_text(), "0 abcde ... 0\n\n");
}

TEST_F(HorizontalTest, RowZeroShowsEarlierNewPatternsUpToTheCurrentOne) {
  use_horizontal(200, 100);
  add_new({"a", "b"});
  sequence* p2 = add_new({"c", "d"});
  add_new({"e"});
  sequence* o = add_old({"c"});
  run().current_new_pattern = p2;
  auto a = align({p2, o}, {{0, 0}});
  write_alignment_horizontal(*a, 100);
  EXPECT_EQ(report_text(), "0 c d a b 0\n  |      \n1 c       1\n\n");
  // After the loop over New patterns, all of New is shown.
  run().current_new_pattern = nullptr;
  clear_report();
  write_alignment_horizontal(*a, 100);
  EXPECT_EQ(report_text(), "0 c d a b e 0\n  |        \n1 c         1\n\n");
}

TEST_F(HorizontalTest, AbbreviationsReplaceEveryDrawnText) {
  use_horizontal(200, 100);
  test_settings().USE_ABBREVIATIONS = true;
  costs().alphabet = new group();
  for (const char* t : {"noun", "verb", "x"}) costs().alphabet->append(new symbol(t, 1, -1));
  make_letter_abbreviations();
  sequence* n = add_new({"noun", "verb"});
  sequence* o = add_old({"noun", "x", "zz"});
  run().current_new_pattern = n;
  auto a = align({n, o}, {{0, 0}});
  clear_report();
  write_alignment_horizontal(*a, 100);
  EXPECT_EQ(report_text(), "0 nn vb   0\n  |      \n1 nn x zz 1\n\n");
}

TEST_F(HorizontalTest, FailuresEndTheRun) {
  use_horizontal(200, 100);
  struct failure_case {
    const char* message;
    std::function<std::unique_ptr<sequence>(HorizontalTest&)> make;
  };
  const std::vector<failure_case> cases = {
      {"write_al_chars[][] has too few rows.",
       [](HorizontalTest& t) {
         std::vector<sequence*> rows;
         for (int i = 0; i < 51; ++i) rows.push_back(t.add_old({"a"}));
         return align(rows, {std::vector<int>(51, 0)});
       }},
      {"max_alignment_length has been exceeded",
       [](HorizontalTest& t) {
         sequence* n = t.add_numbered(run().New, "s", 100);
         sequence* o = t.add_numbered(run().Old, "s", 100);
         std::vector<std::vector<int>> columns;
         for (int i = 0; i < 100; ++i) columns.push_back({i, i});
         return align({n, o}, columns);
       }},
      {"NIL symbol in sequence::write_alignment_horizontal()",
       [](HorizontalTest& t) {
         sequence* n = t.add_new({"a"});
         sequence* o = t.add_old({"b"});
         return align({n, o}, {{-1, 0}});
       }},
      {"row_0_array[] is too small in sequence::write_alignment_horizontal()",
       [](HorizontalTest& t) {
         sequence* n = t.add_numbered(run().New, "s", 1000);
         return align({n, n}, {{0, 0}});
       }},
      {"Anomaly in write_alignment",
       [](HorizontalTest& t) {
         t.add_new({"a"});
         return make_alignment({}, 2);
       }},
      {"Anomaly in value of s_row_lowest_symbol",
       [](HorizontalTest& t) {
         sequence* n = t.add_new({"a"});
         auto a = align({n, n}, {{0, 0}});
         symbol* empty = new symbol("e", 2, -1);
         a->append(empty);
         return a;
       }},
  };
  for (const failure_case& c : cases) {
    auto a = c.make(*this);
    expect_fatal([&] { write_alignment_horizontal(*a, 100); }, c.message);
    a.reset();
    SetUp();
    use_horizontal(200, 100);
  }
}

TEST_F(HorizontalTest, RowZeroHoldsNineHundredAndNinetyNineSymbols) {
  use_horizontal(200, 100);
  sequence* n = add_numbered(run().New, "s", 999);
  auto a = align({n, n}, {{0, 0}});
  write_alignment_horizontal(*a, 100);
  EXPECT_EQ(report_text().substr(0, 5), "0 s0 ");
}

}  // namespace
}  // namespace kv17::testing
