#include "align/forming.h"

#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "align/hit_node.h"
#include "align/hit_structure.h"
#include "ground/run_context.h"
#include "reference/checks_reference.h"
#include "support/alignment_builder.h"
#include "support/test_support.h"

namespace kv17 {
namespace {

using testing::Kv17Test;

// One symbol of a test pattern: its text, status, type and bit cost.
struct pattern_symbol {
  // Borrowed text: the string has to outlive the call of pattern() that reads it.
  const char* text;
  int status = CONTENTS;
  int type = DATA_SYMBOL;
  double cost = 1.0;
};

// Builds hit sequences by hand under a fresh hit_root, registers their
// leaves in the slots of a small leaf table, and owns the patterns.
class FormingTest : public Kv17Test {
 protected:
  void SetUp() override {
    Kv17Test::SetUp();
    hits().root = new hit_node();
    run().current_alignments_from_parsing = new group();
    test_settings().FAIL_SCORE = -100;
  }

  // A table of four free slots (again after a fatal error released it).
  void ensure_leaf_table() {
    if (hits().leaf_array.size() == 4) return;
    hits().rows = 4;
    hits().leaf_array.assign(4, nullptr);
    hits().leaf_alignments.assign(4, nullptr);
    hits().leaf_order = {0, 1, 2, 3};
    hits().fe_sort = 0;
  }
  void TearDown() override {
    for (sequence*& a : hits().leaf_alignments) {
      delete a;
      a = nullptr;
    }
    hits().leaf_array.clear();
    hits().leaf_order.clear();
    hits().leaf_alignments.clear();
    hits().fe_sort = 0;
    Kv17Test::TearDown();
  }

  sequence* pattern(const std::vector<pattern_symbol>& symbols) {
    auto p = std::make_unique<sequence>();
    for (const pattern_symbol& s : symbols) {
      symbol* sym = new symbol(s.text, 1, -1);
      sym->status = s.status;
      sym->type = s.type;
      sym->bit_cost = s.cost;
      p->append(sym);
    }
    owned_.push_back(std::move(p));
    return owned_.back().get();
  }
  sequence* pattern(std::initializer_list<const char*> texts) {
    std::vector<pattern_symbol> symbols;
    for (const char* t : texts) symbols.push_back({t});
    return pattern(symbols);
  }
  sequence* new_pattern(std::initializer_list<const char*> texts) {
    run().current_new_pattern = pattern(texts);
    return run().current_new_pattern;
  }

  // A hit sequence of D and T through the given (d_pos, t_pos) pairs; its
  // leaf takes the slot.
  hit_node* chain(sequence* D, sequence* T, const std::vector<std::pair<int, int>>& pairs,
                  int slot = 0) {
    hit_node* parent = hits().root;
    for (auto [d, t] : pairs) {
      hit_node* h = new hit_node();
      h->driving_pattern = D;
      h->driving_symbol = D->child_at(d)->as_symbol();
      h->d_pos = d;
      h->target_pattern = T;
      h->target_symbol = T->child_at(t)->as_symbol();
      h->t_pos = t;
      h->parent = parent;
      parent->append(h);
      parent = h;
    }
    ensure_leaf_table();
    hits().leaf_array[slot] = parent;
    parent->slot = slot;
    // The slot joins the used ones at the front of leaf_order.
    for (int k = hits().fe_sort; k < hits().rows; ++k) {
      if (hits().leaf_order[k] == slot) {
        std::swap(hits().leaf_order[k], hits().leaf_order[hits().fe_sort]);
        ++hits().fe_sort;
        break;
      }
    }
    return parent;
  }

  // Forms the alignment of a first-cycle hit sequence and takes it out of
  // its slot (it is then owned by the test).
  sequence* form(sequence* New, sequence* T, const std::vector<std::pair<int, int>>& pairs) {
    chain(New, T, pairs, 3);
    sequence* a = unify_best(3);
    EXPECT_NE(a, nullptr);
    hits().leaf_alignments[3] = nullptr;
    owned_.emplace_back(a);
    return a;
  }

