// The hit structure: hit sequences and their scores, the tree against a
// plain one step by step, and its failures.
#include "align/hit_structure.h"
#include "align/leaf_table.h"
#include "align/purge.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include "align/bracket_matching.h"
#include "align/hit_node.h"
#include "align/hit_structure_fixture.h"
#include "align/matching.h"
#include "ground/run_context.h"
#include "reference/hit_structure_reference.h"
#include "support/test_support.h"

namespace kv17::testing {
namespace {

TEST_F(HitStructureTest, SequencesGrowBranchAndTakeOverSlots) {
  start(10);
  make_pair({"a", "b", "c", "d"}, {"a", "b", "c", "d"}, {1, 2, 4, 8});
  target->EC = 3;
  add(0, 0);
  add(1, 1);  // follows the first hit: takes over its slot
  EXPECT_EQ(hits().fe_sort, 1);
  add(1, 2);  // same d_pos as the last hit: branches below the first one
  EXPECT_EQ(hits().fe_sort, 2);
  add(2, 2);
  add(3, 3);  // follows both sequences: one new node at the end of each
  EXPECT_EQ(hits().fe_sort, 2);
  EXPECT_EQ(tree_text(),
            "HIT STRUCTURE (PATTERN 0, WINDOW 0, CYCLE 1)\n\n"
            "hit_root\n"
            "  #3: ID1, a, d_pos 0; ID2, a, t_pos 0 (NSC = 1.00 EC = 3.00, CD = -2.00)\n"
            "    #4: ID1, b, d_pos 1; ID2, b, t_pos 1 (NSC = 3.00 EC = 3.00, CD = 0.00)\n"
            "      #6: ID1, c, d_pos 2; ID2, c, t_pos 2 (NSC = 7.00 EC = 3.00, CD = 4.00)\n"
            "        #7: ID1, d, d_pos 3; ID2, d, t_pos 3 (NSC = 15.00 EC = 3.00, CD = 12.00)\n"
            "    #5: ID1, b, d_pos 1; ID2, c, t_pos 2 (NSC = 3.00 EC = 3.00, CD = 0.00)\n"
            "      #8: ID1, d, d_pos 3; ID2, d, t_pos 3 (NSC = 11.00 EC = 3.00, CD = 8.00)\n"
            "\n");
  sort_leaves(0, hits().fe_sort - 1);
  std::vector<int> ids;
  int counter = 0;
  leaf_entry e;
  while (next_leaf(counter, e)) {
    EXPECT_EQ(e.leaf->slot, e.slot);
    ids.push_back(e.leaf->identifier);
  }
  EXPECT_EQ(ids, (std::vector<int>{7, 8}));
  EXPECT_EQ(counter, 2);
}

TEST_F(HitStructureTest, NodeAtOrBelowFailScoreIsNeverExtended) {
  test_settings().FAIL_SCORE = 0;
  start(10);
  make_pair({"a", "b"}, {"a", "b"}, {1, 1});
  target->EC = 1;  // the first hit scores CD 0
  add(0, 0);
  add(1, 1);
  EXPECT_EQ(hits().root->count_children(), 2);
  EXPECT_EQ(hits().fe_sort, 2);
}

TEST_F(HitStructureTest, ScoresOfLaterCycles) {
  start(4);
  make_pair({"a", "b"}, {"a", "b"}, {1, 2}, {5, 7});
  driving->NSC = 10;
  driving->EC = 4;
  target->NSC = 1;
  target->EC = 2;
  hit_node parent;
  parent.NSC = 30;
  parent.EC = 9;
  struct Case {
    int cycle;
    bool from_root;
    int d_status, t_status;
    double nsc, ec;
  } cases[] = {
      {1, true, ID, ID, 1 + 2, 2},  // cycle 1: target scores plus the driving symbol's cost
      {1, false, ID, ID, 30 + 2, 9},      {2, true, CONTENTS, CONTENTS, 11, 6},
      {2, true, ID, CONTENTS, 11, 6 - 7}, {2, false, CONTENTS, ID, 30, 9 - 7},
      {3, false, CONTENTS, BM, 30, 9},
  };
  for (const Case& c : cases) {
    run().cycle_number = c.cycle;
    set_hit(1, 1);
    hits().driving_symbol->status = c.d_status;
    hits().target_symbol->status = c.t_status;
    std::pair<double, double> s = hit_node_scores(c.from_root ? hits().root : &parent);
    EXPECT_EQ(s.first, c.nsc) << c.cycle << " " << c.from_root;
    EXPECT_EQ(s.second, c.ec) << c.cycle << " " << c.from_root;
  }
}

// A child of the root in a later cycle starts from (driving EC + target EC)
// minus the ID symbol's cost, summed in that order: with 0.1, 0.2 and 0.3
// either other grouping gives another last bit. The same whether the hit is
// placed alone, comes in a bracket chain or is scored on its own.
TEST_F(HitStructureTest, RootChildEcIsTheSumOfBothPatternsMinusTheCost) {
  const double driving_ec = 0.1, target_ec = 0.2, cost = 0.3;
  const double expected = (driving_ec + target_ec) - cost;
  ASSERT_NE(expected, driving_ec + (target_ec - cost));
  ASSERT_NE(expected, (driving_ec - cost) + target_ec);
  start(8);
  make_pair({"a"}, {"a"}, {1}, {cost});
  driving->EC = driving_ec;
  target->EC = target_ec;
  run().cycle_number = 2;
  set_hit(0, 0);
  hits().target_symbol->status = ID;
  struct Case {
    const char* how;
    std::function<double()> ec;
  } cases[] = {
      {"scored", [] { return hit_node_scores(hits().root).second; }},
      {"placed",
       [] {
         add_hit_to_hit_structure();
         return hits().root->first_child->EC;
       }},
      {"chained",
       [this] {
         add_chain({{0, 0}});
         return hits().root->first_child->EC;
       }},
  };
  for (const Case& c : cases) {
    reset_hit_structure();
    set_current_driving(driving.get());
    set_current_target(target.get());
    set_hit(0, 0);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(c.ec()), std::bit_cast<std::uint64_t>(expected))
        << c.how;
  }
}

}  // namespace

