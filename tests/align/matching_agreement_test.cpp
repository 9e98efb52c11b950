// Plain, bracket and XML-style matching against the rules written out in
// reference/matching_reference.h: on random patterns and alignments, the hit
// structure each pair leaves (the nodes, their exact scores, slots and
// purges included) is the one the reference hits give the plain structure
// of reference/hit_structure_reference.h.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "align/hit_node.h"
#include "align/hit_structure.h"
#include "align/leaf_table.h"
#include "align/matching.h"
#include "brackets/brackets.h"
#include "costs/frequencies.h"
#include "ground/run_context.h"
#include "align/matching_fixture.h"
#include "reference/hit_structure_reference.h"
#include "reference/matching_reference.h"
#include "support/alignment_builder.h"
#include "support/test_support.h"

namespace kv17::testing {
namespace {

class MatchingAgreementTest : public Kv17Test {
 public:
  void SetUp() override {
    Kv17Test::SetUp();
    make_matching_lists();
  }

  void size_structure(int rows) {
    hits().rows = rows;
    hits().half_list_capacity = rows / 2;
    allocate_hit_tables();
  }

  // A pattern of the given texts, each symbol with a random cost and, when
  // statuses, a random status.
  sequence* pattern(const std::vector<std::string>& texts, bool statuses) {
    sequence* s = new sequence();
    for (const std::string& t : texts) {
      symbol* sym = new symbol(t, 1, -1);
      sym->status = statuses ? kStatuses[gen_() % 3] : CONTENTS;
      sym->bit_cost = score();
      s->append(sym);
    }
    s->NSC = score();
    s->EC = score();
    return s;
  }
  std::vector<std::string> texts(const std::vector<std::string>& alphabet, int most) {
    std::vector<std::string> out(1 + gen_() % most);
    for (std::string& t : out) t = alphabet[gen_() % alphabet.size()];
    return out;
  }
  double score() { return kScores[gen_() % 6]; }

  static symbol* at(sequence& s, int i) { return s.child_at(i)->as_symbol(); }

  // Compares one pair: the program's matching of driving with target on a
  // fresh structure, against the reference hits (or hit sequences) given to
  // the reference structure. match(ref) feeds the reference and returns its
  // fatal message, "" when there is none; extra_ids hit nodes are made by
  // the program's matching before the structure's own. False when the run
  // has ended (as the reference said it must).
  template <class Feed>
  bool expect_same_structure(sequence& driving, sequence& target, int cycle, Feed feed,
                             int extra_ids = 0) {
    run().cycle_number = cycle;
    reset_hit_structure();
    set_current_driving(&driving);
    set_current_target(&target);
    reference_structure ref(hits().rows, settings().FAIL_SCORE, identifiers().hit_node + extra_ids,
                            cycle, {{driving.NSC, driving.EC, target.NSC, target.EC}});
    auto hit_of = [&](hit_positions h) {
      const symbol& ds = *at(driving, h.d);
      const symbol& ts = *at(target, h.t);
      return reference_hit{0,           h.d,         h.t,
                           ds.bit_cost, ts.bit_cost, ds.status == ID || ts.status == ID};
    };
    const std::string fatal = feed(ref, hit_of);
    if (!fatal.empty()) {
      expect_fatal([&] { compare_patterns(driving, target); }, fatal);
      return false;
    }
    compare_patterns(driving, target);
    EXPECT_EQ(reference_structure::text_of_program({{&driving, &target}}), ref.text())
        << "driving ID" << driving.identifier << " target ID" << target.identifier;
    return true;
  }