  // Patterns and detached alignments. They are destroyed with the fixture, after TearDown, so the
  // rows of slot alignments outlive those alignments.
  std::vector<std::unique_ptr<sequence>> owned_;
};

// An alignment built cell by cell (see build_alignment), kept by owner.
sequence* build_alignment(std::vector<std::unique_ptr<sequence>>& owner,
                          const std::vector<sequence*>& rows,
                          const std::vector<std::vector<int>>& cells) {
  owner.push_back(testing::build_alignment(rows, cells));
  return owner.back().get();
}

// The column texts from left to right with one space between them; an alignment without columns
// gives an empty string.
std::string texts(sequence& a) {
  std::string out;
  el_pos* walk = nullptr;
  for (element* e = a.next_from(walk); e; e = a.next_from(walk)) {
    if (!out.empty()) out += ' ';
    out += e->as_symbol()->text;
  }
  return out;
}

symbol* column(sequence& a, int n) {
  return a.child_at(n)->as_symbol();
}

void verbose_trace() {
  // Both switches are needed for the messages about refused alignments; with AUDIT_TRAIL off the
  // same refusals leave the report empty.
  test_settings().VERBOSE = true;
  test_settings().AUDIT_TRAIL = true;
}

TEST_F(FormingTest, FirstCycleAlignmentIsBuiltScoredAndStored) {
  sequence* New = pattern({{"a", CONTENTS, DATA_SYMBOL, 2}, {"b", CONTENTS, DATA_SYMBOL, 3}});
  run().current_new_pattern = New;
  sequence* Old = pattern({{"%1", ID, CODE_SYMBOL, 4},
                           {"a", ID, DATA_SYMBOL, 2},
                           {"b", CONTENTS, DATA_SYMBOL, 3},
                           {"#1", ID, CODE_SYMBOL, 5}});
  hit_node* leaf = chain(New, Old, {{0, 1}, {1, 2}});
  hit_node* first_hit = leaf->parent;

  sequence* a = unify_best(0);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(hits().leaf_alignments[0], a);
  EXPECT_EQ(texts(*a), "%1 a b #1");
  EXPECT_EQ(a->sequence_depth, 2);
  EXPECT_EQ(a->driving_source, New);
  EXPECT_EQ(a->target_source, Old);
  EXPECT_EQ(a->category, FULL_A);

  struct Expected {
    int hit_node_id;
    bool hit;
    int status;  // a matched column is CONTENTS even over an ID symbol
    double cost;
    int new_pos;
  };
  const Expected expected[] = {{-1, false, ID, 4, -1},
                               {first_hit->identifier, true, CONTENTS, 2, 0},
                               {leaf->identifier, true, CONTENTS, 3, 1},
                               {-1, false, ID, 5, -1}};
  for (int c = 0; c < 4; ++c) {
    symbol* col = column(*a, c);
    EXPECT_EQ(col->hit_node_id, expected[c].hit_node_id) << c;
    EXPECT_EQ(col->is_a_hit, expected[c].hit) << c;
    EXPECT_EQ(col->status, expected[c].status) << c;
    EXPECT_EQ(col->bit_cost, expected[c].cost) << c;
    EXPECT_EQ(col->row_pos(0), expected[c].new_pos) << c;
    EXPECT_EQ(col->row_pos(1), c) << c;
    EXPECT_EQ(col->rows[1].original_pattern, Old) << c;
  }
  EXPECT_EQ(column(*a, 1)->rows[0].same_column_below, 1);
  EXPECT_EQ(column(*a, 1)->rows[1].same_column_above, 0);
  EXPECT_EQ(forming().chain_length, 2);
  EXPECT_EQ(forming().hit_chain[0].node, first_hit);
  EXPECT_EQ(forming().hit_chain[1].column, column(*a, 2));

  // The scores go to the leaf as well.
  EXPECT_EQ(a->NSC, 5.0);
  EXPECT_EQ(a->EC, 9.0);
  EXPECT_EQ(a->CD, -4.0);
  EXPECT_EQ(leaf->NSC, 5.0);
  EXPECT_EQ(leaf->EC, 9.0);
  EXPECT_EQ(leaf->CR, 5.0 / 9.0);
  EXPECT_EQ(leaf->CD, -4.0);
  EXPECT_EQ(report_text(), "");
}

TEST_F(FormingTest, GapsBetweenNewSymbolsAndBetweenOldContents) {
  struct Case {
    const char* what;
    std::vector<const char*> new_texts;
    int old_status;
    std::vector<const char*> old_texts;
    std::vector<std::pair<int, int>> hits;
    int max_new_gap, max_old_gap;
    const char* formed;  // texts of the alignment, or nullptr when refused
  };
  const Case cases[] = {
      {"New b skipped", {"a", "b", "c"}, CONTENTS, {"a", "c"}, {{0, 0}, {2, 1}}, 0, 0, nullptr},
      {"New gap allowed", {"a", "b", "c"}, CONTENTS, {"a", "c"}, {{0, 0}, {2, 1}}, 1, 0, "a c"},
      {"Old x skipped", {"a", "b"}, CONTENTS, {"a", "x", "b"}, {{0, 0}, {1, 2}}, 0, 0, nullptr},
      {"Old gap allowed", {"a", "b"}, CONTENTS, {"a", "x", "b"}, {{0, 0}, {1, 2}}, 0, 1, "a x b"},
      {"ID symbols are not measured",
       {"a", "b"},
       ID,
       {"a", "x", "b"},
       {{0, 0}, {1, 2}},
       0,
       0,
       "a x b"},
      {"unmatched ends never count",
       {"a", "b"},
       CONTENTS,
       {"p", "q", "a", "b", "r", "s"},
       {{0, 2}, {1, 3}},
       0,
       0,
       "p q a b r s"},
  };
  verbose_trace();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clear_report();
    test_settings().MAX_NEW_GAP = c.max_new_gap;
    test_settings().MAX_OLD_GAP = c.max_old_gap;
    sequence* New = pattern({});
    for (const char* t : c.new_texts) New->append(new symbol(t, 1, -1));
    run().current_new_pattern = New;
    std::vector<pattern_symbol> old_symbols;
    for (const char* t : c.old_texts) old_symbols.push_back({t, c.old_status});
    sequence* Old = pattern(old_symbols);
    hit_node* leaf = chain(New, Old, c.hits);
    leaf->CD = 7.0;
    int id = identifiers().sequence;
    sequence* a = unify_best(0);
    EXPECT_EQ(identifiers().sequence, id + 1);  // a refused alignment takes its number too
    if (c.formed) {
      ASSERT_NE(a, nullptr);
      EXPECT_EQ(texts(*a), c.formed);
      delete a;
      hits().leaf_alignments[0] = nullptr;
    } else {
      EXPECT_EQ(a, nullptr);
      EXPECT_EQ(leaf->CD, 7.0);  // a refused sequence keeps its scores
      EXPECT_EQ(report_text(), "Gaps too large in alignment ID" + std::to_string(id) +
                                   ". Alignment is discarded.\n\n");
    }
  }
}

// New symbols out of order refuse a first-cycle alignment, even when a gap
// too large came before them; the refused alignment takes its identifier.
TEST_F(FormingTest, NewSymbolsOutOfOrderInAFirstCycle) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, int>> hits;
  };
  const Case cases[] = {
      {"b before a", {{1, 0}, {0, 2}}},
      {"after a gap", {{0, 0}, {3, 1}, {1, 2}}},
  };
  verbose_trace();
  test_settings().MAX_NEW_GAP = 0;
  test_settings().MAX_OLD_GAP = 0;
  sequence* New = new_pattern({"a", "b", "c", "d"});
  sequence* Old = pattern({"b", "d", "a"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clear_report();
    hit_node* leaf = chain(New, Old, c.hits);
    leaf->CD = 7.0;
    const int id = identifiers().sequence;
    EXPECT_EQ(unify_best(0), nullptr);
    EXPECT_EQ(identifiers().sequence, id + 1);
    EXPECT_EQ(leaf->CD, 7.0);
    EXPECT_EQ(report_text(), "Anomalous ordering of symbols from New in hit sequence #" +
                                 std::to_string(leaf->identifier) +
                                 ". No new alignment is formed.\n\n");
  }
}