// The program's structure against the plain one of reference/, on random
// hits of four pairs given to both, the trees (with exact scores), slots and
// leaf order compared after every step and once more after the leaves are
// sorted. Pairs come in turn, one coming back after another.
void HitStructureTest::agree_with_reference(const agreement& a) {
  std::mt19937 gen(a.seed);
  // Scores whose sums round differently when grouped otherwise, both zeros.
  const double fractions[] = {0.1, 0.2, 0.3, 0.7, 1.5, 2.25, 0.0, -0.0};
  auto score = [&](int whole) {
    return a.fractional ? fractions[gen() % 8] : static_cast<double>(gen() % whole);
  };
  for (int trial = 0; trial < 60; ++trial) {
    reset_all_state();
    SetUp();
    const int fail = a.cycle == 1 ? -3 : -static_cast<int>(gen() % 3);
    test_settings().FAIL_SCORE = fail;
    run().cycle_number = a.cycle;
    int rows = 4 + static_cast<int>(gen() % 40);
    start(rows);
    const int n_d = 12, n_t = 6, n_pairs = 4;
    // One driver in the first cycle; two alignments drive later.
    std::vector<std::unique_ptr<sequence>> drivers;
    for (int k = 0; k < (a.cycle == 1 ? 1 : 2); ++k) {
      drivers.emplace_back(make_pattern({}));
      for (int i = 0; i < n_d; ++i) {
        symbol* s = new symbol("x", 1, -1);
        s->bit_cost = score(6);
        s->status = a.cycle > 1 && gen() % 3 == 0 ? ID : CONTENTS;
        drivers[k]->append(s);
      }
      drivers[k]->NSC = score(3);
      drivers[k]->EC = score(9);
    }
    std::vector<std::unique_ptr<sequence>> targets;
    std::vector<pair_scores> scores;
    std::vector<std::pair<const sequence*, const sequence*>> pairs;
    for (int p = 0; p < n_pairs; ++p) {
      targets.emplace_back(make_pattern({}));
      for (int i = 0; i < n_t; ++i) {
        symbol* s = new symbol("x", 1, -1);
        s->bit_cost = score(6);
        s->status = a.cycle > 1 && gen() % 3 == 0 ? ID : CONTENTS;
        targets[p]->append(s);
      }
      targets[p]->NSC = score(3);
      targets[p]->EC = score(9);
      const sequence& d = *drivers[p % drivers.size()];
      scores.push_back({d.NSC, d.EC, targets[p]->NSC, targets[p]->EC});
      pairs.push_back({&d, targets[p].get()});
    }
    reference_structure ref(rows, fail, identifiers().hit_node, a.cycle, scores);
    auto symbol_at = [](sequence& s, int i) { return static_cast<symbol*>(s.child_at(i)); };
    auto hit_of = [&](int p, int i, int j) {
      symbol* ds = symbol_at(*drivers[p % drivers.size()], i);
      symbol* ts = symbol_at(*targets[p], j);
      return reference_hit{
          p, i, j, ds->bit_cost, ts->bit_cost, ds->status == ID || ts->status == ID};
    };
    // Runs step on the program's structure, which must end the run with
    // fatal when that is not empty; false once the run has ended or the
    // structures differ.
    auto agree = [&](const std::string& fatal, const std::function<void()>& step) {
      if (!fatal.empty()) {
        expect_fatal(step, fatal);
        return false;
      }
      step();
      std::string got = reference_structure::text_of_program(pairs);
      EXPECT_EQ(got, ref.text()) << "trial " << trial << " rows " << rows;
      return got == ref.text();
    };
    const int pair_order[] = {0, 1, 0, 2, 3, 1};
    bool going = true;
    for (int p : pair_order) {
      if (!going) break;
      sequence& d = *drivers[p % drivers.size()];
      set_current_driving(&d);
      set_current_target(targets[p].get());
      if (a.chains && p >= 2) {
        // Bracket matching of the pair: whole hit sequences of rising
        // positions, some repeating an earlier one or a prefix of it or
        // going on from it, the structure purged when three more slots
        // would reach the rows.
        std::vector<std::pair<int, int>> last;
        for (int c = 0; c < 8 && going; ++c) {
          std::vector<std::pair<int, int>> chain;
          const int shape = static_cast<int>(gen() % 6);
          if (shape == 0 && !last.empty()) {
            chain = last;
          } else if (shape == 1 && last.size() > 1) {
            chain.assign(last.begin(), last.begin() + 1 + gen() % (last.size() - 1));
          } else {
            if (shape == 2) chain = last;
            int i = chain.empty() ? -1 : chain.back().first;
            int j = chain.empty() ? -1 : chain.back().second;
            const int length = 1 + static_cast<int>(gen() % 4);
            for (int k = 0; k < length; ++k) {
              i += 1 + static_cast<int>(gen() % 3);
              j += 1 + static_cast<int>(gen() % 2);
              if (i >= n_d || j >= n_t) break;
              chain.push_back({i, j});
            }
            if (chain.empty()) continue;
          }
          last = chain;
          if (hits().fe_sort + 3 >= hits().rows)
            going = agree(ref.purge(), [] { purge_hit_structure(); });
          if (!going) break;
          std::vector<reference_hit> ref_chain;
          for (auto [i, j] : chain) ref_chain.push_back(hit_of(p, i, j));
          going = agree(ref.add_sequence(ref_chain), [&] {
            hit_record* head = nullptr;
            hit_record* tail = nullptr;
            for (auto [i, j] : chain) {
              hit_record* r = new hit_record();
              r->driving_symbol = symbol_at(d, i);
              r->target_symbol = symbol_at(*targets[p], j);
              r->d_pos = i;
              r->t_pos = j;
              (tail ? tail->next : head) = r;
              tail = r;
            }
            std::unique_ptr<hit_record, void (*)(hit_record*)> owned(head, delete_hit_chain);
            add_sequence_to_hit_structure(head);
          });
        }
        continue;
      }
      std::vector<std::pair<int, int>> chosen;
      for (int i = 0; i < n_d; ++i)
        for (int j = 0; j < n_t; ++j)
          if (gen() % 3 == 0) chosen.push_back({i, j});
      if (a.shuffled) std::shuffle(chosen.begin(), chosen.end(), gen);
      for (size_t k = 0; k < chosen.size() && going; ++k) {
        auto [i, j] = chosen[k];
        going = agree(ref.add(hit_of(p, i, j)), [&] {
          set_current_hit_symbols(symbol_at(d, i), i, symbol_at(*targets[p], j), j);
          add_hit_to_hit_structure();
        });
      }
    }
    if (going && hits().fe_sort > 0) {
      ref.sort_leaves();
      sort_leaves(0, hits().fe_sort - 1);
      EXPECT_EQ(reference_structure::text_of_program(pairs), ref.text()) << "trial " << trial;
    }
    if (::testing::Test::HasFailure()) return;
  }
}

