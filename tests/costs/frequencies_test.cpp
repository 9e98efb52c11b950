#include "costs/frequencies.h"

#include <cmath>
#include <utility>

#include "ground/report_format.h"
#include "ground/run_context.h"
#include "input/corpus_helpers.h"
#include "support/test_support.h"

namespace kv17::testing {
namespace {

class FrequenciesTest : public Kv17Test {
 protected:
  // The statuses of every Old pattern as "ID CONTENTS ..." joined by " | ".
  static std::string old_statuses() {
    std::string out;
    el_pos* walk = nullptr;
    while (element* e = run().Old->next_from(walk)) {
      if (!out.empty()) out += " |";
      el_pos* inner = nullptr;
      while (element* c = e->as_compound()->next_from(inner)) {
        int st = c->as_symbol()->status;
        out += st == ID ? " ID" : st == CONTENTS ? " C" : st == BM ? " BM" : " ?";
      }
    }
    return out;
  }

  static symbol* alphabet_entry(const std::string& text) {
    el_pos* walk = nullptr;
    while (element* e = costs().alphabet->next_from(walk))
      if (e->as_symbol()->text == text) return e->as_symbol();
    return nullptr;
  }
};

TEST_F(FrequenciesTest, CostsFollowFrequenciesAcrossPatterns) {
  test_settings().COST_FACTOR = 1.0;
  load_corpus("[ [ ] [ (a b)*3 (a c) ] ]");
  clear_report();
  prepare_costs();
  EXPECT_EQ(report_text(),
            "FREQUENCIES OF SYMBOL TYPES\nAND INFORMATION COSTS (IN BITS)\n\n"
            "a type = CDS, fr = 4, bit_cost = 1.00\n"
            "b type = CDS, fr = 3, bit_cost = 1.42\n"
            "c type = CDS, fr = 1, bit_cost = 3.00\n\n");
  EXPECT_EQ(costs().original_alphabet_size, 3);
  EXPECT_EQ(alphabet_entry("b")->bit_cost, std::log2(1 / (3 / 8.0)));
  // Every occurrence carries the frequency and cost of its type.
  sequence* first = static_cast<sequence*>(run().Old->child_at(0));
  symbol* b = first->child_at(1)->as_symbol();
  EXPECT_EQ(b->frequency, 3);
  EXPECT_EQ(b->bit_cost, alphabet_entry("b")->bit_cost);
  compute_coding_cost(*first);
  EXPECT_EQ(first->EC, 1.0 + std::log2(1 / (3 / 8.0)));
}

TEST_F(FrequenciesTest, AuditTrailAddsAlphabetSizeAndAverage) {
  test_settings().AUDIT_TRAIL = true;
  test_settings().COST_FACTOR = 0.0;
  // x and y are data symbols: COST_FACTOR 0 makes them free, D keeps its cost.
  load_corpus("[ [ (x y) ] [ (!D x y x) ] ]");
  clear_report();
  prepare_costs();
  EXPECT_EQ(report_text(),
            "Original alphabet size = 3\n\n"
            "FREQUENCIES OF SYMBOL TYPES\nAND INFORMATION COSTS (IN BITS)\n\n"
            "D type = CDS, fr = 1, bit_cost = 2.58\n"
            "x type = DS, fr = 3, bit_cost = 0.00\n"
            "y type = DS, fr = 2, bit_cost = 0.00\n\n"
            "Average of bit_costs for symbol types = 0.86\n\n");
}

TEST_F(FrequenciesTest, IdSymbolsMarkTheShortestUniquePrefix) {
  struct Case {
    const char* old_patterns;
    const char* statuses;
  };
  // In the first row "a" is shared, so the prefix must reach b or d before it is unique. Symbols
  // beyond the prefix can be ID too: "#c" and "#z" are, and a final ">" is when the pattern starts
  // with "<", but not when it starts with z.
  const Case cases[] = {
      {"(a b c) (a d e)", " ID ID C | ID ID C"},
      {"(a b #c)", " ID C ID"},
      {"(a b c)", " ID C C"},
      {"(< x y >)", " ID C C ID"},
      {"(z x y >)", " ID C C C"},
      {"(a) (b c d)", " ID | ID C C"},
      {"(a b x) (a c) (a b y #z)", " ID ID ID | ID ID | ID ID ID ID"},
      {"(b x) (a y) (b z)", " ID ID | ID C | ID ID"},
      // With a mark anywhere the statuses written stand.
      {"(!a b) (c d)", " ID C | C C"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.old_patterns);
    reset_all_state();
    load_corpus(std::string("[ [ ] [ ") + c.old_patterns + " ] ]");
    prepare_costs();
    EXPECT_EQ(old_statuses(), c.statuses);
  }
}

TEST_F(FrequenciesTest, PatternsWithoutAUniquePrefixEndTheRun) {
  struct Case {
    const char* old_patterns;
    const char* names;  // the FIRST and SECOND PATTERN lines
    const char* new_patterns = "";
  };
  const Case cases[] = {
      {"(a b) (a b c)", "FIRST PATTERN: ID1\nSECOND PATTERN: ID2\n\n"},
      // A pattern followed later by its own prefix.
      {"(a b c) (a b)", "FIRST PATTERN: ID2\nSECOND PATTERN: ID3\n\n", "(a b)"},
      {"(x) (a b) (a b)", "FIRST PATTERN: ID2\nSECOND PATTERN: ID3\n\n"},
      // An empty pattern shares every prefix; one without symbols has no rival to name.
      {"(a) () (b)", "FIRST PATTERN: ID1\nSECOND PATTERN: ID2\n\n"},
      {"() (a)", "FIRST PATTERN: ID1\nSECOND PATTERN: \n\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.old_patterns);
    reset_all_state();
    report().capture = &captured_;
    clear_report();
    test_settings().AUDIT_TRAIL = true;
    load_corpus(std::string("[ [ ") + c.new_patterns + " ] [ " + c.old_patterns + " ] ]");
    clear_report();
    expect_fatal([] { prepare_costs(); }, "Non-unique pattern found in old_patterns");
    EXPECT_EQ(report_text(), std::string(c.names) + "Non-unique pattern found in old_patterns\n\n");
  }
}

TEST_F(FrequenciesTest, MarkedCorporaGetBracketMarkers) {
  test_settings().RECOGNISE_BRACKETS = true;
  // Brackets at the outermost level become BM and nested ones stay CONTENTS. Here the pair around
  // "b < c >" and the pair around d are marked, while the pair around c is not; the XML corpus
  // below treats <s> and <np> likewise.
  load_corpus("[ [ ] [ (!a < b < c > > < d > x) ] ]");
  prepare_costs();
  EXPECT_EQ(old_statuses(), " ID BM C C C C BM BM C BM C");

  reset_all_state();
  test_settings().RECOGNISE_XML_BRACKETS = true;
  load_corpus("[ [ ] [ (!a <s> <np> b </np> </s> x) ] ]");
  prepare_costs();
  EXPECT_EQ(old_statuses(), " ID BM C C C BM C");
}

TEST_F(FrequenciesTest, TypesComeFromOldPatternsAndBracketSettings) {
  struct Case {
    bool brackets;
    bool xml;
    const char* corpus;
    const char* types;  // type of each alphabet entry, in alphabet order
  };
  const Case cases[] = {
      // "a" is ID in one Old pattern and CONTENTS in another: code everywhere.
      {false, false, "[ [ (a q) ] [ (a b) (c a) ] ]", "a1 b2 c1 q2"},
      {false, false, "[ [ (%p) ] [ (!x %p #h y) ] ]", "#h1 %p1 x1 y2"},
      {true, false, "[ [ (< <a >) ] [ (!x < <a >) ] ]", "<3 <a2 >4 x1"},
      {false, true, "[ [ ] [ (!<a> </a> < x) ] ]", "<5 </a>6 <a>5 x2"},
      {false, false, "[ [ ] [ (!<a> </a> >) ] ]", "</a>2 <a>1 >2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.corpus);
    reset_all_state();
    test_settings().RECOGNISE_BRACKETS = c.brackets;
    test_settings().RECOGNISE_XML_BRACKETS = c.xml;
    load_corpus(c.corpus);
    prepare_costs();
    std::string types;
    el_pos* walk = nullptr;
    while (element* e = costs().alphabet->next_from(walk)) {
      symbol* s = e->as_symbol();
      types += (types.empty() ? "" : " ") + s->text + std::to_string(s->type);
    }
    EXPECT_EQ(types, c.types);
    // Every occurrence has the type of its entry.
    for (group* g : {run().New, run().Old}) {
      el_pos* pw = nullptr;
      while (element* p = g->next_from(pw)) {
        el_pos* sw = nullptr;
        while (element* e = p->as_compound()->next_from(sw))
          EXPECT_EQ(e->as_symbol()->type, alphabet_entry(e->as_symbol()->text)->type);
      }
    }
  }
}

// New and Old need not come in the corpus in the order they are counted in:
// every symbol still gets the frequency, cost and type of its own text.
TEST_F(FrequenciesTest, OccurrencesGetTheirOwnCostsWhateverTheCorpusOrder) {
  test_settings().COST_FACTOR = 1.0;
  load_corpus("[ [ (c a) ] [ (a b)*2 (b) ] ]");
  std::swap(run().New, run().Old);
  prepare_costs();
  EXPECT_EQ(alphabet_entry("a")->frequency, 3);
  EXPECT_EQ(alphabet_entry("b")->frequency, 3);
  EXPECT_EQ(alphabet_entry("c")->frequency, 1);
  for (group* g : {run().New, run().Old}) {
    el_pos* pw = nullptr;
    while (element* p = g->next_from(pw)) {
      el_pos* sw = nullptr;
      while (element* e = p->as_compound()->next_from(sw)) {
        symbol* entry = alphabet_entry(e->as_symbol()->text);
        EXPECT_EQ(e->frequency, entry->frequency);
        EXPECT_EQ(e->as_symbol()->bit_cost, entry->bit_cost);
        EXPECT_EQ(e->as_symbol()->type, entry->type);
      }
    }
  }
}

TEST_F(FrequenciesTest, OneSymbolTypeCostsNothing) {
  test_settings().COST_FACTOR = 1.0;
  // Three of three symbols are a, so its probability is 1 and its cost log2(1) = 0, even though
  // COST_FACTOR is 1.
  load_corpus("[ [ (a a) ] [ (a) ] ]");
  prepare_costs();
  EXPECT_EQ(alphabet_entry("a")->frequency, 3);
  EXPECT_EQ(alphabet_entry("a")->bit_cost, 0.0);
}

TEST_F(FrequenciesTest, FrequencyTotalsPastTheIntegerRangeEndTheRun) {
  // Each count fits in an int, but a occurs in both patterns and reaches 4000000000. The total for
  // b stays at 2000000000, so the message has to name a.
  load_corpus("[ [ ] [ (a)*2000000000 (b a)*2000000000 ] ]");
  expect_fatal([] { prepare_costs(); },
               "Frequency of symbol type a is more than 2147483647 in group::compile_frequencies");
}

TEST_F(FrequenciesTest, TooManySymbolTypesEndTheRun) {
  std::string text = "[ [ ] [ (";
  // The number makes each text different, so the single pattern brings in 1000 symbol types.
  for (int i = 0; i < 1000; ++i) text += "s" + std::to_string(i) + " ";
  text += ") ] ]";
  load_corpus(text);
  expect_fatal([] { prepare_costs(); }, "Array overflow in sort_by_name");
}

TEST_F(FrequenciesTest, ScalingFactorsShrinkWithTheNumberOfSymbols) {
  costs().original_alphabet_size = 2;
  test_settings().AUDIT_TRAIL = true;
  compute_scaling_factors();
  EXPECT_EQ(format_text("%g %g %g", costs().scaling_factors[0], costs().scaling_factors[1],
                        costs().scaling_factors[2]),
            "1 0.415037 0.192645");
  // The factor for n symbols is log2(1 / (1 - 2^-n)), about 2^-n / ln 2: the
  // last one above the threshold is entry 47 (n = 48), and every later one
  // is 0.
  int first_zero = 0;
  while (first_zero < 100 && costs().scaling_factors[first_zero] != 0.0) ++first_zero;
  EXPECT_EQ(first_zero, 48);
  EXPECT_EQ(format_text("%g", costs().scaling_factors[47]), "5.12548e-15");
  for (int n = first_zero; n < 100; ++n) EXPECT_EQ(costs().scaling_factors[n], 0.0) << n;
  const std::string& r = report_text();
  EXPECT_EQ(r.substr(0, 44), "SCALING FACTORS:\n\n0 1\n1 0.415037\n2 0.192645\n");
  EXPECT_EQ(r.substr(r.size() - 7), "\n99 0\n\n");

  // One symbol type: nothing to scale, 100 zeros.
  costs().original_alphabet_size = 1;
  compute_scaling_factors();
  for (double f : costs().scaling_factors) EXPECT_EQ(f, 0.0);
}

}  // namespace
}  // namespace kv17::testing