// In later cycles the alignment keeps every column of the driving alignment
// and puts the unmatched target symbols before the next hit column.
TEST_F(FormingTest, LaterCycleWithATargetPattern) {
  sequence* New = new_pattern({"a"});
  sequence* P1 = pattern({{"%1", ID}, {"a"}, {"#1", ID}});
  sequence* D = form(New, P1, {{0, 1}});
  ASSERT_EQ(texts(*D), "%1 a #1");
  sequence* T = pattern({{"S", ID}, {"%1", ID}, {"q", ID}, {"a"}, {"#1", ID}, {"E", ID}});
  // S stands before the first hit, q between the first and second, and E after the last; each goes
  // into the result at just that place.
  hit_node* leaf = chain(D, T, {{0, 1}, {1, 3}, {2, 4}});

  sequence* a = unify_best(0);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(texts(*a), "S %1 q a #1 E");
  // The two rows of D, New and P1, come first, and T is added below them as row 2.
  EXPECT_EQ(a->sequence_depth, 3);
  const bool hit[] = {false, true, false, true, true, false};
  for (int c = 0; c < 6; ++c) {
    symbol* col = column(*a, c);
    EXPECT_EQ(col->is_a_hit, hit[c]) << c;
    // Rows name their pattern even in columns where they have no symbol, such as column 0, which
    // comes from T alone.
    EXPECT_EQ(col->rows[1].original_pattern, P1) << c;
    EXPECT_EQ(col->rows[2].original_pattern, T) << c;
    EXPECT_EQ(col->row_pos(2), c) << c;
  }
  // The hit column takes over what the driving alignment had in it: the New symbol in row 0 and
  // position 1 of P1 in row 1.
  EXPECT_EQ(column(*a, 3)->get_row_symbol(0), New->child_at(0));
  EXPECT_EQ(column(*a, 3)->row_pos(1), 1);
  EXPECT_EQ(column(*a, 4)->hit_node_id, leaf->identifier);
  EXPECT_EQ(column(*a, 0)->hit_node_id, -1);
}

