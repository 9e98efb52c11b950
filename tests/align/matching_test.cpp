// Matching driving patterns against target patterns: which pairs of symbols
// become hits, in plain, bracket and XML-style matching.
#include "align/matching.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "align/align_state.h"
#include "align/hit_node.h"
#include "align/hit_structure.h"
#include "align/leaf_table.h"
#include "ground/run_context.h"
#include "model/text_ids.h"
#include "support/test_support.h"

namespace kv17::testing {
namespace {

class MatchingTest : public Kv17Test {
 public:
  void SetUp() override {
    Kv17Test::SetUp();
    test_settings().FAIL_SCORE = -100;
    run().cycle_number = 1;
    make_empty_corpus();
    hits().template_node = new hit_node();
    run().retained_alignments = new group();
    run().driving_alignments = new group();
    run().drivers_done_this_cycle = new group();
    run().hit_sequences = new group();
    run().new_hit_sequences = new group();
    hits().rows = 1000;
    hits().half_list_capacity = 500;
    allocate_hit_tables();
    reset_hit_structure();
  }

  // A pattern owned by the corpus: the current New pattern or an Old one.
  sequence* add_new(std::initializer_list<const char*> texts) {
    sequence* s = make_pattern(texts);
    run().New->append(s);
    run().current_new_pattern = s;
    run().window_start = 0;
    run().window_end = s->count;
    return s;
  }
  sequence* add_old(std::initializer_list<const char*> texts) {
    sequence* s = make_pattern(texts);
    run().Old->append(s);
    return s;
  }
  static symbol* at(sequence* s, int i) { return static_cast<symbol*>(s->child_at(i)); }

  // Every hit in the tree as "d:t", in the order of the tree.
  std::vector<std::string> hit_list() {
    std::vector<std::string> out;
    std::vector<hit_node*> stack{hits().root};
    while (!stack.empty()) {
      hit_node* n = stack.back();
      stack.pop_back();
      if (n != hits().root)
        out.push_back(std::to_string(n->d_pos) + ":" + std::to_string(n->t_pos));
      std::vector<hit_node*> children;
      for (hit_node* c = n->first_child; c; c = c->next_sibling) children.push_back(c);
      for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(*it);
    }
    return out;
  }

  // The hit sequence of each used leaf in slot order, as "d:t d:t ...".
  std::vector<std::string> leaf_paths() {
    std::vector<std::string> out;
    for (hit_node* leaf : hits().leaf_array) {
      if (!leaf) continue;
      std::string path;
      for (hit_node* n = leaf; n && n != hits().root; n = n->parent)
        path = std::to_string(n->d_pos) + ":" + std::to_string(n->t_pos) +
               (path.empty() ? "" : " ") + path;
      out.push_back(path);
    }
    return out;
  }

  // The chains of hit_sequences as "d:t d:t ...".
  std::vector<std::string> chains() {
    std::vector<std::string> out;
    el_pos* w = nullptr;
    while (element* e = run().hit_sequences->next_from(w)) {
      std::string path;
      for (hit_record* r = static_cast<hit_record*>(e); r; r = r->next)
        path +=
            (path.empty() ? "" : " ") + std::to_string(r->d_pos) + ":" + std::to_string(r->t_pos);
      out.push_back(path);
    }
    return out;
  }
};

using Hits = std::vector<std::string>;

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

TEST_F(MatchingTest, XmlMatchingPairsTagsThenTheSymbolsBetweenThem) {
  test_settings().RECOGNISE_XML_BRACKETS = true;
  struct Case {
    std::vector<const char*> driving, target;
    Hits sequence;
  } cases[] = {
      {{"<a>", "x", "</a>"}, {"<a>", "y", "x", "</a>"}, {"0:0 1:2 2:3"}},
      // A driving tag without a matching target tag is passed over.
      {{"<a>", "<b>", "x", "</a>"}, {"<a>", "x", "</a>"}, {"0:0 2:1 3:2"}},
      // Symbols after the last matched tag are not paired.
      {{"<a>", "x", "</a>", "x"}, {"<a>", "x", "</a>", "x"}, {"0:0 1:1 2:2"}},
      // A target symbol between two tags is taken once: the second x finds
      // nothing left after it.
      {{"<a>", "x", "x", "</a>"}, {"<a>", "x", "</a>"}, {"0:0 1:1 3:2"}},
      // Each driving tag takes the first matching target tag after the last one taken.
      {{"<a>", "<a>", "</a>"}, {"<a>", "</a>", "<a>"}, {"0:0 1:2"}},
  };
  for (const Case& c : cases) {
    reset_hit_structure();
    std::unique_ptr<sequence> dp(make_pattern({}));
    std::unique_ptr<sequence> tp(make_pattern({}));
    for (const char* t : c.driving) dp->append(new symbol(t, 1, -1));
    for (const char* t : c.target) tp->append(new symbol(t, 1, -1));
    for (sequence* s : {dp.get(), tp.get()}) {
      el_pos* w = nullptr;
      while (element* e = s->next_from(w)) {
        symbol* sym = e->as_symbol();
        sym->type = sym->text[0] != '<' ? DATA_SYMBOL : sym->text[1] == '/' ? RXB : LXB;
      }
    }
    set_current_driving(dp.get());
    set_current_target(tp.get());
    int sequences_before = identifiers().sequence;
    compare_patterns(*dp, *tp);
    EXPECT_EQ(identifiers().sequence, sequences_before + 1);  // the temporary sequence
    EXPECT_EQ(leaf_paths(), c.sequence) << c.driving.size();
  }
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
