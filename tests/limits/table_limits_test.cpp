// The largest accepted size of tables that no input can fill: the new nodes
// of one hit, the symbols of a pair in bracket and XML-style matching, and
// the rows of an alignment whose gaps are checked. One more entry ends the
// run; that side is tested with each subsystem.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "align/bracket_matching.h"
#include "align/forming.h"
#include "align/hit_node.h"
#include "align/hit_structure.h"
#include "align/leaf_table.h"
#include "align/matching.h"
#include "align/xml_matching.h"
#include "ground/run_context.h"
#include "support/test_support.h"

namespace kv17::testing {
namespace {

class TableLimitsTest : public Kv17Test {
 protected:
  void SetUp() override {
    Kv17Test::SetUp();
    test_settings().FAIL_SCORE = -100;
    run().cycle_number = 1;
    hits().template_node = new hit_node();
    hits().root = new hit_node();
    run().new_hit_sequences = new group();
    run().hit_sequences = new group();
  }

  // Sizes the leaf table for rows slots and starts a cycle.
  static void start(int rows) {
    hits().rows = rows;
    hits().half_list_capacity = rows / 2;
    allocate_hit_tables();
    reset_hit_structure();
  }

  // A pattern of n symbols "z".
  static sequence* long_pattern(int n) {
    sequence* s = make_pattern({});
    for (int i = 0; i < n; ++i) s->append(new symbol("z", 1, -1));
    return s;
  }
};

TEST_F(TableLimitsTest, OneHitMayFollow19999Sequences) {
  std::unique_ptr<sequence> driving(make_pattern({"a", "b"}));
  std::unique_ptr<sequence> target(make_pattern({"a", "b"}));
  start(100000);
  set_current_driving(driving.get());
  set_current_target(target.get());
  const int followed = kHitNodeArraySize - 1;
  for (int i = 0; i < followed; ++i) {
    hit_node* n = new hit_node();
    n->driving_pattern = driving.get();
    n->target_pattern = target.get();
    n->d_pos = 0;
    n->t_pos = 0;
    hits().root->append(n);
  }
  set_current_hit_symbols(static_cast<symbol*>(driving->child_at(1)), 1,
                          static_cast<symbol*>(target->child_at(1)), 1);
  add_hit_to_hit_structure();
  EXPECT_EQ(hits().root->count_children(), followed);
  int extended = 0;
  for (hit_node* c = hits().root->first_child; c; c = c->next_sibling)
    extended += c->count_children();
  EXPECT_EQ(extended, followed);
  EXPECT_EQ(hits().hit_node_count, 0);  // every new node has joined the tree
}

TEST_F(TableLimitsTest, MatchingWithBracketsTakes999SymbolsOnEachSide) {
  // A pattern "<t> z ... z </t>" of n symbols.
  auto tagged = [](int n) {
    sequence* s = make_pattern({});
    s->append(new symbol("<t>", 1, -1));
    for (int i = 0; i < n - 2; ++i) s->append(new symbol("z", 1, -1));
    s->append(new symbol("</t>", 1, -1));
    el_pos* w = nullptr;
    while (element* e = s->next_from(w)) {
      symbol* sym = e->as_symbol();
      sym->type = sym->text[0] != '<' ? DATA_SYMBOL : sym->text[1] == '/' ? RXB : LXB;
    }
    return s;
  };
  struct Case {
    const char* name;
    bool xml;
    bool long_driving;
  };
  const Case cases[] = {
      {"brackets, driving", false, true},
      {"brackets, target", false, false},
      {"XML-style, driving", true, true},
      {"XML-style, target", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    start(2000);
    std::unique_ptr<sequence> longer(c.xml ? tagged(999) : long_pattern(999));
    std::unique_ptr<sequence> shorter(c.xml ? tagged(3) : long_pattern(1));
    sequence& d = c.long_driving ? *longer : *shorter;
    sequence& t = c.long_driving ? *shorter : *longer;
    set_current_driving(&d);
    set_current_target(&t);
    if (c.xml) {
      compare_patterns_with_xml_brackets(d, t);
    } else {
      compare_patterns_with_brackets(d, t);
    }
    EXPECT_EQ(report_text(), "");
    // Plain symbols: one hit between the single symbol and each of the 999.
    // Tags: the hit sequences begin with the pair of opening tags.
    EXPECT_EQ(hits().root->count_children(), c.xml ? 1 : 999);
    release_hit_root();
    hits().root = new hit_node();
  }
}

TEST_F(TableLimitsTest, GapsAreCheckedInAlignmentsOf99Rows) {
  sequence deep;
  deep.sequence_depth = 99;
  EXPECT_TRUE(al_gaps_OK(deep));
}

}  // namespace
}  // namespace kv17::testing