// A target alignment shares row 0 with the driving one; its other rows go
// below the driving rows.
TEST_F(FormingTest, LaterCycleWithATargetAlignmentMergesRowZero) {
  sequence* New = new_pattern({"a", "b"});
  sequence* P1 = pattern({{"%1", ID, CODE_SYMBOL}, {"a"}, {"#1", ID, CODE_SYMBOL}});
  sequence* Q = pattern({{"#1", ID, CODE_SYMBOL}, {"b"}});
  sequence* D = form(New, P1, {{0, 1}});
  sequence* T = build_alignment(owned_, {New, Q}, {{-1, 0}, {1, 1}});
  chain(D, T, {{2, 0}});

  sequence* a = unify_best(0);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(texts(*a), "%1 a #1 b");
  EXPECT_EQ(a->sequence_depth, 3);
  symbol* b = column(*a, 3);
  EXPECT_EQ(b->get_row_symbol(0), New->child_at(1));
  EXPECT_EQ(b->get_row_symbol(1), nullptr);
  EXPECT_EQ(b->get_row_symbol(2), Q->child_at(1));
  EXPECT_EQ(column(*a, 2)->get_row_symbol(2), Q->child_at(0));
  EXPECT_EQ(column(*a, 0)->rows[2].original_pattern, Q);
  EXPECT_EQ(a->category, FULL_A);

  // The same with the New symbols out of order is refused.
  clear_report();
  verbose_trace();
  sequence* P2 = pattern({{"%2", ID}, {"b"}, {"#1", ID}});
  sequence* Q2 = pattern({{"#1", ID}, {"a"}});
  sequence* D2 = form(New, P2, {{1, 1}});
  sequence* T2 = build_alignment(owned_, {New, Q2}, {{-1, 0}, {0, 1}});
  hit_node* leaf = chain(D2, T2, {{2, 0}}, 1);
  const int id = identifiers().sequence;
  EXPECT_EQ(unify_best(1), nullptr);
  EXPECT_EQ(identifiers().sequence, id + 1);
  EXPECT_EQ(report_text(), "Anomalous ordering of symbols from New in hit sequence #" +
                               std::to_string(leaf->identifier) +
                               ". No new alignment is formed.\n\n");
}

