#include "probability/probabilities.h"

#include <cmath>

#include "ground/run_context.h"
#include "probability/probability_fixture.h"

namespace kv17::testing {
namespace {

class ProbabilitiesTest : public AlignmentTest {
 protected:
  // New (a b c); Old P (x a b) and Q (y a b y), x and y identification
  // symbols. The best alignment matches a and b with P (c unmatched, EC 4);
  // the second matches a and b with P and Q (EC 6).
  void SetUp() override {
    AlignmentTest::SetUp();
    n = new_pattern({"a", "b", "c"});
    p = old_pattern({"x", "a", "b"});
    q = old_pattern({"y", "a", "b", "y"});
    make_id(p, 0, 4.0);
    make_id(q, 0, 2.0);
    make_id(q, 3, 2.0);
    best = retain(make_alignment({n, p}, {{-1, 0}, {0, 1}, {1, 2}, {2, -1}}), 2.0, 4.0);
    second = retain(
        make_alignment({n, p, q}, {{-1, 0, -1}, {-1, -1, 0}, {0, 1, 1}, {1, 2, 2}, {-1, -1, 3}}),
        2.0, 6.0);
  }

  std::string pattern_line(sequence* s, const char* p_text) {
    std::string line = id_of(*s) + ", p = " + p_text + " (";
    el_pos* walk = nullptr;
    bool first = true;
    while (element* e = s->next_from(walk)) {
      if (!first) line += " ";
      first = false;
      line += e->as_symbol()->text;
    }
    return line + ")\n\n";
  }

  // Checks that the pieces appear in the report in this order.
  void expect_in_order(const std::vector<std::string>& pieces) {
    size_t at = 0;
    for (const std::string& piece : pieces) {
      size_t found = report_text().find(piece, at);
      ASSERT_NE(found, std::string::npos) << "missing or out of order: " << piece << "\nin:\n"
                                          << report_text();
      at = found + piece.size();
    }
  }

