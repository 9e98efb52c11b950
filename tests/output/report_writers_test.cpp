#include "output/report_writers.h"

#include <memory>

#include "ground/run_context.h"
#include "output/drawing_fixture.h"

namespace kv17::testing {
namespace {

class ReportWritersTest : public DrawingTest {
 protected:
  // Identifiers are given out as objects are made, so expected texts take them from the objects
  // instead of fixing numbers.
  std::string id(compound* c) { return "ID" + std::to_string(c->identifier); }
};

// The vertical drawing of a b c against x b, matched at b. The unmatched a and c of row 0 get
// lines of their own, while the unmatched x of row 1 is not shown.
const char* const kVerticalExample = "0   1\n\na    \nb - b\nc    \n\n0   1\n\n";

TEST_F(ReportWritersTest, ScoredAlignmentWithHeadingSourcesScoresAndDrawing) {
  sequence* n = add_new({"a", "b", "c"});
  sequence* o = add_old({"x", "b"});
  run().current_new_pattern = n;
  auto a = align({n, o}, {{1, 1}});
  a->driving_source = n;
  a->NSC = 1.5;
  a->EC = 2.25;
  a->CR = 2.0 / 3.0;
  a->CD = 0.75;
  a->absolute_p = 0.125;
  a->category = FULL_A;
  run().pattern_number = 1;
  run().window_number = 2;
  run().cycle_number = 3;
  write_scored_alignment(*a, "SELECTED ALIGNMENT", 100, false);
  std::string scores = id(a.get()) + " : " + id(n) +
                       " : NIL, NSC = 1.50, EC = 2.25, CR = 0.67, CD = 0.75,\nAbsolute P = 0.125";
  EXPECT_EQ(report_text(), "SELECTED ALIGNMENT (PATTERN 1, WINDOW 2, CYCLE 3)\n\n" + scores +
                               ", FULL_A\n\n" + kVerticalExample);

  // Horizontal drawings are chosen by ALIGNMENT_FORMAT; no heading, and an
  // unset category follows the digits directly.
  use_horizontal(200, 100);
  a->category = -1;
  clear_report();
  write_scored_alignment(*a, nullptr, 100, false);
  EXPECT_EQ(report_text(), scores + "NULL_VALUE\n\n0 a b c 0\n    |  \n1 x b   1\n\n");
}

TEST_F(ReportWritersTest, DetailsGiveTheFlatPatternAfterTheDrawing) {
  sequence* n = add_new({"a", "b", "c"});
  sequence* o = add_old({"x", "b"});
  auto a = align({n, o}, {{1, 1}});
  a->category = PARTIAL;
  write_scored_alignment(*a, nullptr, 100, true);
  // Absolute P was not set and appears as -1. The flat pattern has one symbol because the
  // alignment has one column. Further details follow, so just the beginning is compared.
  std::string head = id(a.get()) +
                     " : NIL : NIL, NSC = 0.00, EC = 0.00, CR = 0.00, CD = 0.00,\n"
                     "Absolute P = -1, PARTIAL\n\n" +
                     kVerticalExample + "Sequence " + id(a.get()) + " as flat pattern:\n\n(b)\n\n";
  EXPECT_EQ(report_text().substr(0, head.size()), head);
}

TEST_F(ReportWritersTest, OneRowSequenceIsNotDrawn) {
  sequence* n = add_new({"a", "b"});
  write_scored_alignment(*n, nullptr, 100, true);
  std::string head = id(n) +
                     " : NIL : NIL, NSC = 0.00, EC = 0.00, CR = 0.00, CD = 0.00,\n"
                     "Absolute P = -1NULL_VALUE\n\n(a b)\n\n";
  EXPECT_EQ(report_text().substr(0, head.size()), head);
  // With one row, the symbols follow the scores at once: there is neither a drawing nor the "as
  // flat pattern" heading.
  EXPECT_EQ(report_text().find("Sequence"), std::string::npos);
}

TEST_F(ReportWritersTest, AlignmentIdsBreakAfterTheTenthOnly) {
  run().current_alignments_from_parsing = new group();
  write_alignment_ids();
  EXPECT_EQ(report_text(), "");
  std::string expected;
  for (int i = 1; i <= 25; ++i) {
    sequence* s = new sequence();
    run().current_alignments_from_parsing->append(s);
    expected += id(s) + (i == 25 ? "\n\n" : i == 10 ? "\n" : ", ");
    if (i == 10) {
      clear_report();
      write_alignment_ids();
      // Ten identifiers: the last is followed by the blank line only.
      std::string ten = expected.substr(0, expected.size() - 1) + "\n\n";
      EXPECT_EQ(report_text(), ten);
    }
  }
  clear_report();
  write_alignment_ids();
  EXPECT_EQ(report_text(), expected);
}

TEST_F(ReportWritersTest, AlignmentStructureListsColumnsRowsAndTheDrawing) {
  sequence* n = add_new({"a", "b", "c"});
  sequence* o = add_old({"x", "b"});
  auto a = align({n, o}, {{1, 1}});
  // The origin supplies the two patterns and the number after "#" in the first line. An empty
  // origin gives "NIL hit_node" there and leaves the rest unchanged.
  alignment_origin origin{n, o, 7};
  // The links give the nearest row with a symbol in the same column, or -1: row 0 points down to 1
  // and row 1 points up to 0. Both b's stand at position 1 of their patterns.
  std::string columns =
      ", NSC = 0.00, EC = 0.00, CR = 0.00,\nsequence_depth = 2, number of columns = 1\n\n"
      "Column 0:\n"
      "sequence_depth = 2, hit node ID = NULL_VALUE, is_a_hit = true\n"
      "Symbol b, same_column_above -1, same_column_below 1, original_pattern " +
      id(n) +
      ",\norig_patt_int_pos 1\n"
      "Symbol b, same_column_above 0, same_column_below -1, original_pattern " +
      id(o) + ",\norig_patt_int_pos 1\n\n";
  std::string drawing = "Alignment " + id(a.get()) + "\n\n" + kVerticalExample +
                        "End of alignment " + id(a.get()) + "\n\n";
  write_alignment_structure(*a, origin);
  EXPECT_EQ(report_text(), "Alignment " + id(a.get()) + " : " + id(n) + " : " + id(o) + " : #7" +
                               columns + drawing);
  clear_report();
  write_alignment_structure(*a, {});
  EXPECT_EQ(report_text(), "Alignment " + id(a.get()) + " : NIL hit_node" + columns + drawing);
}

TEST_F(ReportWritersTest, ColumnDetailsNameTheHitNodeAndEmptyRows) {
  sequence* n = add_new({"a"});
  sequence* o = add_old({"a"});
  auto a = align({n, o}, {{0, 0}});
  symbol* column = a->first()->as_symbol();
  // Row 1 is emptied after the links were set, so row 0 still reports 1 below it and the column is
  // still a hit. The writer prints stored values and does not work them out again.
  column->get_al_el(1) = row_entry{};
  const std::string rows =
      "Symbol a, same_column_above -1, same_column_below 1, original_pattern " + id(n) +
      ",\norig_patt_int_pos 0\n"
      "No symbol, same_column_above -1, same_column_below -1, "
      "original_pattern NIL,\norig_patt_int_pos NULL\n\n";
  // Both 0 and -1 stand for the lack of a hit node but are written differently; another number is
  // written as it is.
  for (const auto& [hit_node_id, name] :
       std::vector<std::pair<int, std::string>>{{0, "NIL"}, {-1, "NULL_VALUE"}, {7, "7"}}) {
    column->hit_node_id = hit_node_id;
    clear_report();
    write_column_details(*column);
    EXPECT_EQ(report_text(),
              "sequence_depth = 2, hit node ID = " + name + ", is_a_hit = true\n" + rows);
  }
}

}  // namespace
}  // namespace kv17::testing