TEST_F(FormingTest, MismatchingHitSequencesOfLaterCycles) {
  new_pattern({"n"});
  sequence* D = pattern({"a", "b", "c"});
  sequence* T = pattern({"a", "b", "c"});
  std::string head = "Mismatch (#%):\n     driving_pattern ID" + std::to_string(D->identifier);
  std::string target = "\n     target_pattern ID" + std::to_string(T->identifier);
  struct Case {
    std::vector<std::pair<int, int>> hits;
    std::string message;  // empty when the sequence is accepted
  };
  const Case cases[] = {
      {{{0, 0}, {1, 1}}, head + target + " after last hit.\n\n"},
      {{{0, 0}, {2, 2}},
       head + "\n     after driving_symbol a" + target + "\n     after target_symbol a\n\n"},
      {{{1, 1}, {2, 2}}, head + target + " before first hit.\n\n"},
      {{{0, 1}, {2, 2}}, ""},
      {{{1, 0}, {2, 1}}, ""},
  };
  verbose_trace();
  for (const Case& c : cases) {
    clear_report();
    hit_node* leaf = chain(D, T, c.hits);
    leaf->CD = 3.0;
    collect_hit_chain(leaf);
    std::string expected = c.message;
    if (!expected.empty())
      expected.replace(expected.find('%'), 1, std::to_string(leaf->identifier));
    EXPECT_EQ(hit_sequence_mismatch(leaf), !c.message.empty()) << expected;
    EXPECT_EQ(report_text(), expected);
    if (!c.message.empty()) {
      clear_report();
      EXPECT_EQ(unify_best(0), nullptr);
      EXPECT_EQ(leaf->CD, 3.0);
    }
  }
  // No test in the first cycle of a window.
  hit_node* leaf = chain(run().current_new_pattern, T, {{0, 1}});
  collect_hit_chain(leaf);
  EXPECT_FALSE(hit_sequence_mismatch(leaf));
}

TEST_F(FormingTest, FailingPartialAndRepeatedAlignmentsAreDiscarded) {
  sequence* New = new_pattern({"a", "b"});
  sequence* Old = pattern({{"%1", ID}, {"a"}, {"b"}, {"z"}});  // z: unmatched data
  verbose_trace();

  // Partial under either switch: deleted, the leaf keeps its scores.
  for (int which = 0; which < 2; ++which) {
    clear_report();
    test_settings().MATCH_ALL_DATA_SYMBOLS = which == 0;
    test_settings().MATCH_ALL_DATA_SYMBOLS_IN_HIERARCHICAL_ALIGNMENTS = which == 1;
    hit_node* leaf = chain(New, Old, {{0, 1}, {1, 2}});
    leaf->CD = 3.0;
    int id = identifiers().sequence;
    EXPECT_EQ(unify_best(0), nullptr);
    EXPECT_EQ(leaf->CD, 3.0);
    EXPECT_EQ(report_text(), "Alignment ID" + std::to_string(id) +
                                 " is only partially-matched and is deleted.\n\n");
  }
  test_settings().MATCH_ALL_DATA_SYMBOLS = false;
  test_settings().MATCH_ALL_DATA_SYMBOLS_IN_HIERARCHICAL_ALIGNMENTS = false;

  // A CD not above FAIL_SCORE: the scores are copied, then CD is marked.
  clear_report();
  test_settings().FAIL_SCORE = 1;  // CD is 2 - 1 = 1
  hit_node* leaf = chain(New, Old, {{0, 1}, {1, 2}});
  int id = identifiers().sequence;
  EXPECT_EQ(unify_best(0), nullptr);
  EXPECT_EQ(leaf->NSC, 2.0);
  EXPECT_EQ(leaf->EC, 1.0);
  EXPECT_EQ(leaf->CD, 1.0);
  EXPECT_EQ(report_text(), "Alignment ID" + std::to_string(id) + " for node #" +
                               std::to_string(leaf->identifier) +
                               " has a fail score and is deleted.\n\n");

  // A repetition of a selected alignment.
  test_settings().FAIL_SCORE = -5;
  sequence* first = unify_best(0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->category, PARTIAL);
  hits().leaf_alignments[0] = nullptr;
  run().current_alignments_from_parsing->append(first);
  clear_report();
  id = identifiers().sequence;
  EXPECT_EQ(unify_best(0), nullptr);
  EXPECT_EQ(leaf->CD, -5.0);
  EXPECT_EQ(report_text(), "Alignment ID" + std::to_string(id) + " for node #" +
                               std::to_string(leaf->identifier) + " matches sequence ID" +
                               std::to_string(first->identifier) + " and is discarded.\n\n");

  // Without the verbose audit trail the refusals are silent.
  test_settings().AUDIT_TRAIL = false;
  clear_report();
  leaf->CD = 0.0;
  EXPECT_EQ(unify_best(0), nullptr);
  EXPECT_EQ(report_text(), "");
}