  sequence* n = nullptr;
  sequence* p = nullptr;
  sequence* q = nullptr;
  sequence* best = nullptr;
  sequence* second = nullptr;
};

// Relative P 0.8 and 0.2; P, used by both, gets 1 and Q 0.2. Symbol texts
// count once per alignment (y twice in the second), the unmatched Old symbol
// x counts, the unmatched New symbol c does not. Without AUDIT_TRAIL only
// the pattern and symbol lines are written.
TEST_F(ProbabilitiesTest, TwoAlternatives) {
  compute_probabilities(ctx(), best);
  EXPECT_EQ(report_text(), pattern_line(p, "1") + pattern_line(q, "0.2") +
                               "x, p = 1 \na, p = 1 \nb, p = 1 \ny, p = 0.2 \n");
  const probability_state_t& st = probability_state();
  ASSERT_EQ(st.best_alignment_count, 2);
  EXPECT_EQ(st.best_alignments[0].alignment, best);
  EXPECT_DOUBLE_EQ(st.best_alignments[0].relative_p, 0.8);
  EXPECT_DOUBLE_EQ(st.best_alignments[1].relative_p, 0.2);
}

TEST_F(ProbabilitiesTest, AuditTrailListsAlternativesInDescendingRelativeP) {
  test_settings().AUDIT_TRAIL = true;
  // The better alternative comes second in the list.
  best->absolute_p = 1.0 / 64;
  second->absolute_p = 1.0 / 16;
  second->NSC = 2;
  second->EC = 4;
  second->CR = 0.5;
  second->CD = -2;
  compute_probabilities(ctx(), best);
  expect_in_order({"BEST ALIGNMENTS AND PROBABILITIES\n\nTotal absolute P = 0.078125\n\n",
                   "ALIGNMENT:\n\n" + id_of(*second) +
                       ", NSC = 2.00, EC = 4.00, CR = 0.50, CD = -2.00,\nAbsolute P = 0.0625, "
                       "Relative P = 0.8\n\n",
                   "ALIGNMENT:\n\n" + id_of(*best) +
                       ", NSC = 2.00, EC = 4.00, CR = 0.50, CD = "
                       "-2.00,\nAbsolute P = 0.015625, Relative P "
                       "= 0.2\n\n",
                   "PROBABILITIES OF PATTERNS:\n\n", pattern_line(p, "1"), pattern_line(q, "0.8"),
                   "PROBABILITIES OF SYMBOLS:\n\n",
                   "x, p = 1 \na, p = 1 \nb, p = 1 \ny, p = 0.8 \n\n"});
  EXPECT_EQ(report_text().find("contained"), std::string::npos);
}

// Only alignments matching exactly the best one's New symbols are
// alternatives; one formed from the best alignment leaves the best out.
TEST_F(ProbabilitiesTest, ContainedBestAlignmentIsLeftOut) {
  test_settings().AUDIT_TRAIL = true;
  second->driving_source = best;
  // Matches a, b and c: not an alternative.
  retain(make_alignment({n, p, q}, {{0, 1, 1}, {1, 2, 2}, {2, -1, 3}}), 3.0, 1.0);
  compute_probabilities(ctx(), best);
  expect_in_order({"Alignment " + id_of(*best) + " is contained in " + id_of(*second) + "\n\n",
                   "Total absolute P = 0.015625\n\n", "Relative P = 1\n\n",
                   "PROBABILITIES OF PATTERNS:\n\n", pattern_line(p, "1"), pattern_line(q, "1"),
                   "PROBABILITIES OF SYMBOLS:\n\n",
                   "x, p = 1 \ny, p = 1 \na, p = 1 \nb, p = 1 \n\n"});
  EXPECT_EQ(probability_state().best_alignment_count, 2);
  EXPECT_EQ(report_text().find("Relative P = 1\n\n"), report_text().rfind("Relative P"));
}

// An alternative with a redundant row is edited, scored again and listed
// after the unedited ones.
TEST_F(ProbabilitiesTest, EditedAlternativeComesLast) {
  test_settings().AUDIT_TRAIL = true;
  sequence* p2 = old_pattern({"x", "a", "b"});
  make_id(p2, 0, 4.0);
  // P and a copy of P in the same columns cover each other: the copy goes.
  sequence* edited =
      retain(make_alignment({n, p, p2}, {{-1, 0, 0}, {0, 1, 1}, {1, 2, 2}}), 2.0, 4.0);
  // It is retained before the second alternative.
  run().retained_alignments->extract_child(edited);
  run().retained_alignments->precede(edited, second);

  compute_probabilities(ctx(), best);
  const std::string number = std::to_string(edited->identifier);
  expect_in_order(
      {"Alignment %" + number + " has been edited.\n\n",
       "After editing, alignment %" + number + " does not match any earlier alignment\n\n",
       "New scores for alignment %" + number + " are:\n\n"});
  EXPECT_EQ(edited->sequence_depth, 2);
  const probability_state_t& st = probability_state();
  ASSERT_EQ(st.best_alignment_count, 3);
  EXPECT_EQ(st.best_alignments[1].alignment, second);
  EXPECT_EQ(st.best_alignments[2].alignment, edited);
}

// With every absolute P 0 the relative P values are not numbers, and so are
// the sums they go into: no alternative, pattern or symbol is listed, only
// the headings, and the call returns normally.
TEST_F(ProbabilitiesTest, TotalOfZero) {
  test_settings().AUDIT_TRAIL = true;
  best->absolute_p = 0.0;
  second->absolute_p = 0.0;
  compute_probabilities(ctx(), best);
  EXPECT_TRUE(std::isnan(probability_state().best_alignments[0].relative_p));
  EXPECT_EQ(report_text(),
            "BEST ALIGNMENTS AND PROBABILITIES\n\nTotal absolute P = 0\n\n"
            "PROBABILITIES OF PATTERNS:\n\nPROBABILITIES OF SYMBOLS:\n\n\n");
}

TEST_F(ProbabilitiesTest, NoBestAlignment) {
  compute_probabilities(ctx(), nullptr);
  EXPECT_EQ(report_text(), "");
  test_settings().AUDIT_TRAIL = true;
  compute_probabilities(ctx(), nullptr);
  EXPECT_EQ(report_text(), "NO GOOD ALIGNMENTS OR INFERENCES FOUND\n\n");
}

// Distinct texts in column order: the topmost symbol of matched columns and
// of Old-only columns; unmatched New symbols are passed over.
TEST_F(ProbabilitiesTest, NextSymbolFromSequence) {
  get_next_symbol_from_sequence(second, 0);
  std::string texts;
  while (symbol* s = get_next_symbol_from_sequence(second, 1)) texts += s->text + " ";
  EXPECT_EQ(texts, "x y a b ");
  EXPECT_EQ(get_next_symbol_from_sequence(second, 1), nullptr);
  // The texts stay known until the next reset, across alignments.
  EXPECT_EQ(get_next_symbol_from_sequence(best, 1), nullptr);
  get_next_symbol_from_sequence(nullptr, 0);
  EXPECT_EQ(get_next_symbol_from_sequence(best, 1)->text, "x");
}

TEST_F(ProbabilitiesTest, SourcesAreFollowedThroughEveryPath) {
  sequence* a = make_alignment({n, p}, {{0, 1}});
  sequence* b = make_alignment({n, p}, {{0, 1}});
  sequence* c = make_alignment({n, p}, {{0, 1}});
  sequence* d = make_alignment({n, p}, {{0, 1}});
  for (sequence* s : {a, b, c, d}) run().retained_alignments->append(s);
  b->driving_source = a;
  c->target_source = a;
  d->driving_source = b;
  d->target_source = c;
  EXPECT_TRUE(is_contained_in(a, d));
  EXPECT_TRUE(is_contained_in(c, d));
  EXPECT_FALSE(is_contained_in(p, d));
  EXPECT_FALSE(is_contained_in(d, a));
  EXPECT_FALSE(is_contained_in(b, c));
  EXPECT_FALSE(is_contained_in(a, nullptr));
}

// Every fixed table ends the run with its own message once its 100th slot
// is filled; 99 entries fit.
TEST_F(ProbabilitiesTest, TablesAreGuarded) {
  // Alternatives to add besides the second one: plain ones, then ones with a
  // redundant row (the same pattern twice in the same columns).
  struct Case {
    const char* message;
    int plain;
    int edited;
    bool fatal;
  };
  const Case cases[] = {
      {"best_alignments[] too small.", 97, 0, false},
      {"best_alignments[] too small.", 98, 0, true},
      {"best_alignments[] too small.", 0, 98, true},
      {"modified_alignments[] is too small", 0, 100, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.plain) + " plain, " + std::to_string(c.edited) + " edited");
    TearDown();
    SetUp();
    for (int i = 0; i < c.plain; ++i)
      retain(make_alignment({n, p}, {{-1, 0}, {0, 1}, {1, 2}}), 2.0, 4.0);
    for (int i = 0; i < c.edited; ++i)
      retain(make_alignment({n, p, p}, {{-1, 0, 0}, {0, 1, 1}, {1, 2, 2}}), 2.0, 4.0);
    if (c.fatal) {
      expect_fatal([this] { compute_probabilities(ctx(), best); }, c.message);
    } else {
      compute_probabilities(ctx(), best);
      EXPECT_EQ(probability_state().best_alignment_count, 99);
    }
  }
}

// The best alignment alone, holding `size` distinct patterns or texts.
TEST_F(ProbabilitiesTest, PatternAndSymbolTablesAreGuarded) {
  struct Case {
    const char* message;
    bool patterns;  // else texts
    int size;
    bool fatal;
  };
  const Case cases[] = {
      {"patterns_in_sequences[] \t\t\t\t\tis too small", true, 99, false},
      {"patterns_in_sequences[] \t\t\t\t\tis too small", true, 100, true},
      {"symbols_in_alingments[] \t\t\t\t\tis too small", false, 99, false},
      {"symbols_in_alingments[] \t\t\t\t\tis too small", false, 100, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.patterns ? "patterns " : "texts ") + std::to_string(c.size));
    TearDown();
    SetUp();
    std::vector<sequence*> rows{n};
    std::vector<std::vector<int>> columns;
    if (c.patterns) {
      for (int i = 0; i < c.size; ++i) rows.push_back(old_pattern({"t"}));
      columns.push_back(std::vector<int>(rows.size(), 0));
      columns[0][0] = -1;
    } else {
      sequence* wide = old_pattern({});
      for (int i = 0; i < c.size; ++i) {
        wide->append(new symbol("s" + std::to_string(i), 1, -1));
        columns.push_back({-1, i});
      }
      rows.push_back(wide);
    }
    sequence* a = retain(make_alignment(rows, columns), 0.0, 1.0);
    if (c.fatal) {
      expect_fatal([a] { compute_probabilities(ctx(), a); }, c.message);
    } else {
      compute_probabilities(ctx(), a);
    }
  }
}

// 100 distinct texts fill the table of returned texts; a 101st is fatal.
TEST_F(ProbabilitiesTest, ReturnedTextsTableIsGuarded) {
  sequence* wide = old_pattern({});
  std::vector<std::vector<int>> columns;
  for (int i = 0; i < 101; ++i) {
    wide->append(new symbol("s" + std::to_string(i), 1, -1));
    columns.push_back({-1, i});
  }
  sequence* a = retain(make_alignment({n, wide}, columns), 0.0, 1.0);
  get_next_symbol_from_sequence(a, 0);
  for (int i = 0; i < 100; ++i) ASSERT_NE(get_next_symbol_from_sequence(a, 1), nullptr);
  expect_fatal([a] { get_next_symbol_from_sequence(a, 1); },
               "symbol_array[] is too small in \t\t\t\tget_next_symbol_from_sequence");
}

}  // namespace
}  // namespace kv17::testing