namespace {

// Hits in matching order, and the same hits of each pair shuffled (so that
// children are appended out of d_pos order, also by hits that are undone and
// placed again after a purge); in the first cycle and in a later one, with
// scores of whole bits and of fractions whose sums round; with bracket
// matching's whole hit sequences beside the hits of other pairs (a leaf in
// two slots, a node with children in a slot, purges among them).
TEST_F(HitStructureTest, AgreesWithAPlainStepByStepStructure) {
  const agreement cases[] = {
      {2024, 1, false, false, false}, {2025, 1, true, false, false}, {31, 1, false, true, true},
      {32, 2, false, false, true},    {33, 2, true, true, true},     {34, 2, false, true, false},
  };
  for (const agreement& a : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "seed " << a.seed << " cycle " << a.cycle << (a.shuffled ? " shuffled" : "")
                 << (a.chains ? " chains" : "") << (a.fractional ? " fractions" : ""));
    agree_with_reference(a);
  }
}


TEST_F(HitStructureTest, FatalErrors) {
  struct Case {
    const char* message;
    std::function<void(HitStructureTest&)> act;
  } cases[] = {
      {"Too few entries in half_list[]",
       [](HitStructureTest& t) {
         t.start(0);
         t.add(0, 0);
       }},
      {"Too few entries in half_list[]",
       [](HitStructureTest& t) {
         t.start(1);
         t.add(0, 0);
       }},
      {"Too little space in leaf_array[]",
       [](HitStructureTest& t) {
         t.start(4);
         t.add(0, 2);
         t.add(1, 1);
         t.add(2, 0);
         t.add(3, 3);  // follows all three leaves, even after the purge
       }},
      {"hit_node_array[] is too small.",
       [](HitStructureTest& t) {
         t.start(100000);
         for (int i = 0; i < kHitNodeArraySize; ++i) {
           hit_node* n = new hit_node();
           n->driving_pattern = t.driving.get();
           n->target_pattern = t.target.get();
           n->d_pos = 0;
           n->t_pos = 0;
           hits().root->append(n);
         }
         t.add(1, 1);
       }},
      {"Anomalous value for half_fe_sort in find_mid",
       [](HitStructureTest& t) {
         t.start(6);
         t.add(0, 2);
         t.add(1, 1);
         hits().half_list_capacity = 0;
         purge_hit_structure();
       }},
      {"NIL value for h_node1 \t\t\tin find_worst_leaf_nodes",
       [](HitStructureTest& t) {
         t.start(6);
         t.add(0, 2);
         t.add(1, 1);
         hits().leaf_array[1] = nullptr;
         purge_hit_structure();
       }},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].message);
    reset_all_state();
    SetUp();
    make_pair({"a", "b", "c", "d"}, {"a", "b", "c", "d"}, {1, 1, 1, 1});
    expect_fatal([&] { cases[i].act(*this); }, cases[i].message);
  }
  reset_all_state();
  SetUp();
  make_pair({"a", "b"}, {"a", "b"}, {1, 1});
  expect_fatal(
      [&] {
        start(2);
        add(0, 1);
        hit_record r;
        r.driving_symbol = static_cast<symbol*>(driving->child_at(1));
        r.target_symbol = static_cast<symbol*>(target->child_at(0));
        r.d_pos = 1;
        r.t_pos = 0;
        hits().fe_sort = 2;
        add_sequence_to_hit_structure(&r);
      },
      "No leaf_array[] entries left in \t\t\tadd_sequence_to_hit_structure()");
}

}  // namespace
}  // namespace kv17::testing