// The order and gap checks, made on the hit chain before any column exists,
// against the checks written out on the columns the chain becomes
// (reference/checks_reference.h): random chains of the New pattern and of
// alignments of two and three rows (their New symbols in or out of order,
// some rows empty, Old symbols of status CONTENTS or ID) against a pattern,
// under gap limits of 0 to 2. An accepted alignment has those columns.
TEST_F(FormingTest, OrderAndGapChecksAgreeWithTheRule) {
  std::mt19937 gen(13);
  auto random_pattern = [&] {
    std::vector<pattern_symbol> symbols(3 + gen() % 6);
    for (pattern_symbol& s : symbols) s = {"x", gen() % 3 == 0 ? ID : CONTENTS};
    return pattern(symbols);
  };
  // Rising positions of 0 .. n - 1, at least one.
  auto rising = [&](int n, int most) {
    std::vector<int> out;
    for (int i = 0; i < n && static_cast<int>(out.size()) < most; ++i)
      if (gen() % 2) out.push_back(i);
    if (out.empty()) out.push_back(static_cast<int>(gen() % n));
    return out;
  };
  int accepted = 0, refused = 0;
  for (int trial = 0; trial < 3000; ++trial) {
    SCOPED_TRACE(trial);
    test_settings().MAX_NEW_GAP = static_cast<int>(gen() % 3);
    test_settings().MAX_OLD_GAP = static_cast<int>(gen() % 3);
    sequence* n = random_pattern();
    run().current_new_pattern = n;
    sequence* T = random_pattern();
    std::unique_ptr<sequence> alignment;
    sequence* D = n;
    if (trial % 3 != 0) {
      std::vector<sequence*> rows = {n, random_pattern()};
      if (trial % 3 == 2) rows.push_back(random_pattern());
      std::vector<std::vector<int>> cells(2 + gen() % 6);
      int next_new = 0;
      for (auto& column : cells) {
        // Row 0 mostly rising, now and then out of order or empty.
        int r0 = gen() % 4 == 0 ? -1 : next_new + static_cast<int>(gen() % 2);
        if (gen() % 8 == 0) r0 = static_cast<int>(gen() % n->count);
        if (r0 >= n->count) r0 = -1;
        if (r0 >= 0) next_new = r0 + 1;
        column.push_back(r0);
        for (size_t r = 1; r < rows.size(); ++r)
          column.push_back(gen() % 3 == 0 ? -1 : static_cast<int>(gen() % rows[r]->count));
        if (column[0] == -1 && column[1] == -1) column[1] = 0;  // no empty column
      }
      alignment = testing::build_alignment(rows, cells, testing::linking::as_formed);
      D = alignment.get();
    }
    std::vector<int> ds = rising(D->count, 5);
    std::vector<int> ts = rising(T->count, static_cast<int>(ds.size()));
    ds.resize(ts.size());
    std::vector<std::pair<int, int>> pairs;
    for (size_t k = 0; k < ds.size(); ++k) pairs.push_back({ds[k], ts[k]});
    const std::vector<testing::reference_column> columns =
        testing::columns_of_chain(*D, *T, pairs, n);
    const bool expected =
        testing::new_symbols_in_order(columns, n) &&
        testing::gaps_within_limits(columns, settings().MAX_NEW_GAP, settings().MAX_OLD_GAP);
    hit_node* leaf = chain(D, T, pairs);
    collect_hit_chain(leaf);
    std::unique_ptr<sequence> a(make_one_alignment(leaf));
    ASSERT_EQ(a != nullptr, expected);
    (expected ? accepted : refused) += 1;
    if (a) {
      ASSERT_EQ(a->count, static_cast<int>(columns.size()));
      for (int c = 0; c < a->count; ++c)
        for (size_t r = 0; r < columns[c].size(); ++r)
          ASSERT_EQ(a->child_at(c)->as_symbol()->get_row_symbol(static_cast<int>(r)),
                    columns[c][r].sym)
              << "column " << c << " row " << r;
    }
    release_hit_root();
    hits().root = new hit_node();
    hits().leaf_array[0] = nullptr;
  }
  // Both answers come often.
  EXPECT_GT(accepted, 300);
  EXPECT_GT(refused, 300);
}

