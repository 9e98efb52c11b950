#include "search/combination.h"

#include <memory>

#include "ground/run_context.h"
#include "search/search_fixture.h"

namespace kv17::testing {
namespace {

class CombinationTest : public SearchTest {
 protected:
  // Members of the combinations in used_combinations, by identifier.
  std::vector<std::vector<int>> used_members() {
    std::vector<std::vector<int>> out;
    for (el_pos* p = run().used_combinations->children; p; p = p->next)
      out.push_back(ids(*static_cast<combination*>(p->child)->members));
    return out;
  }
  // The alignments that make_combinations appended after the given ones.
  std::vector<sequence*> composites(size_t before) {
    std::vector<sequence*> out;
    size_t i = 0;
    for (el_pos* p = run().current_alignments_from_parsing->children; p; p = p->next, ++i)
      if (i >= before) out.push_back(static_cast<sequence*>(p->child));
    return out;
  }
};

TEST_F(CombinationTest, ThreeSpansGiveOneComposite) {
  sequence* np = add_new_pattern(4);
  test_settings().AUDIT_TRAIL = true;
  test_settings().COMBINATION_LIMIT = 5;
  sequence* a = alignment(*np, {"0x", "1x"}, 6);
  sequence* b = alignment(*np, {"2x", "3x"}, 5);
  sequence* c = alignment(*np, {"1x", "2x"}, 4);
  for (sequence* s : {c, b, a}) run().current_alignments_from_parsing->append(s);

  make_combinations(ctx(), *np);

  std::vector<sequence*> made = composites(3);
  ASSERT_EQ(made.size(), 1u);
  sequence& q = *made[0];
  EXPECT_EQ(q.selection_mark, 1);
  EXPECT_EQ(q.sequence_depth, 3);
  EXPECT_EQ(q.driving_source, nullptr);
  EXPECT_EQ(q.target_source, nullptr);
  // The 0-1 member's columns, then the 2-3 member's, each in its own row.
  std::vector<std::pair<symbol*, int>> expected = {{np->child_at(0)->as_symbol(), 1},
                                                   {np->child_at(1)->as_symbol(), 1},
                                                   {np->child_at(2)->as_symbol(), 2},
                                                   {np->child_at(3)->as_symbol(), 2}};
  int k = 0;
  for (el_pos* p = q.children; p; p = p->next, ++k) {
    symbol* col = p->child->as_symbol();
    ASSERT_LT(k, 4);
    EXPECT_EQ(col->rows[0].sym, expected[k].first);
    int other_row = 3 - expected[k].second;
    EXPECT_NE(col->rows[expected[k].second].sym, nullptr);
    EXPECT_EQ(col->rows[other_row].sym, nullptr);
    EXPECT_EQ(col->hit_node_id, 0);
  }
  EXPECT_EQ(k, 4);
  EXPECT_EQ(used_members(), (std::vector<std::vector<int>>{{a->identifier, b->identifier}}));
  EXPECT_EQ(static_cast<combination*>(run().used_combinations->first())->C_ID, 1);

  const std::string& r = report_text();
  const std::string label = "PATTERN 1, WINDOW 1, CYCLE 1";
  const std::string start = "Start of make_combinations()\n(" + label + ")\n\n";
  EXPECT_EQ(r.substr(0, start.size()), start);
  EXPECT_NE(r.find("Total number of combinations = 1\n\nCombination C_ID1 (score 11.00) "
                   "sub-alignments:\n\nID" +
                   std::to_string(a->identifier) + ", ID" + std::to_string(b->identifier) + "\n\n"),
            std::string::npos);
  const std::string end =
      "End of combining alignments.\n(" + label + ")\n\nEnd of make_combinations()\n\n";
  ASSERT_GE(r.size(), end.size());
  EXPECT_EQ(r.substr(r.size() - end.size()), end);

  // Within the window the same set is not combined again, not even together
  // with the composite; once the window's combinations are gone it is.
  clear_report();
  make_combinations(ctx(), *np);
  EXPECT_NE(report_text().find("Total number of combinations = 0\n\n"), std::string::npos);
  EXPECT_EQ(composites(4).size(), 0u);
  delete_used_combinations();
  EXPECT_FALSE(run().used_combinations->has_children());
  make_combinations(ctx(), *np);
  EXPECT_EQ(composites(4).size(), 1u);
}

TEST_F(CombinationTest, LimitAndScoreFloor) {
  struct {
    const char* name;
    int limit;
    double cd_first;
    double cd_second;
    size_t composites;
  } const cases[] = {
      {"limit 0 counts but makes nothing", 0, 6, 5, 0},
      {"score -1.0 is not enough", 3, -0.5, -0.5, 0},
      {"score -0.9 is", 3, -0.4, -0.5, 1},
      {"negative limit", -1, 6, 5, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();  // a fresh run for every case
    sequence* np = add_new_pattern(4);
    test_settings().AUDIT_TRAIL = true;
    test_settings().COMBINATION_LIMIT = c.limit;
    run().current_alignments_from_parsing->append(alignment(*np, {"0x", "1x"}, c.cd_first));
    run().current_alignments_from_parsing->append(alignment(*np, {"2x", "3x"}, c.cd_second));
    make_combinations(ctx(), *np);
    EXPECT_NE(report_text().find("Total number of combinations = 1\n\n"), std::string::npos);
    EXPECT_EQ(composites(2).size(), c.composites);
    EXPECT_EQ(used_members().size(), c.composites);
    EXPECT_EQ(report_text().find("Combination C_ID") != std::string::npos, c.composites > 0);
  }
}

// Seeds in CD order a, c, d, b give a+d (7), c+d (5) and b+a (5): after the
// best, the earlier of the two of equal score is taken.
TEST_F(CombinationTest, EqualScoresTakeTheEarliestCombination) {
  sequence* np = add_new_pattern(4);
  test_settings().COMBINATION_LIMIT = 2;
  sequence* a = alignment(*np, {"0x", "1x"}, 4);
  sequence* b = alignment(*np, {"2x", "3x"}, 1);
  sequence* c = alignment(*np, {"0x", "1x"}, 3);
  sequence* d = alignment(*np, {"2x", "3x"}, 2);
  for (sequence* s : {a, b, c, d}) run().current_alignments_from_parsing->append(s);
  make_combinations(ctx(), *np);
  EXPECT_EQ(used_members(), (std::vector<std::vector<int>>{{a->identifier, d->identifier},
                                                           {c->identifier, d->identifier}}));
}

TEST_F(CombinationTest, OnlyFullBAlignmentsWhenAllDataSymbolsMustMatch) {
  sequence* np = add_new_pattern(4);
  test_settings().COMBINATION_LIMIT = 5;
  test_settings().MATCH_ALL_DATA_SYMBOLS_IN_COMPOSITE_ALIGNMENTS = true;
  sequence* a = alignment(*np, {"0x", "1x"}, 6);
  sequence* b = alignment(*np, {"2x"}, 5);
  sequence* d = alignment(*np, {"3x"}, 4);
  a->category = FULL_B;
  b->category = PARTIAL;
  d->category = FULL_B;
  for (sequence* s : {a, b, d}) run().current_alignments_from_parsing->append(s);
  make_combinations(ctx(), *np);
  EXPECT_EQ(used_members(), (std::vector<std::vector<int>>{{a->identifier, d->identifier}}));
}

TEST_F(CombinationTest, CompositeOfTwoAndThreeRowsHasFourRows) {
  sequence* np = add_new_pattern(4);
  sequence* a = alignment(*np, {"0x", "1x"}, 3);
  sequence* b = alignment(*np, {"2xx", "3.x", ".x."}, 2);
  run().current_alignments_from_parsing->append(a);
  run().current_alignments_from_parsing->append(b);
  std::unique_ptr<combination> c(new combination(4));
  add_sub_alignment(*c, *b, 2, 3, *np);
  add_sub_alignment(*c, *a, 0, 1, *np);
  EXPECT_EQ(ids(*c->members), (std::vector<int>{a->identifier, b->identifier}));
  EXPECT_EQ(c->score, 5.0);

  std::unique_ptr<sequence> q(make_composite_alignment(*c, *np));

  EXPECT_EQ(q->sequence_depth, 4);
  EXPECT_EQ(q->selection_mark, -1);
  ASSERT_EQ(q->count_children(), 5);
  // Where each column's rows come from: (member, member row) per composite row.
  sequence* members[] = {a, a, b, b, b};
  int member_column[] = {0, 1, 0, 1, 2};
  for (int k = 0; k < 5; ++k) {
    SCOPED_TRACE(k);
    symbol* col = q->child_at(k)->as_symbol();
    symbol* from = members[k]->child_at(member_column[k])->as_symbol();
    ASSERT_EQ(col->sequence_depth, 4);
    EXPECT_EQ(col->text, from->text);
    EXPECT_EQ(col->bit_cost, from->bit_cost);
    EXPECT_EQ(col->type, from->type);
    EXPECT_EQ(col->status, from->status);
    EXPECT_EQ(col->hit_node_id, 0);
    EXPECT_EQ(col->rows[0].sym, from->rows[0].sym);
    const bool in_a = members[k] == a;
    for (int row = 1; row < 4; ++row) {
      int source_row = in_a ? (row == 1 ? 1 : -1) : (row >= 2 ? row - 1 : -1);
      EXPECT_EQ(col->rows[row].sym, source_row < 0 ? nullptr : from->rows[source_row].sym)
          << "row " << row;
    }
    // Every lower row names its pattern in every column.
    EXPECT_EQ(col->rows[1].original_pattern, a->child_at(0)->as_symbol()->rows[1].original_pattern);
    EXPECT_EQ(col->rows[2].original_pattern, b->child_at(0)->as_symbol()->rows[1].original_pattern);
    EXPECT_EQ(col->rows[3].original_pattern, b->child_at(0)->as_symbol()->rows[2].original_pattern);
  }
  symbol* col2 = q->child_at(2)->as_symbol();
  EXPECT_EQ(col2->rows[0].same_column_below, 2);
  EXPECT_EQ(col2->rows[2].same_column_above, 0);
  EXPECT_EQ(col2->rows[2].same_column_below, 3);
  EXPECT_EQ(col2->rows[3].same_column_above, 2);
  EXPECT_TRUE(col2->is_a_hit);
  EXPECT_FALSE(q->child_at(4)->as_symbol()->is_a_hit);
  EXPECT_EQ(q->get_int_pos_by_child(q->child_at(4)), 4);
}

TEST_F(CombinationTest, SpansMembersAndSubsets) {
  sequence* np = add_new_pattern(4);
  sequence* a = alignment(*np, {"0x", "1x"}, 6);
  sequence* b = alignment(*np, {"2x", "3x"}, 5);
  sequence* d = alignment(*np, {"3x"}, 1);
  for (sequence* s : {a, b, d}) run().current_alignments_from_parsing->append(s);

  combination ab(4), just_a(4), none(4), bd(4);
  EXPECT_EQ(ab.C_ID, 1);
  EXPECT_EQ(bd.C_ID, 4);
  add_sub_alignment(just_a, *a, 0, 1, *np);
  struct {
    int first, last;
    bool free;
  } const spans[] = {{0, 0, false}, {1, 2, false}, {2, 3, true}, {3, 1, true}, {2, 40, true}};
  for (const auto& s : spans)
    EXPECT_EQ(span_is_free(just_a, s.first, s.last), s.free) << s.first << "-" << s.last;
  EXPECT_EQ(just_a.coverage, (std::vector<unsigned char>{1, 1, 0, 0}));

  add_sub_alignment(ab, *b, 2, 3, *np);
  add_sub_alignment(ab, *a, 0, 1, *np);
  add_sub_alignment(bd, *d, 3, 3, *np);
  add_sub_alignment(bd, *b, 2, 3, *np);
  EXPECT_EQ(ids(*bd.members), (std::vector<int>{b->identifier, d->identifier}));
  struct {
    combination* c;
    combination* other;
    bool subset;
  } const subsets[] = {{&just_a, &ab, true}, {&ab, &just_a, false}, {&none, &ab, true},
                       {&ab, &none, false},  {&bd, &ab, false},     {&none, &just_a, true}};
  for (const auto& s : subsets)
    EXPECT_EQ(is_subset_of(*s.c, *s.other), s.subset) << s.c->C_ID << " in " << s.other->C_ID;

  test_settings().AUDIT_TRAIL = true;
  clear_report();
  print_combination(ab);
  EXPECT_EQ(report_text(), "Combination C_ID1 (score 11.00) sub-alignments:\n\nID" +
                               std::to_string(a->identifier) + ", ID" +
                               std::to_string(b->identifier) + "\n\n");
  test_settings().AUDIT_TRAIL = false;
  clear_report();
  print_combination(ab);
  EXPECT_EQ(report_text(), "");

  expect_fatal([&] { is_subset_of(ab, ab); }, "Invalid comparison in combination::is_subset_of().");
}

TEST_F(CombinationTest, MemberWithoutNewSymbolIsAnError) {
  sequence* np = add_new_pattern(2);
  sequence* old_only = alignment(*np, {".x"}, 1);
  sequence* a = alignment(*np, {"0x"}, 1);
  run().current_alignments_from_parsing->append(old_only);
  run().current_alignments_from_parsing->append(a);
  std::unique_ptr<combination> c(new combination(2));
  add_sub_alignment(*c, *old_only, 0, 0, *np);
  expect_fatal([&] { add_sub_alignment(*c, *a, 0, 0, *np); }, "Error in add_sub_alignment()");
}

TEST_F(CombinationTest, CompositeOutOfNewOrderIsDiscarded) {
  sequence* np = add_new_pattern(4);
  // Its New symbols run 3 then 0: its span covers nothing.
  sequence* x = alignment(*np, {"3x", "0x"}, 4);
  sequence* y = alignment(*np, {"1x", "2x"}, 5);
  run().current_alignments_from_parsing->append(x);
  run().current_alignments_from_parsing->append(y);
  test_settings().AUDIT_TRAIL = true;
  test_settings().VERBOSE = true;
  test_settings().COMBINATION_LIMIT = 2;
  const int next_id = identifiers().sequence;

  make_combinations(ctx(), *np);

  EXPECT_EQ(composites(2).size(), 0u);
  EXPECT_FALSE(run().used_combinations->has_children());
  EXPECT_NE(report_text().find("Anomalous ordering of symbols from New in composite alignment ID" +
                               std::to_string(next_id) + ". Alignment is discarded.\n\n"),
            std::string::npos);
}

}  // namespace
}  // namespace kv17::testing
