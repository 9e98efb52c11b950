#include "output/vertical.h"

#include "ground/run_context.h"
#include "output/drawing_fixture.h"

namespace kv17::testing {
namespace {

class VerticalTest : public DrawingTest {};

TEST_F(VerticalTest, UnmatchedNewSymbolsGetRowsBeforeAndAfterTheHit) {
  sequence* n = add_new({"a", "b", "c"});
  sequence* o = add_old({"x", "b"});
  auto a = align({n, o}, {{1, 1}});
  write_alignment_vertical(*a);
  EXPECT_EQ(report_text(), "0   1\n\na    \nb - b\nc    \n\n0   1\n\n");
}

TEST_F(VerticalTest, FreeRowsBetweenHitsAreFilledFirst) {
  // b takes the row-0 place of the column that only holds x; c gets a row of
  // its own. The row of b and x is no hit and so has no dashes.
  sequence* n = add_new({"a", "b", "c", "d"});
  sequence* o = add_old({"a", "x", "d"});
  // Positions 1 and 2 of n lie between the hits, but one alignment column is free there. So b uses
  // that line and c needs a new one.
  auto a = align({n, o}, {{0, 0}, {-1, 1}, {3, 2}});
  write_alignment_vertical(*a);
  EXPECT_EQ(report_text(), "0   1\n\na - a\nb   x\nc    \nd - d\n\n0   1\n\n");
}

TEST_F(VerticalTest, TheEndOfAnEarlierPatternComesBeforeTheNextPattern) {
  sequence* p1 = add_new({"a", "b", "c"});
  sequence* p2 = add_new({"d", "e"});
  sequence* o = add_old({"b", "e"});
  // Row 0 changes from p1 to p2 between the columns. Both the c that ends p1 and the d that starts
  // p2 fall in that gap.
  auto a = make_alignment({{{p1, 1}, {o, 0}}, {{p2, 1}, {o, 1}}}, 2);
  write_alignment_vertical(*a);
  EXPECT_EQ(report_text(), "0   1\n\na    \nb - b\nc    \nd    \ne - e\n\n0   1\n\n");
}

TEST_F(VerticalTest, DashesFillGapsAcrossEmptyRowsAndWidths) {
  sequence* n = add_new({"a", "b"});
  sequence* o1 = add_old({"long"});
  sequence* o2 = add_old({"a", "bb"});
  // The columns are 1, 4 and 2 characters wide with 3 between them. The gap between the outer
  // symbols is 3 + 4 + 3 = 10 characters: a blank, 8 dashes and a blank.
  auto a = align({n, o1, o2}, {{0, -1, 0}, {-1, 0, -1}, {1, -1, 1}});
  write_alignment_vertical(*a);
  EXPECT_EQ(report_text(),
            "0   1      2 \n\n"
            "a -------- a \n"
            "    long     \n"
            "b -------- bb\n"
            "\n0   1      2 \n\n");
}

// The dashes of a hit row look only at blanks: the blank inside the New
// symbol "a b" ends a text, so the dashes start two places after its a and
// cover its b; the Old "a b" at the end of the line keeps its blank. (The
// columns hold only the matched symbols.)
TEST_F(VerticalTest, ABlankInsideATextEndsItForTheDashes) {
  sequence* n = add_new({"a b", "c"});
  sequence* o = add_old({"x", "0", "a b", "c", "#x"});
  auto a = align({n, o}, {{0, 2}, {1, 3}});
  write_alignment_vertical(*a);
  EXPECT_EQ(report_text(),
            "0     1  \n\n"
            "a --- a b\n"
            "c --- c  \n"
            "\n0     1  \n\n");
}

TEST_F(VerticalTest, TwoDigitRowNumbersLengthenTheHeader) {
  std::vector<sequence*> rows{add_new({"a"})};
  for (int i = 1; i < 12; ++i) rows.push_back(add_old({"a"}));
  auto a = align(rows, {std::vector<int>(12, 0)});
  write_alignment_vertical(*a);
  // Each row number starts 4 characters after the one before. The header is 11 * 4 + 2 = 46
  // characters long, one more than the symbol lines, and must not lose its last digit.
  std::string header = "0   1   2   3   4   5   6   7   8   9   10  11";
  std::string line = "a";
  for (int i = 1; i < 12; ++i) line += " - a";
  EXPECT_EQ(report_text(), header + "\n\n" + line + "\n\n" + header + "\n\n");
}

TEST_F(VerticalTest, LimitsEndTheRunWithTheirOwnMessages) {
  struct limit_case {
    const char* message;
    std::function<std::unique_ptr<sequence>(VerticalTest&)> make;
  };
  const std::vector<limit_case> cases = {
      {"Anomalous value for row_pattern1 in \t\t\t\tsequence::write_alignment_vertical().",
       [](VerticalTest& t) {
         auto a = align({t.add_new({"a"}), t.add_old({"a"})}, {{0, 0}});
         a->first()->as_symbol()->get_al_el(0).original_pattern = nullptr;
         return a;
       }},
      {"Too many unmatched New symbols in \t\t\t\t\t\t\tsequence::write_alignment_vertical().",
       [](VerticalTest& t) {
         sequence* p1 = t.add_numbered(run().New, "s", 101);
         sequence* p2 = t.add_new({"a"});
         sequence* o = t.add_old({"s0", "a"});
         return make_alignment({{{p1, 0}, {o, 0}}, {{p2, 0}, {o, 1}}}, 2);
       }},
      {"Too many unmatched New symbols in \t\t\t\t\tsequence::write_alignment_vertical().",
       [](VerticalTest& t) {
         sequence* n = t.add_numbered(run().New, "s", 101);
         return align({n, t.add_old({"s100"})}, {{100, 0}});
       }},
      {"Too many unmatched New symbols in \t\t\t\tsequence::write_alignment_vertical().",
       [](VerticalTest& t) {
         sequence* n = t.add_numbered(run().New, "s", 101);
         return align({n, t.add_old({"s0"})}, {{0, 0}});
       }},
      {"Too many display rows in \t\t\t\t\t\tsequence::write_alignment_vertical().",
       [](VerticalTest& t) {
         sequence* n = t.add_new({"a", "b"});
         sequence* o = t.add_numbered(run().Old, "o", 101);
         std::vector<std::vector<int>> columns;
         for (int i = 0; i < 100; ++i) columns.push_back({-1, i});
         columns.push_back({1, 100});
         return align({n, o}, columns);
       }},
      {"Too many display rows in \t\t\t\t\tsequence::write_alignment_vertical().",
       [](VerticalTest& t) {
         sequence* n = t.add_new({"a", "b"});
         sequence* o = t.add_numbered(run().Old, "o", 101);
         std::vector<std::vector<int>> columns{{0, 0}};
         for (int i = 1; i <= 100; ++i) columns.push_back({-1, i});
         return align({n, o}, columns);
       }},
      {"sequence_depth too large in \t\t\tsequence::write_alignment_vertical().",
       [](VerticalTest& t) {
         std::vector<sequence*> rows;
         for (int i = 0; i < 100; ++i) rows.push_back(t.add_old({"a"}));
         return align(rows, {std::vector<int>(100, 0)});
       }},
      {"number_of_d_rows too large in \t\t\tsequence::write_alignment_vertical().",
       [](VerticalTest& t) {
         sequence* n = t.add_numbered(run().New, "s", 500);
         sequence* o = t.add_numbered(run().Old, "s", 500);
         std::vector<std::vector<int>> columns;
         for (int i = 0; i < 500; ++i) columns.push_back({i, i});
         return align({n, o}, columns);
       }},
      {"d_row_chars_length too large in \t\t\tsequence::write_alignment_vertical().",
       [](VerticalTest& t) {
         std::string text(250, 'w');
         sequence* n = t.add_new({text.c_str()});
         sequence* o = t.add_old({text.c_str()});
         return align({n, o}, {{0, 0}});
       }},
  };
  for (const limit_case& c : cases) {
    auto a = c.make(*this);
    expect_fatal([&] { write_alignment_vertical(*a); }, c.message);
    a.reset();
    SetUp();
  }
}

TEST_F(VerticalTest, JustBelowTheLimitsTheDrawingIsMade) {
  // 99 unmatched symbols before a hit; lines of 499 characters.
  sequence* n = add_numbered(run().New, "s", 100);
  auto a = align({n, add_old({"s99"})}, {{99, 0}});
  write_alignment_vertical(*a);
  EXPECT_NE(report_text().find("s99 - s99\n"), std::string::npos);
  clear_report();
  std::string left(248, 'w');
  std::string right(248, 'v');
  auto b = align({add_new({left.c_str()}), add_old({right.c_str()})}, {{0, 0}});
  write_alignment_vertical(*b);
  EXPECT_NE(report_text().find(left + " - " + right + "\n"), std::string::npos);
}

}  // namespace
}  // namespace kv17::testing