 protected:
  static constexpr int kStatuses[3] = {ID, CONTENTS, BM};
  static constexpr double kScores[6] = {0.1, 0.2, 0.3, 1.0, 2.25, 0.0};
  std::mt19937 gen_{7};
};

// The New pattern (within its window) and alignments of two and three rows
// drive; Old patterns and the alignments (each itself among them) are the
// targets. Some alignments hold one symbol in two columns; some rows are
// empty; texts repeat often. With and without the status constraint, with
// room for few leaves, so that purges come in, and with the target columns
// listed for none, for every alignment, for all but the last, or for the
// symbols of the first alone (so that the others drive unlisted).
TEST_F(MatchingAgreementTest, PlainMatchingGivesTheHitsOfTheRule) {
  const std::vector<std::string> alphabet = {"a", "b", "c", "ab"};
  for (int trial = 0; trial < 150; ++trial) {
    SCOPED_TRACE(trial);
    reset_all_state();
    SetUp();
    test_settings().FAIL_SCORE = -static_cast<int>(gen_() % 4) - 1;
    test_settings().ID_C_SYMBOL_CONSTRAINT = gen_() % 2;
    size_structure(trial % 3 == 0 ? 6 + static_cast<int>(gen_() % 20) : 2000);
    sequence* n = pattern(texts(alphabet, 9), true);
    run().New->append(n);
    run().current_new_pattern = n;
    run().window_start = static_cast<int>(gen_() % n->count);
    run().window_end = run().window_start + 1 + static_cast<int>(gen_() % n->count);
    std::vector<sequence*> old;
    for (int k = 0; k < 3; ++k) {
      old.push_back(pattern(texts(alphabet, 7), true));
      run().Old->append(old.back());
    }
    std::vector<sequence*> alignments;
    const int listing = trial % 4;
    for (int k = 0; k < 3; ++k) {
      if (listing == 2 && k == 2) list_target_columns(*run().retained_alignments);
      std::vector<sequence*> rows = {k == 0 ? n : old[k], old[(k + 1) % 3]};
      if (k == 2) rows.push_back(old[0]);
      std::vector<std::vector<int>> cells(2 + gen_() % 5);
      for (auto& column : cells)
        for (sequence* r : rows)
          column.push_back(gen_() % 3 == 0 ? -1 : static_cast<int>(gen_() % r->count));
      sequence* a = build_alignment(rows, cells).release();
      el_pos* w = nullptr;
      while (element* e = a->next_from(w)) {
        e->as_symbol()->status = kStatuses[gen_() % 3];
        e->as_symbol()->bit_cost = score();
      }
      a->NSC = score();
      a->EC = score();
      run().retained_alignments->append(a);
      alignments.push_back(a);
    }
    if (listing == 1) list_target_columns(*run().retained_alignments);
    if (listing == 3) {
      group first;
      first.append(alignments[0]);
      list_target_columns(first);
      first.clear();
    }
    std::vector<sequence*> targets = old;
    targets.insert(targets.end(), alignments.begin(), alignments.end());
    std::vector<std::pair<sequence*, driving_window>> drivers = {
        {n, {true, run().window_start, run().window_end}}};
    for (sequence* a : alignments) drivers.push_back({a, {}});
    bool going = true;
    for (auto [driving, window] : drivers) {
      for (sequence* target : targets) {
        going = expect_same_structure(
            *driving, *target, driving == n ? 1 : 2, [&](reference_structure& ref, auto hit_of) {
              for (hit_positions h : plain_matching_hits(*driving, *target, window,
                                                         settings().ID_C_SYMBOL_CONSTRAINT)) {
                std::string fatal = ref.add(hit_of(h));
                if (!fatal.empty()) return fatal;
              }
              return std::string();
            });
        if (HasFailure()) return;
        if (!going) break;
      }
      if (!going) break;
    }
  }
}

// Patterns that begin with an XML-style tag, with tags and symbols between
// them; the driving tags that find no target tag after the last one taken
// are passed over.
TEST_F(MatchingAgreementTest, XmlMatchingGivesTheHitsOfTheRule) {
  test_settings().RECOGNISE_XML_BRACKETS = true;
  const std::vector<std::string> alphabet = {"<a>", "</a>", "<b>", "</b>", "x", "y", "x"};
  for (int trial = 0; trial < 300; ++trial) {
    SCOPED_TRACE(trial);
    reset_all_state();
    SetUp();
    test_settings().RECOGNISE_XML_BRACKETS = true;
    test_settings().FAIL_SCORE = -100;
    size_structure(trial % 4 == 0 ? 4 + static_cast<int>(gen_() % 10) : 1000);
    std::vector<sequence*> pair;
    for (int k = 0; k < 2; ++k) {
      std::vector<std::string> t = texts(alphabet, 12);
      t.insert(t.begin(), gen_() % 2 ? "<a>" : "<b>");
      pair.push_back(pattern(t, false));
      run().Old->append(pair.back());
      el_pos* w = nullptr;
      while (element* e = pair.back()->next_from(w)) {
        symbol* s = e->as_symbol();
        s->type = s->text[0] != '<' ? DATA_SYMBOL : s->text[1] == '/' ? RXB : LXB;
      }
    }
    const std::vector<hit_positions> expected = xml_matching_hits(*pair[0], *pair[1]);
    expect_same_structure(
        *pair[0], *pair[1], 1 + trial % 2,
        [&](reference_structure& ref, auto hit_of) {
          for (hit_positions h : expected) {
            std::string fatal = ref.add(hit_of(h));
            if (!fatal.empty()) return fatal;
          }
          return std::string();
        },
        static_cast<int>(expected.size()));
    if (HasFailure()) return;
  }
}

// Patterns that begin with a left bracket, nested brackets (top-level ones
// BM, nested ones CONTENTS), now and then a bracket without its partner;
// with and without the identification-symbol constraint; the structure
// purged before a hit sequence when three more slots reach the rows.
TEST_F(MatchingAgreementTest, BracketMatchingGivesTheHitSequencesOfTheRule) {
  const std::vector<std::string> alphabet = {"x", "y", "<", ">", "x"};
  for (int trial = 0; trial < 400; ++trial) {
    SCOPED_TRACE(trial);
    reset_all_state();
    SetUp();
    test_settings().RECOGNISE_BRACKETS = true;
    test_settings().BRACKETS_ID_SYMBOL_CONSTRAINT = gen_() % 3 == 0;
    test_settings().FAIL_SCORE = -100;
    size_structure(trial % 3 == 0 ? 4 + static_cast<int>(gen_() % 12) : 1000);
    std::vector<sequence*> pair;
    for (int k = 0; k < 2; ++k) {
      // Brackets mostly balanced: each ">" closes an open "<", and what is
      // left open is mostly closed at the end.
      std::vector<std::string> t = {"<"};
      int open = 1;
      const int length = 1 + static_cast<int>(gen_() % 9);
      for (int i = 0; i < length; ++i) {
        std::string x = alphabet[gen_() % alphabet.size()];
        if (x == ">" && open == 0) x = "y";
        open += x == "<" ? 1 : x == ">" ? -1 : 0;
        t.push_back(x);
      }
      if (gen_() % 5 != 0)
        for (; open > 0; --open) t.push_back(">");
      pair.push_back(pattern(t, false));
      run().Old->append(pair.back());
      el_pos* w = nullptr;
      while (element* e = pair.back()->next_from(w)) {
        symbol* s = e->as_symbol();
        s->type = s->text == "<" ? LB : s->text == ">" ? RB : DATA_SYMBOL;
        if (s->type == DATA_SYMBOL && gen_() % 3 == 0) s->status = ID;
      }
      set_bracket_status(*pair.back());
      check_brackets(*pair.back());
    }
    const std::vector<bracket_sequence> expected =
        bracket_hit_sequences(*pair[0], *pair[1], settings().BRACKETS_ID_SYMBOL_CONSTRAINT);
    expect_same_structure(*pair[0], *pair[1], 1 + trial % 2,
                          [&](reference_structure& ref, auto hit_of) {
                            for (const bracket_sequence& s : expected) {
                              std::string fatal;
                              if (ref.fe_sort() + 3 >= hits().rows) fatal = ref.purge();
                              if (fatal.empty() && s.added) {
                                std::vector<reference_hit> chain;
                                for (hit_positions h : s.hits) chain.push_back(hit_of(h));
                                fatal = ref.add_sequence(chain);
                              }
                              if (!fatal.empty()) return fatal;
                            }
                            return std::string();
                          });
    if (HasFailure()) return;
  }
}

}  // namespace
}  // namespace kv17::testing
