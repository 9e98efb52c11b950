#include "search/selection.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "align/hit_node.h"
#include "align/leaf_table.h"
#include "ground/run_context.h"
#include "reference/leaf_sort_reference.h"
#include "search/cycle.h"
#include "search/search_fixture.h"

namespace kv17::testing {
namespace {

class SelectionTest : public SearchTest {};

// Input and outcome of one make_selection() call. Mark 1 means kept and driving, 0 kept only. The
// marks are read by the index of their alignment, so both lists need the same length.
struct selection_case {
  const char* name;
  int keep_rows;
  int driving_keep_rows;
  struct al {
    double cd;
    std::vector<std::string> columns;
  };
  std::vector<al> alignments;  // in the order the cycle formed them
  std::vector<int> marks;      // per alignment: its mark, or -2 when purged
};

TEST_F(SelectionTest, MarksAndPurgesPerNewSymbol) {
  const std::vector<selection_case> cases = {
      {"third is purged",
       2,
       1,
       {{10, {"0x", "1x"}}, {8, {"0x", "1x"}}, {6, {"0x", "1x"}}},
       {1, 0, -2}},
      {"third is first for symbol 2",
       2,
       1,
       {{10, {"0x", "1x"}}, {8, {"0x", "1x"}}, {6, {"0x", "1x", "2x"}}},
       {1, 0, 1}},
      {"no driving rows", 2, 0, {{10, {"0x", "1x"}}, {8, {"0x", "1x"}}}, {0, 0}},
      {"CD order decides, not formation order",
       1,
       1,
       {{3, {"0x"}}, {9, {"0x"}}, {5, {"1x"}}},
       {-2, 1, 1}},
      {"equal CD: the earlier ranks first", 1, 1, {{5, {"0x"}}, {5, {"0x"}}}, {1, -2}},
      // An unmatched New symbol or a match between Old rows only selects nothing.
      {"only Old rows matched", 2, 1, {{10, {".xx", "0..", ".x."}}, {1, {"1xx"}}}, {-2, 1}},
      {"keep_rows 0 keeps nothing", 0, 0, {{10, {"0x"}}}, {-2}},
  };
  for (const selection_case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();  // a fresh run for every case
    sequence* np = add_new_pattern(4);
    test_settings().KEEP_ROWS = c.keep_rows;
    test_settings().DRIVING_KEEP_ROWS = c.driving_keep_rows;
    std::vector<sequence*> made;
    for (const auto& a : c.alignments) {
      made.push_back(alignment(*np, a.columns, a.cd));
      run().current_alignments_from_parsing->append(made.back());
    }
    // Survivors stay in CD order, greatest first.
    std::vector<size_t> by_cd(made.size());
    for (size_t i = 0; i < made.size(); ++i) by_cd[i] = i;
    std::stable_sort(by_cd.begin(), by_cd.end(),
                     [&](size_t x, size_t y) { return made[x]->CD > made[y]->CD; });
    std::vector<int> expected_ids, expected_marks;
    for (size_t i : by_cd) {
      if (c.marks[i] == -2) continue;
      expected_ids.push_back(made[i]->identifier);
      expected_marks.push_back(c.marks[i]);
    }

    make_selection(ctx());

    EXPECT_EQ(ids(*run().current_alignments_from_parsing), expected_ids);
    std::vector<int> marks;
    for (el_pos* p = run().current_alignments_from_parsing->children; p; p = p->next)
      marks.push_back(static_cast<sequence*>(p->child)->selection_mark);
    EXPECT_EQ(marks, expected_marks);
    EXPECT_EQ(run().retained_alignment_count, static_cast<int>(expected_ids.size()));
  }
}

TEST_F(SelectionTest, ReportUnderAuditTrail) {
  sequence* np = add_new_pattern(2);
  test_settings().AUDIT_TRAIL = true;
  test_settings().KEEP_ROWS = 6;
  test_settings().DRIVING_KEEP_ROWS = 1;
  std::vector<sequence*> made;
  for (int cd = 7; cd >= 1; --cd) {
    made.push_back(alignment(*np, {"0x"}, cd));
    run().current_alignments_from_parsing->append(made.back());
  }
  made.push_back(alignment(*np, {"1x"}, 0.5));
  run().current_alignments_from_parsing->append(made.back());
  run().cycle_number = 3;
  clear_report();

  std::vector<std::string> names;  // taken now: one of them is purged
  for (sequence* a : made) names.push_back("ID" + std::to_string(a->identifier));
  auto id = [&](int i) { return names[i]; };

  make_selection(ctx());

  const std::string label = "PATTERN 1, WINDOW 1, CYCLE 3";
  EXPECT_EQ(report_text(),
            "Start of make_selection()\n\n"
            "The number of alignments added to current_alignments_from_parsing = 0\n\n"
            "The total number of alignments in current_alignments_from_parsing = 8\n\n"
            "FOR " +
                label +
                ",\nTHE MAXIMUM NUMBER OF ENTRIES IN A COLUMN OF "
                "symbol_selection_array[][] IS 6\n\n"
                "STARTING purge_al_constrs " +
                label +
                "\n\n"
                "Alignment " +
                id(6) +
                " is purged\n\n"
                "Number of alignments purged = 1\n\nNumber of alignments retained = 7\n\n"
                "FINISHED purge_al_constrs (" +
                label +
                ")\n\n"
                "LIST OF 7 ALIGNMENTS AFTER " +
                label + "\n\n" + id(0) + ", " + id(1) + ", " + id(2) + ", " + id(3) + ", " + id(4) +
                ", \n" + id(5) + ", " + id(7) +
                "\n\n"
                "LIST OF 2 DRIVING ALIGNMENTS AFTER " +
                label + "\n\n" + id(0) + ", " + id(7) +
                "\n\n"
                "End of make_selection()\n\n");
}

TEST_F(SelectionTest, PurgeClearsReferencesToPurgedAlignments) {
  sequence* np = add_new_pattern(2);
  test_settings().KEEP_ROWS = 1;
  test_settings().DRIVING_KEEP_ROWS = 1;
  sequence* best = alignment(*np, {"0x"}, 9);
  sequence* purged = alignment(*np, {"0x"}, 4);
  sequence* other = alignment(*np, {"1x"}, 2);
  sequence* old_pattern = static_cast<sequence*>(run().Old->first());
  other->driving_source = purged;
  other->target_source = purged;
  best->driving_source = old_pattern;
  best->target_source = other;
  for (sequence* a : {purged, best, other}) run().current_alignments_from_parsing->append(a);

  make_selection(ctx());

  EXPECT_EQ(ids(*run().current_alignments_from_parsing),
            (std::vector<int>{best->identifier, other->identifier}));
  EXPECT_EQ(other->driving_source, nullptr);
  EXPECT_EQ(other->target_source, nullptr);
  EXPECT_EQ(best->driving_source, old_pattern);
  EXPECT_EQ(best->target_source, other);
}

TEST_F(SelectionTest, AnyNumberOfNewSymbolsIsToldApart) {
  // Symbols 40 and 240 of one long New pattern, and the first symbol of a
  // second New pattern: none may share an entry with another.
  sequence* np = add_new_pattern(250);
  sequence* second = add_new_pattern(3);
  test_settings().KEEP_ROWS = 1;
  test_settings().DRIVING_KEEP_ROWS = 1;
  auto matching = [&](sequence& pattern, int pos, double cd) {
    sequence* a = alignment(pattern, {"0x"}, cd);
    symbol* column = a->first()->as_symbol();
    column->rows[0].sym = pattern.child_at(pos)->as_symbol();
    run().current_alignments_from_parsing->append(a);
    return a;
  };
  sequence* a240 = matching(*np, 240, 9);
  sequence* a40 = matching(*np, 40, 8);
  sequence* dup240 = matching(*np, 240, 7);
  sequence* b0 = matching(*second, 0, 6);
  sequence* a0 = matching(*np, 0, 5);
  (void)dup240;

  make_selection(ctx());

  EXPECT_EQ(ids(*run().current_alignments_from_parsing),
            (std::vector<int>{a240->identifier, a40->identifier, b0->identifier, a0->identifier}));
}

TEST_F(SelectionTest, TableIsEmptyAgainForTheNextCycle) {
  sequence* np = add_new_pattern(2);
  test_settings().KEEP_ROWS = 1;
  test_settings().DRIVING_KEEP_ROWS = 1;
  run().current_alignments_from_parsing->append(alignment(*np, {"0x", "1x"}, 10));
  make_selection(ctx());
  hand_over_cycle_alignments(ctx());
  sequence* weaker = alignment(*np, {"0x"}, 1);
  run().current_alignments_from_parsing->append(weaker);
  make_selection(ctx());
  EXPECT_EQ(ids(*run().current_alignments_from_parsing), std::vector<int>{weaker->identifier});
  EXPECT_EQ(weaker->selection_mark, 1);
}

TEST_F(SelectionTest, CollectsTheAlignmentsOfTheLeafSlots) {
  sequence* np = add_new_pattern(2);
  test_settings().KEEP_ROWS = 2;
  test_settings().DRIVING_KEEP_ROWS = 1;
  sequence* in_slot_0 = alignment(*np, {"0x"}, 3);
  sequence* in_slot_2 = alignment(*np, {"1x"}, 3);
  hits().rows = 3;
  hits().leaf_array.assign(3, nullptr);
  hits().leaf_alignments = {in_slot_0, nullptr, in_slot_2};
  hits().leaf_order = {2, 1, 0};
  hits().fe_sort = 3;
  test_settings().AUDIT_TRAIL = true;

  make_selection(ctx());

  // Leaf order, kept by the stable sort on equal CDs.
  EXPECT_EQ(ids(*run().current_alignments_from_parsing),
            (std::vector<int>{in_slot_2->identifier, in_slot_0->identifier}));
  EXPECT_EQ(hits().leaf_alignments, (std::vector<sequence*>{nullptr, nullptr, nullptr}));
  EXPECT_NE(report_text().find("current_alignments_from_parsing = 2\n\n"), std::string::npos);
}

// The cycle sorts the leaf slots again before the selection only when
// slot_order_decides_selection says their order can matter. On random slots,
// leaves and alignment CDs, with and without equal CDs and with and without
// the trace, the cycle must keep the same alignments with the same marks
// from the unsorted slots as from the sorted ones whenever the sort is left
// out (in the same order and with the same report under the trace), and
// the sort must be left out under the trace exactly when no CDs are equal.
// The cycle's own sort, sort_slots_for_selection, must give the same marks
// as the whole sort always, and the same order and report wherever every
// equal CD counts (under the trace, or without the look at the cuts).
TEST_F(SelectionTest, SortingTheSlotsAgainIsLeftOutOnlyWhereItCannotMatter) {
  struct outcome {
    std::vector<int> order;                   // slots of the survivors, in list order
    std::vector<std::pair<int, int>> marks;  // (slot, mark) of the survivors, by slot
    std::string report;
    bool decides;
  };
  std::mt19937 gen(22);
  int skipped = 0, skipped_with_ties = 0, differed = 0, partly_sorted = 0;
  for (int round = 0; round < 600; ++round) {
    const int n = 1 + static_cast<int>(gen() % 24);
    const bool ties = round % 3 != 0;
    const bool audit = round % 4 == 3;
    const bool cuts = round % 5 != 4;
    std::vector<double> leaf_cd(n), al_cd(n);
    std::vector<bool> held(n);
    std::vector<int> order(n), first(n), second(n);
    for (int k = 0; k < n; ++k) {
      // Few values where ties are wanted; distinct ones (one not a number,
      // one a negative zero) otherwise.
      leaf_cd[k] = static_cast<double>(gen() % (ties ? 4 : 1000));
      al_cd[k] = ties ? static_cast<double>(gen() % (round % 2 ? 3 : 12)) : k * 1.5 - 9;
      if (!ties && k == 6) al_cd[k] = -0.0;
      if (!ties && k == 7) al_cd[k] = std::nan("");
      held[k] = gen() % 3 != 0;
      first[k] = static_cast<int>(gen() % 4);
      second[k] = static_cast<int>(gen() % 4);
    }
    std::iota(order.begin(), order.end(), 0);
    std::shuffle(order.begin(), order.end(), gen);
    const int keep = 1 + static_cast<int>(gen() % 3);
    const int driving = static_cast<int>(gen() % 3);

    enum how { kLeftOut, kWholeSort, kCycleSort };
    auto select = [&](how sort_again) {
      SetUp();
      sequence* np = add_new_pattern(4);
      test_settings().KEEP_ROWS = keep;
      test_settings().DRIVING_KEEP_ROWS = driving;
      test_settings().AUDIT_TRAIL = audit;
      std::vector<std::unique_ptr<hit_node>> leaves;
      hits().rows = n;
      hits().leaf_array.assign(n, nullptr);
      hits().leaf_alignments.assign(n, nullptr);
      hits().leaf_order.assign(order.begin(), order.end());
      hits().fe_sort = n;
      int base = -1;
      std::vector<int> slot_of;  // by identifier - base
      std::vector<sequence*> held_alignments;
      for (int k = 0; k < n; ++k) {
        leaves.push_back(std::make_unique<hit_node>());
        leaves.back()->CD = leaf_cd[k];
        hits().leaf_array[k] = leaves.back().get();
        if (!held[k]) continue;
        std::vector<std::string> columns = {std::to_string(first[k]) + "x"};
        if (second[k] != first[k]) columns.push_back(std::to_string(second[k]) + "x");
        sequence* a = alignment(*np, columns, al_cd[k]);
        if (base < 0) base = a->identifier;
        slot_of.resize(a->identifier - base + 1, -1);
        slot_of[a->identifier - base] = k;
        hits().leaf_alignments[k] = a;
        held_alignments.push_back(a);
      }
      std::shuffle(held_alignments.begin(), held_alignments.end(), gen);
      outcome o;
      o.decides = slot_order_decides_selection(held_alignments, cuts);
      if (sort_again == kWholeSort) sort_leaves(0, n - 1);
      if (sort_again == kCycleSort) {
        sort_slots_for_selection(held_alignments, cuts);
        std::vector<int> whole_order = order;
        std::vector<double> whole_key(n);
        for (int k = 0; k < n; ++k) whole_key[k] = leaf_cd[whole_order[k]];
        sort_by_partition(whole_order, whole_key, 0, n - 1);
        if (o.decides &&
            std::vector<int>(hits().leaf_order.begin(), hits().leaf_order.end()) != whole_order)
          ++partly_sorted;
      }
      make_selection(ctx());
      for (el_pos* p = run().current_alignments_from_parsing->children; p; p = p->next) {
        sequence* a = static_cast<sequence*>(p->child);
        o.order.push_back(slot_of[a->identifier - base]);
        o.marks.push_back({o.order.back(), a->selection_mark});
      }
      std::sort(o.marks.begin(), o.marks.end());
      o.report = report_text();
      hits().leaf_array.assign(n, nullptr);
      return o;
    };
    outcome sorted = select(kWholeSort);
    outcome unsorted = select(kLeftOut);
    outcome cycle_sorted = select(kCycleSort);

    std::vector<double> keys;
    for (int k = 0; k < n; ++k)
      if (held[k]) keys.push_back(std::isnan(al_cd[k]) ? -INFINITY : al_cd[k]);
    std::sort(keys.begin(), keys.end());
    const bool tied = std::adjacent_find(keys.begin(), keys.end()) != keys.end();
    SCOPED_TRACE("round " + std::to_string(round));
    ASSERT_EQ(unsorted.decides, sorted.decides);
    EXPECT_EQ(cycle_sorted.marks, sorted.marks);
    if (audit || !cuts) {
      EXPECT_EQ(cycle_sorted.order, sorted.order);
    }
    if (audit) {
      EXPECT_EQ(cycle_sorted.report, sorted.report);
    }
    if (audit || !cuts || !tied) {
      ASSERT_EQ(sorted.decides, tied);
    }
    if (!sorted.decides) {
      ++skipped;
      if (tied) ++skipped_with_ties;
      EXPECT_EQ(unsorted.marks, sorted.marks);
      if (!tied) {
        EXPECT_EQ(unsorted.order, sorted.order);
      }
      if (audit) {
        EXPECT_EQ(unsorted.report, sorted.report);
      }
    } else if (unsorted.marks != sorted.marks) {
      ++differed;
    }
  }
  // Every kind of round occurs, and where the sort is made its order does
  // change the marks at times.
  EXPECT_GT(skipped, 150);
  EXPECT_GT(skipped_with_ties, 50);
  EXPECT_GT(differed, 20);
  // The cycle's sort leaves some slots unsorted at times.
  EXPECT_GT(partly_sorted, 100) << partly_sorted;
}

TEST_F(SelectionTest, SortsAreStable) {
  sequence* np = add_new_pattern(1);
  const double nan = std::nan("");
  const std::vector<double> cds = {2, 5, nan, 5, -INFINITY, INFINITY, 2};
  std::vector<sequence*> made;
  group& g = *run().current_alignments_from_parsing;
  for (double cd : cds) {
    made.push_back(alignment(*np, {"0x"}, cd));
  }
  // Appended out of identifier order.
  for (int i : {3, 0, 6, 1, 5, 2, 4}) g.append(made[i]);
  sort_by_cd(g);
  // A CD that is not a number ranks with minus infinity.
  std::vector<int> expected;
  for (int i : {5, 3, 1, 0, 6, 2, 4}) expected.push_back(made[i]->identifier);
  EXPECT_EQ(ids(g), expected);
  EXPECT_EQ(g.cursor, nullptr);
  EXPECT_EQ(g.get_int_pos_by_child(made[4]), 6);
  EXPECT_EQ(g.last(), made[4]);

  sort_by_id(g);
  expected.clear();
  for (sequence* a : made) expected.push_back(a->identifier);
  EXPECT_EQ(ids(g), expected);
  EXPECT_EQ(g.last(), made.back());
}

// Counts runs of columns from the same New pattern, not distinct patterns: p1, p2, p1 gives 3. A
// column with row 0 empty is passed over without ending a run, so p1, empty, p1 gives 1.
TEST_F(SelectionTest, CountNewPatterns) {
  sequence* p1 = add_new_pattern(3);
  sequence* p2 = add_new_pattern(2);
  struct {
    std::vector<std::pair<sequence*, std::string>> columns;
    int expected;
  } const cases[] = {
      {{{p1, "0x"}, {p1, ".x"}, {p1, "2x"}}, 1},
      {{{p1, "0x"}, {p2, "0x"}, {p1, "1x"}}, 3},
      {{{p2, "0x"}, {p2, "1."}, {p1, "0x"}}, 2},
      {{{p1, ".x"}, {p1, ".x"}}, 0},
  };
  for (const auto& c : cases) {
    std::vector<std::string> layouts;
    for (const auto& col : c.columns) layouts.push_back(col.second);
    // Every column is first built on p1, so each digit must be a valid position there, even for
    // columns meant for p2.
    sequence* al = alignment(*p1, layouts, 0);
    int k = 0;
    for (el_pos* q = al->children; q; q = q->next, ++k) {
      row_entry& top = q->child->as_symbol()->rows[0];
      if (!top.sym) continue;
      // Only the pattern pointer changes; the symbol is still p1's. The expected counts therefore
      // rest on original_pattern alone.
      top.original_pattern = c.columns[k].first;
    }
    EXPECT_EQ(count_new_patterns(*al), c.expected);
    // This alignment was never put in a list of the run, so the test deletes it itself.
    delete al;
  }
}

}  // namespace
}  // namespace kv17::testing
