// Matching driving patterns against target patterns: which pairs of symbols
// become hits in plain matching, and the drivers of a cycle.
#include "align/matching.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "align/align_state.h"
#include "align/bracket_matching.h"
#include "align/hit_node.h"
#include "align/hit_structure.h"
#include "align/leaf_table.h"
#include "align/matching_common.h"
#include "align/matching_fixture.h"
#include "align/xml_matching.h"
#include "ground/run_context.h"
#include "model/text_ids.h"

namespace kv17::testing {
namespace {

TEST_F(MatchingTest, NewPatternDrivesOnlyWithinItsWindow) {
  struct Case {
    int start, end;
    Hits expected;
  } cases[] = {
      {0, 3, {"0:0", "1:1", "2:0"}},
      {1, 2, {"1:1"}},
      {2, 3, {"2:0"}},
      {1, 1, {}},
  };
  sequence* n = add_new({"a", "b", "a"});
  sequence* old = add_old({"a", "b"});
  for (const Case& c : cases) {
    reset_hit_structure();
    run().window_start = c.start;
    run().window_end = c.end;
    set_current_driving(n);
    set_current_target(old);
    compare_patterns(*n, *old);
    EXPECT_EQ(hit_list(), c.expected) << c.start << ".." << c.end;
  }
  // A pattern that is not the current New pattern drives whole.
  reset_hit_structure();
  run().window_start = run().window_end = 0;
  set_current_driving(old);
  set_current_target(n);
  compare_patterns(*old, *n);
  EXPECT_EQ(hit_list(), (Hits{"0:0", "1:1", "0:2"}));
}

// A target indexed before some driving texts had numbers still meets them,
// and its own texts stay found after pairs whose drivers hold only smaller
// numbers.
TEST_F(MatchingTest, TargetsMeetDriversWhateverTheOrderOfTheirTextNumbers) {
  sequence* target = add_old({"order-a", "order-b"});
  const int a = text_id(*at(target, 0));
  EXPECT_EQ(text_id(*at(target, 1)), a + 1);
  index_by_text(*target);
  sequence* just_a = add_old({"order-a"});
  sequence* just_b = add_old({"order-b"});
  // "order-new" is numbered only when this driver is read.
  sequence* with_new = add_old({"order-new", "order-b", "order-a"});
  struct Case {
    sequence* driver;
    Hits expected;
  } cases[] = {
      {just_a, {"0:0"}}, {just_b, {"0:1"}}, {with_new, {"1:1", "2:0"}}, {just_a, {"0:0"}},
      {just_b, {"0:1"}}, {target, {}},      {with_new, {"1:1", "2:0"}}, {just_b, {"0:1"}},
  };
  for (const Case& c : cases) {
    reset_hit_structure();
    set_current_driving(c.driver);
    set_current_target(target);
    compare_patterns(*c.driver, *target);
    EXPECT_EQ(hit_list(), c.expected) << c.driver->identifier;
  }
  EXPECT_GT(text_id(*at(with_new, 0)), a + 1);
  EXPECT_EQ(index_by_text(*target).first_position(a + 1), 1);
}

// Both symbols have the text "a", so the status alone decides. With the constraint on, ID against
// ID is refused while ID against CONTENTS is a hit; with it off, ID against ID is a hit too.
TEST_F(MatchingTest, IdContentsConstraintKeepsApartSymbolsOfTheSameStatus) {
  struct Case {
    bool constraint;
    int d_status, t_status;
    bool hit;
  } cases[] = {
      {false, ID, ID, true}, {true, ID, ID, false},      {true, CONTENTS, CONTENTS, false},
      {true, BM, BM, false}, {true, ID, CONTENTS, true}, {true, CONTENTS, BM, true},
  };
  sequence* n = add_new({"a"});
  sequence* old = add_old({"a"});
  for (const Case& c : cases) {
    reset_hit_structure();
    test_settings().ID_C_SYMBOL_CONSTRAINT = c.constraint;
    // The statuses are changed in place on the same two patterns, so each case must set both and
    // cannot rely on what make_pattern() gave them.
    at(n, 0)->status = c.d_status;
    at(old, 0)->status = c.t_status;
    set_current_driving(n);
    set_current_target(old);
    compare_patterns(*n, *old);
    EXPECT_EQ(hit_list().size(), c.hit ? 1u : 0u) << c.constraint << c.d_status << c.t_status;
  }
}

TEST_F(MatchingTest, SymbolsSharingARowNeverMatch) {
  // Columns of alignments hold the symbols of their rows.
  symbol a("a", 1, -1), b("a", 1, -1), c("a", 1, -1);
  auto column = [](std::vector<symbol*> rows) {
    auto col = std::make_unique<symbol>("a", static_cast<int>(rows.size()), -1);
    for (symbol* s : rows) {
      row_entry e;
      e.sym = s;
      col->rows.push_back(e);
    }
    return col;
  };
  auto with_a = column({&a, nullptr});
  auto with_b = column({nullptr, &b});
  auto with_ab = column({&a, &b});
  auto empty = column({nullptr, nullptr});
  struct Case {
    symbol* x;
    int depth_x;
    symbol* y;
    int depth_y;
    bool shared;
  } cases[] = {
      {&a, 1, &a, 1, true},  // the very same symbol
      {&a, 1, &b, 1, false},
      {&a, 1, with_a.get(), 2, true},   // a New symbol and a column holding it
      {&c, 1, with_a.get(), 2, false},  // same text, another symbol
      {with_ab.get(), 2, &b, 1, true},
      {with_ab.get(), 2, with_b.get(), 2, true},
      {with_a.get(), 2, with_b.get(), 2, false},
      {empty.get(), 2, empty.get(), 2, true},  // one column with itself
      {empty.get(), 2, with_b.get(), 2, false},
  };
  for (const Case& k : cases)
    EXPECT_EQ(share_row_symbol(*k.x, k.depth_x, *k.y, k.depth_y), k.shared)
        << k.depth_x << " " << k.depth_y;

  // A retained alignment's column that holds the New symbol is no hit.
  sequence* n = add_new({"a"});
  sequence* al = new sequence();
  al->sequence_depth = 2;
  run().retained_alignments->append(al);
  for (int i = 0; i < 2; ++i) {
    symbol* col = new symbol("a", 2, -1);
    col->rows.resize(2);
    col->rows[0].sym = i == 0 ? at(n, 0) : nullptr;
    col->rows[1].sym = &c;
    al->append(col);
  }
  match_driving_pattern(*n);
  EXPECT_EQ(hit_list(), (Hits{"0:1"}));
}

// A driving alignment's column never pairs with a target symbol it holds, or
// with a target column holding one of its symbols, also when one symbol
// stands in two of its columns.
TEST_F(MatchingTest, DrivingColumnsPassOverTheSymbolsTheyHold) {
  run().cycle_number = 2;
  sequence* P = add_old({"a", "a"});
  symbol* p0 = at(P, 0);
  symbol* p1 = at(P, 1);
  auto alignment = [&](int depth, std::vector<std::vector<symbol*>> columns) {
    sequence* al = new sequence();
    al->sequence_depth = depth;
    for (const auto& rows : columns) {
      symbol* col = new symbol("a", depth, -1);
      for (int r = 0; r < depth; ++r) col->rows[r].sym = rows[r];
      al->append(col);
    }
    run().retained_alignments->append(al);
    return al;
  };
  // p0 stands in columns 0 and 1 of the driver.
  sequence* D =
      alignment(3, {{nullptr, p0, nullptr}, {nullptr, nullptr, p0}, {nullptr, p1, nullptr}});
  sequence* T = alignment(2, {{nullptr, p1}, {nullptr, p0}});
  struct Case {
    sequence* target;
    std::set<std::string> hits;
  } cases[] = {{P, {"0:1", "1:1", "2:0"}}, {T, {"0:0", "1:0", "2:1"}}, {P, {"0:1", "1:1", "2:0"}}};
  for (const Case& c : cases) {
    reset_hit_structure();
    set_current_driving(D);
    set_current_target(c.target);
    compare_patterns(*D, *c.target);
    Hits found = hit_list();
    EXPECT_EQ(std::set<std::string>(found.begin(), found.end()), c.hits);
    // Another driver in between gives its own marks.
    set_current_driving(T);
    compare_patterns(*T, *P);
  }
}

TEST_F(MatchingTest, AlignmentComparedWithItselfPairsOnlyEarlierColumns) {
  run().cycle_number = 2;
  symbol rows[6] = {{"x", 1, -1}, {"x", 1, -1}, {"y", 1, -1},
                    {"y", 1, -1}, {"x", 1, -1}, {"x", 1, -1}};
  sequence* al = new sequence();
  al->sequence_depth = 2;
  run().retained_alignments->append(al);
  const char* texts[] = {"x", "y", "x"};
  for (int i = 0; i < 3; ++i) {
    symbol* col = new symbol(texts[i], 2, -1);
    col->rows.resize(2);
    col->rows[0].sym = &rows[2 * i];
    col->rows[1].sym = &rows[2 * i + 1];
    al->append(col);
  }
  run().driving_alignments->append(al);
  EXPECT_TRUE(find_hit_sequences(ctx()));
  EXPECT_EQ(hit_list(), (Hits{"2:0"}));
  run().driving_alignments->clear();
}

TEST_F(MatchingTest, EachPairOfDrivingAlignmentsIsComparedOnce) {
  test_settings().AUDIT_TRAIL = true;
  run().cycle_number = 2;
  sequence* p = add_old({"x"});
  sequence* a1 = make_pattern({"x", "x"});
  sequence* a2 = make_pattern({"x", "x"});
  run().retained_alignments->append(a1);
  run().retained_alignments->append(a2);
  run().driving_alignments->append(a1);
  run().driving_alignments->append(a2);
  clear_report();
  EXPECT_TRUE(find_hit_sequences(ctx()));
  std::set<std::pair<sequence*, sequence*>> pairs;
  std::vector<hit_node*> stack{hits().root};
  while (!stack.empty()) {
    hit_node* n = stack.back();
    stack.pop_back();
    if (n != hits().root) pairs.insert({n->driving_pattern, n->target_pattern});
    for (hit_node* c = n->first_child; c; c = c->next_sibling) stack.push_back(c);
  }
  std::set<std::pair<sequence*, sequence*>> expected = {
      {a1, p}, {a1, a1}, {a1, a2}, {a2, p}, {a2, a2}};
  EXPECT_EQ(pairs, expected);
  EXPECT_FALSE(run().drivers_done_this_cycle->has_children());
  for (char done : ctx().align->matching.done_in_cycle) EXPECT_EQ(done, 0);
  std::string label = "PATTERN 0, WINDOW 0, CYCLE 2";
  EXPECT_EQ(report_text(), "DRIVING PATTERNS (" + label + ")\n\nNEXT DRIVING PATTERN (" + label +
                               ") ID" + std::to_string(a1->identifier) +
                               "\n\nNEXT DRIVING PATTERN (" + label + ") ID" +
                               std::to_string(a2->identifier) + "\n\n");
  run().driving_alignments->clear();
}

TEST_F(MatchingTest, FindHitSequencesReportsWhatItFound) {
  test_settings().AUDIT_TRAIL = true;
  test_settings().SHOW_UNSELECTED_ALIGNMENTS = true;
  test_settings().SHOW_HIT_STRUCTURE = true;
  sequence* n = add_new({"a"});
  add_old({"b"});
  clear_report();
  EXPECT_FALSE(find_hit_sequences(ctx()));
  std::string label = "PATTERN 0, WINDOW 0, CYCLE 1";
  EXPECT_EQ(report_text(), "DRIVING PATTERNS (" + label + ")\n\nNEXT DRIVING PATTERN (" + label +
                               ") ID" + std::to_string(n->identifier) + "\n\nFOR " + label +
                               ", NO HIT SEQUENCES HAVE BEEN FOUND.\n\n");
  add_old({"a"});
  reset_hit_structure();
  clear_report();
  EXPECT_TRUE(find_hit_sequences(ctx()));
  const std::string& r = report_text();
  EXPECT_NE(r.find("HIT STRUCTURE (" + label + ")\n\nhit_root\n  #"), std::string::npos) << r;
  std::string tail =
      "CD = 0.00)\n\nSET OF ALIGNMENTS FORMED, BEFORE SELECTION, IN " + label + "\n\n";
  ASSERT_GE(r.size(), tail.size());
  EXPECT_EQ(r.substr(r.size() - tail.size()), tail) << r;
}

TEST_F(MatchingTest, FatalErrors) {
  auto long_pattern = [](int n) {
    sequence* s = make_pattern({});
    for (int i = 0; i < n; ++i) s->append(new symbol("z", 1, -1));
    return s;
  };
  struct Case {
    const char* message;
    std::function<void(MatchingTest&)> act;
  } cases[] = {
      {"MCOLS is too small.",
       [&](MatchingTest&) {
         sequence* n = long_pattern(200);
         run().New->append(n);
         run().current_new_pattern = n;
         find_hit_sequences(ctx());
       }},
      {"MCOLS is too small.",
       [&](MatchingTest& t) {
         t.add_new({"z"});
         run().Old->append(long_pattern(200));
         find_hit_sequences(ctx());
       }},
      {"MCOLS is too small.",
       [&](MatchingTest& t) {
         t.add_new({"z"});
         run().retained_alignments->append(long_pattern(200));
         find_hit_sequences(ctx());
       }},
      {"Overflow of dp_array[] in \t\t\t\tcompare_patterns_with_xml_brackets()",
       [&](MatchingTest& t) {
         std::unique_ptr<sequence> d(long_pattern(1000));
         sequence* o = t.add_old({"z"});
         compare_patterns_with_brackets(*d, *o);
       }},
      {"Overflow of tp_array[] in \t\t\t\tcompare_patterns_with_xml_brackets()",
       [&](MatchingTest& t) {
         std::unique_ptr<sequence> o(long_pattern(1000));
         sequence* d = t.add_old({"z"});
         compare_patterns_with_xml_brackets(*d, *o);
       }},
      {"Too few entries in half_list[]",
       [&](MatchingTest&) {
         hits().rows = 3;
         hits().half_list_capacity = 1;
         allocate_hit_tables();
         reset_hit_structure();
         std::unique_ptr<sequence> d(long_pattern(2));
         std::unique_ptr<sequence> o(long_pattern(2));
         compare_patterns_with_brackets(*d, *o);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    reset_all_state();
    SetUp();
    expect_fatal([&] { c.act(*this); }, c.message);
  }
  // 199 symbols are accepted.
  reset_all_state();
  SetUp();
  sequence* n = long_pattern(199);
  run().New->append(n);
  run().current_new_pattern = n;
  run().window_end = 1;
  add_old({"z"});
  EXPECT_TRUE(find_hit_sequences(ctx()));
}

}  // namespace
}  // namespace kv17::testing
