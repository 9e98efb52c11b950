#include "output/corpus_details.h"

#include <vector>

#include "costs/frequencies.h"
#include "ground/report_format.h"
#include "ground/run_context.h"
#include "input/corpus_helpers.h"
#include "support/test_support.h"

namespace kv17::testing {
namespace {

class CorpusDetailsTest : public Kv17Test {
 protected:
  // Loads the corpus and does what the run driver does before the details.
  void prepare(const std::string& text) {
    load_corpus(text);
    prepare_costs();
    el_pos* walk = nullptr;
    while (element* e = run().Old->next_from(walk)) compute_coding_cost(*static_cast<sequence*>(e));
    run().new_symbols_in_corpus = run().New->symbol_count();
    run().old_symbols_in_corpus = run().Old->symbol_count();
    run().new_patterns_in_corpus = run().New->count_children();
    run().old_patterns_in_corpus = run().Old->count_children();
    clear_report();
  }
};

TEST_F(CorpusDetailsTest, NewAndOldPatternsAreListedWithTheirSymbols) {
  test_settings().COST_FACTOR = 1.0;
  prepare("[ [ (a b c d e) ] [ (!x a b)*2 (!y c d e) ] ]");
  write_corpus_details();
  // Frequencies count the repeat factor: x occurs 2 times, a and b 3 times (1 in New, 2 in Old),
  // 15 occurrences in total. The costs are log2(15 / frequency): 2.32 for 3, 2.91 for 2 and 3.91
  // for 1. A pattern's coding cost here is that of its ID symbol. The sizes ignore the repeat
  // factor: 3 + 4 = 7 symbols in Old.
  EXPECT_EQ(report_text(),
            "NEW PATTERNS WITH DETAILS:\n\n"
            "ID1 No coding cost (a b c d e)\n\n"
            "(a*3 b*3 c*2 d*2 e*2)\n\n"
            "a (0, 2.32, DATA_SYMBOL, CONTENTS, -1), b (1, 2.32, DATA_SYMBOL, CONTENTS, -1), \n"
            "c (2, 2.91, DATA_SYMBOL, CONTENTS, -1), d (3, 2.91, DATA_SYMBOL, CONTENTS, -1), \n"
            "e (4, 2.91, DATA_SYMBOL, CONTENTS, -1).\n\n"
            "Size of New (symbols): 5\n"
            "Size of New (patterns): 1\n\n"
            "OLD PATTERNS WITH DETAILS:\n\n"
            "ID2 Coding cost: 2.91, (x a b)\n\n"
            "(x*2 a*3 b*3)*2\n\n"
            "x (0, 2.91, CODE_SYMBOL, ID, -1), a (1, 2.32, DATA_SYMBOL, CONTENTS, -1), \n"
            "b (2, 2.32, DATA_SYMBOL, CONTENTS, -1).\n\n"
            "ID3 Coding cost: 3.91, (y c d e)\n\n"
            "(y c*2 d*2 e*2)\n\n"
            "y (0, 3.91, CODE_SYMBOL, ID, -1), c (1, 2.91, DATA_SYMBOL, CONTENTS, -1), \n"
            "d (2, 2.91, DATA_SYMBOL, CONTENTS, -1), e (3, 2.91, DATA_SYMBOL, CONTENTS, -1).\n\n"
            "Size of Old (symbols): 7\n"
            "Size of Old (patterns): 2\n\n");
}

TEST_F(CorpusDetailsTest, EmptyGroupsAreListedAsNone) {
  prepare("[ [ ] [ ] ]");
  write_corpus_details();
  EXPECT_EQ(report_text(),
            "NEW PATTERNS WITH DETAILS:\n\nNONE\n\n"
            "Size of New (symbols): 0\nSize of New (patterns): 0\n\n"
            "OLD PATTERNS WITH DETAILS:\n\nNONE\n\n"
            "Size of Old (symbols): 0\nSize of Old (patterns): 0\n\n");
}

TEST_F(CorpusDetailsTest, TypeNamesFollowTheBracketSettings) {
  struct Case {
    bool brackets;
    bool xml;
    std::vector<std::string> type_names;  // of the types -1, 1 .. 6
  };
  const std::string D = "DATA_SYMBOL";
  // With both settings on, the plain bracket names win and types 5 and 6 fall back to DATA_SYMBOL.
  const Case cases[] = {
      {false, false, {D, "CODE_SYMBOL", D, D, D, D, D}},
      {true, false, {D, "CODE_SYMBOL", D, "LB", "RB", D, D}},
      {true, true, {D, "CODE_SYMBOL", D, "LB", "RB", D, D}},
      {false, true, {D, "CODE_SYMBOL", D, D, D, "LXB", "RXB"}},
  };
  const int types[] = {-1, 1, 2, 3, 4, 5, 6};
  const int statuses[] = {-1, ID, CONTENTS, BM, -1, ID, CONTENTS};
  // A status of -1 is printed as BM, just like the status BM itself.
  const char* status_names[] = {"BM", "ID", "CONTENTS", "BM", "BM", "ID", "CONTENTS"};
  for (const Case& c : cases) {
    test_settings().RECOGNISE_BRACKETS = c.brackets;
    test_settings().RECOGNISE_XML_BRACKETS = c.xml;
    sequence pattern;
    std::string expected;
    for (int i = 0; i < 7; ++i) {
      symbol* s = new symbol("s", 1, -1);
      s->type = types[i];
      s->status = statuses[i];
      s->bracket_partner = i == 3 ? 4 : -1;
      pattern.append(s);
      // Entries stand two to a line, so the break comes before the third, fifth and seventh.
      if (i == 2 || i == 4 || i == 6) expected += "\n";
      expected += format_text("s (%d, 0.00, %s, %s, %d)%s", i, c.type_names[i].c_str(),
                              status_names[i], s->bracket_partner, i == 6 ? ".\n\n" : ", ");
    }
    clear_report();
    write_symbol_details(pattern);
    EXPECT_EQ(report_text(), expected);
  }
}

}  // namespace
}  // namespace kv17::testing