TEST_F(FormingTest, RowAndChainLimits) {
  // A driving alignment of dd rows and a one-row target make dd + 1 rows.
  for (int dd : {48, 49}) {
    sequence* New = new_pattern({"a"});
    std::vector<sequence*> rows{New};
    for (int r = 1; r < dd; ++r) rows.push_back(pattern({"a"}));
    sequence* D = build_alignment(owned_, rows, {std::vector<int>(dd, 0)});
    sequence* T = pattern({"a"});
    chain(D, T, {{0, 0}});
    if (dd == 48) {
      sequence* a = unify_best(0);
      ASSERT_NE(a, nullptr);
      EXPECT_EQ(a->sequence_depth, 49);
      EXPECT_EQ(column(*a, 0)->get_row_symbol(48), T->child_at(0));
    } else {
      expect_fatal([] { unify_best(0); }, "Too many rows in alignment in unify_best");
    }
  }
}

TEST_F(FormingTest, HitChainLimit) {
  for (int n : {99, 100}) {
    if (!hits().root) hits().root = new hit_node();  // released by the fatal error
    std::vector<pattern_symbol> symbols;
    std::vector<std::string> names;
    for (int i = 0; i < n; ++i) names.push_back("s" + std::to_string(i));
    for (const std::string& s : names) symbols.push_back({s.c_str()});
    sequence* New = pattern(symbols);
    run().current_new_pattern = New;
    sequence* Old = pattern(symbols);
    std::vector<std::pair<int, int>> pairs;
    for (int i = 0; i < n; ++i) pairs.push_back({i, i});
    chain(New, Old, pairs);
    if (n == 99) {
      sequence* a = unify_best(0);
      ASSERT_NE(a, nullptr);
      EXPECT_EQ(a->count_children(), 99);
      EXPECT_EQ(forming().chain_length, 99);
      delete a;
      hits().leaf_alignments[0] = nullptr;
    } else {
      expect_fatal([] { unify_best(0); }, "Chain of hit_nodes is too long in unify_best");
    }
  }
}

TEST_F(FormingTest, FatalErrors) {
  sequence* New = new_pattern({"a"});
  sequence* Old = pattern({"a"});
  sequence* odd = pattern({{"a", CONTENTS, 9}});
  sequence* empty = pattern({});
  empty->sequence_depth = 0;
  symbol* a = New->child_at(0)->as_symbol();
  symbol* b = Old->child_at(0)->as_symbol();
  sequence deep;
  deep.sequence_depth = 100;

  struct Case {
    std::function<void()> f;
    const char* message;
  };
  const Case cases[] = {
      {[] { unify_best(1); }, "NIL value for leaf_node in unify_best"},
      {[&] {
         chain(New, Old, {{0, 0}});
         hits().leaf_array[0]->target_pattern = empty;
         unify_best(0);
       },
       "Anomalous values for driving_pattern_depth and \t\ttarget_pattern_depth in "
       "make_one_alignment()"},
      {[&] { make_column(2, New, nullptr, Old, nullptr, 1, -1, false, false); },
       "driving_symbol and target_symbol are both NIL in \t\tmake_column"},
      {[&] { make_column(2, odd, odd->child_at(0)->as_symbol(), Old, b, 1, -1, true, false); },
       "Invalid type for symbol::set_type"},
      {[&] { make_column(2, New, a, Old, b, 0, -1, true, false); },
       "Anomaly in make_column \t\t\t\t(target_pattern_depth == 1)"},
      {[&] { al_gaps_OK(deep); }, "Alignment too deep in al_gaps_OK()"},
  };
  for (const Case& c : cases) {
    if (!hits().root) hits().root = new hit_node();  // released by the last fatal error
    ensure_leaf_table();
    run().current_new_pattern = New;
    expect_fatal(c.f, c.message);
  }
}

}  // namespace
}  // namespace kv17
