// Bracket matching: the hit sequences of a pair and what reaches the hit
// structure.
#include "align/bracket_matching.h"

#include <string>
#include <vector>

#include "align/matching.h"
#include "align/matching_fixture.h"

namespace kv17::testing {
namespace {

TEST_F(MatchingTest, HitSequencesAreExtendedSplitAndKeptFreeOfDuplicates) {
  sequence* d = add_new({"a", "b", "c", "d"});
  sequence* t = add_old({"a", "b", "c", "d"});
  auto hit = [&](int a, int b) {
    add_hit_to_hit_sequences(*d, *at(d, a), a, *t, *at(t, b), b, false);
  };
  hit(0, 0);
  hit(2, 2);
  EXPECT_EQ(chains(), (Hits{"0:0 2:2"}));
  hit(1, 3);  // clashes with 2:2: a second sequence copies 0:0
  EXPECT_EQ(chains(), (Hits{"0:0 2:2", "0:0 1:3"}));
  hit(1, 1);  // linked in between, plus a copy ending with it; the same copy
              // made from the second sequence is dropped
  EXPECT_EQ(chains(), (Hits{"0:0 1:1 2:2", "0:0 1:3", "0:0 1:1"}));
  hit(3, 0);  // follows nothing: a sequence of its own
  EXPECT_EQ(chains(), (Hits{"0:0 1:1 2:2", "0:0 1:3", "0:0 1:1", "3:0"}));
  release_hit_sequences();
  EXPECT_FALSE(run().hit_sequences->has_children());
}

TEST_F(MatchingTest, BracketMatchingKeepsToTheBracketStructure) {
  test_settings().RECOGNISE_BRACKETS = true;
  struct Case {
    std::vector<const char*> driving;
    int d_status;
    std::vector<std::pair<int, int>> d_partners;
    std::vector<const char*> target;
    int t_status;
    std::vector<std::pair<int, int>> t_partners;
    bool id_constraint;
    Hits sequences;
  } cases[] = {
      // Nested driving bracket against a top-level target bracket: the right
      // brackets come in as partners only.
      {{"<", "x", ">"}, CONTENTS, {{0, 2}}, {"<", "x", ">"}, BM, {{0, 2}}, false, {"0:0 1:1 2:2"}},
      {{"<", "x", ">"}, BM, {{0, 2}}, {"<", "x", ">"}, CONTENTS, {{0, 2}}, false, {"0:0 1:1 2:2"}},
      // Two top-level brackets do not pair.
      {{"<", "x", ">"}, BM, {{0, 2}}, {"<", "x", ">"}, BM, {{0, 2}}, false, {"1:1"}},
      {{"<", "y", "x", ">"},
       CONTENTS,
       {{0, 3}},
       {"<", "x", ">"},
       BM,
       {{0, 2}},
       false,
       {"0:0 2:1 3:2"}},
      // The symbol after a matched left bracket must be matched too.
      {{"<", "y", "x", ">"}, CONTENTS, {{0, 3}}, {"<", "x", ">"}, BM, {{0, 2}}, true, {}},
      {{"<", "x", ">"}, CONTENTS, {{0, 2}}, {"<", "x", ">"}, BM, {{0, 2}}, true, {"0:0 1:1 2:2"}},
      // A bracket without a partner gets no closing hit.
      {{"<", "x"}, CONTENTS, {}, {"<", "x"}, BM, {}, false, {"0:0 1:1"}},
  };
  for (const Case& c : cases) {
    reset_hit_structure();
    test_settings().BRACKETS_ID_SYMBOL_CONSTRAINT = c.id_constraint;
    std::unique_ptr<sequence> dp(make_pattern({}));
    std::unique_ptr<sequence> tp(make_pattern({}));
    for (const char* t : c.driving) dp->append(new symbol(t, 1, -1));
    for (const char* t : c.target) tp->append(new symbol(t, 1, -1));
    auto mark = [](sequence& s, int status, const std::vector<std::pair<int, int>>& partners) {
      el_pos* w = nullptr;
      while (element* e = s.next_from(w)) {
        symbol* sym = e->as_symbol();
        sym->type = sym->text == "<" ? LB : sym->text == ">" ? RB : DATA_SYMBOL;
        sym->status = sym->text == "<" ? status : CONTENTS;
      }
      for (auto [l, r] : partners) {
        static_cast<symbol*>(s.child_at(l))->bracket_partner = r;
        static_cast<symbol*>(s.child_at(r))->bracket_partner = l;
      }
    };
    mark(*dp, c.d_status, c.d_partners);
    mark(*tp, c.t_status, c.t_partners);
    set_current_driving(dp.get());
    set_current_target(tp.get());
    compare_patterns(*dp, *tp);
    EXPECT_EQ(leaf_paths(), c.sequences);
    EXPECT_FALSE(run().hit_sequences->has_children());
    reset_hit_structure();
  }
}

// Five driving x against one target x give five hit sequences of one hit,
// each taking a slot of its own. Before each is added the structure is
// purged once the used slots plus three reach HIT_STRUCTURE_ROWS: with 7 rows
// before the fifth (4 + 3), which leaves 2 + 1; with 8 never.
TEST_F(MatchingTest, BracketMatchingPurgesWhenThreeMoreSlotsReachTheRows) {
  test_settings().RECOGNISE_BRACKETS = true;
  const struct {
    int rows;
    int used_after;
  } cases[] = {{7, 3}, {8, 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rows);
    hits().rows = c.rows;
    hits().half_list_capacity = c.rows / 2;
    allocate_hit_tables();
    reset_hit_structure();
    std::unique_ptr<sequence> dp(make_pattern({"x", "x", "x", "x", "x"}));
    std::unique_ptr<sequence> tp(make_pattern({"x"}));
    set_current_driving(dp.get());
    set_current_target(tp.get());
    compare_patterns_with_brackets(*dp, *tp);
    EXPECT_EQ(hits().fe_sort, c.used_after);
    reset_hit_structure();
  }
}

}  // namespace
}  // namespace kv17::testing
