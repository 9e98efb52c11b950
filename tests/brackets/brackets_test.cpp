#include "brackets/brackets.h"

#include <sstream>

#include "costs/frequencies.h"
#include "ground/run_context.h"
#include "input/corpus_helpers.h"
#include "support/test_support.h"

namespace kv17::testing {
namespace {

class BracketsTest : public Kv17Test {
 protected:
  void start_afresh() {
    reset_all_state();
    clear_report();
    report().capture = &captured_;
  }

  // A pattern from space-separated texts, typed as the program types them
  // under the current bracket settings.
  static sequence* typed_pattern(const std::string& texts) {
    sequence* s = new sequence();
    std::istringstream in(texts);
    std::string t;
    while (in >> t) {
      symbol* sym = new symbol(t, 1, -1);
      sym->status = CONTENTS;
      if (settings().RECOGNISE_BRACKETS && (t == "<" || t == ">")) {
        sym->type = t == "<" ? LB : RB;
      } else if (settings().RECOGNISE_XML_BRACKETS && t[0] == '<') {
        sym->type = t.rfind("</", 0) == 0 ? RXB : LXB;
      } else {
        sym->type = DATA_SYMBOL;
      }
      s->append(sym);
    }
    return s;
  }

  // Lists the partner position of each symbol in pattern order, with -1 for a symbol that has
  // none. The walk starts from a null position and ends when next_from returns null.
  static std::string partners(sequence& s) {
    std::string out;
    el_pos* walk = nullptr;
    while (element* e = s.next_from(walk))
      out += (out.empty() ? "" : " ") + std::to_string(e->as_symbol()->bracket_partner);
    return out;
  }
};

TEST_F(BracketsTest, BracketsArePairedWithTheirPartners) {
  test_settings().RECOGNISE_BRACKETS = true;
  struct Case {
    const char* texts;
    bool balanced;
    const char* partners;
  };
  // In the first row the brackets stand at 0, 2, 4 and 6: the inner pair 2 and 4 point at each
  // other, as do 0 and 6. Pairs closed before a failure is found keep their partners, so "< a > >"
  // still gives 2 and 0, and "< < > x" pairs 1 with 2 while the bracket at 0 stays at -1.
  const Case cases[] = {
      {"< a < b > c >", true, "6 -1 4 -1 2 -1 0"},
      {"< > < >", true, "1 0 3 2"},
      {"a b", true, "-1 -1"},
      {"a > c", false, "-1 -1 -1"},
      {"< a c", false, "-1 -1 -1"},
      {"< a > >", false, "2 -1 0 -1"},
      {"< < > x", false, "-1 2 1 -1"},
      {"< < < < < < < < < < > > > > > > > > > >", true,
       "19 18 17 16 15 14 13 12 11 10 9 8 7 6 5 4 3 2 1 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.texts);
    std::unique_ptr<sequence> s(typed_pattern(c.texts));
    EXPECT_EQ(check_brackets(*s), c.balanced);
    EXPECT_EQ(partners(*s), c.partners);
  }
}

TEST_F(BracketsTest, AnEleventhOpenBracketEndsTheRun) {
  test_settings().RECOGNISE_BRACKETS = true;
  sequence* s = typed_pattern("< < < < < < < < < < < > > > > > > > > > > >");
  run().kept_alive.push_back(s);  // released with the run
  expect_fatal([&] { check_brackets(*s); }, "Overflow of brackets_array[] in check_brackets().");
}

TEST_F(BracketsTest, UnbalancedCorpusPatternsEndTheRun) {
  for (bool audit : {false, true}) {
    SCOPED_TRACE(audit);
    start_afresh();
    test_settings().RECOGNISE_BRACKETS = true;
    test_settings().AUDIT_TRAIL = audit;
    load_corpus("[ [ (< a >) (a > c) ] [ (!x) ] ]");
    prepare_costs();
    check_group_brackets(*run().Old);
    clear_report();
    expect_fatal([] { check_group_brackets(*run().New); }, "Program terminated.");
    EXPECT_EQ(report_text(), std::string(audit ? "Invalid brackets in pattern ID2\n\n" : "") +
                                 "Program terminated.\n\n");
  }
}

TEST_F(BracketsTest, XmlTagsMustBeWellFormedAndNest) {
  test_settings().RECOGNISE_XML_BRACKETS = true;
  struct Case {
    const char* texts;
    bool passes;
    const char* written;
  };
  // A malformed tag or a mismatch does not stop the check: "<a/b> x </a/b>" reports both tags, and
  // the last row reports the mismatch and then the imbalance as well.
  const Case cases[] = {
      {"<s> <np> the </np> </s>", true, ""},
      {"a b c", true, ""},
      {"<s> x </t>", false, "</t> does not match <s>\n\n"},
      // A closing name that begins the opening name closes it; so does an empty one.
      {"<abc> x </ab>", true, ""},
      {"<a> <b> </> </a>", true, ""},
      {"<ab> x </abc>", false, "</abc> does not match <ab>\n\n"},
      {"<a/b> x </a/b>", false,
       "<a/b> is invalid XML-style bracket.\n\n</a/b> is invalid XML-style bracket.\n\n"},
      {"<a<>> </a", false,
       "<a<>> is invalid XML-style bracket.\n\n<a<>> is invalid XML-style bracket.\n\n"
       "</a is invalid XML-style bracket.\n\n"},
      {"< x </", false, "< is invalid XML-style bracket.\n\n</ is invalid XML-style bracket.\n\n"},
      {"<a> <b> </b>", false, "Unbalanced XML-style brackets in pattern ID1\n\n"},
      {"<a> </a> <b> </x> </a>", false,
       "</x> does not match <b>\n\nUnbalanced XML-style brackets in pattern ID1\n\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.texts);
    // The report is compared whole, so each case needs an empty one.
    start_afresh();
    test_settings().RECOGNISE_XML_BRACKETS = true;
    std::unique_ptr<sequence> s(typed_pattern(c.texts));
    EXPECT_EQ(check_xml_brackets(*s), c.passes);
    EXPECT_EQ(report_text(), c.written);
  }
}

TEST_F(BracketsTest, XmlFramesAndDepthEndTheRun) {
  struct Case {
    std::string texts;
    bool audit;
    std::string before;  // what is written before the fatal message
    std::string message;
  };
  std::string hundred_and_one;
  for (int i = 0; i < 101; ++i) hundred_and_one += "<a> ";
  hundred_and_one += "</a>";
  const std::string beginning = "\nshould have XML-style bracket at the beginning.";
  const std::string end = "\nshould have XML-style bracket at the end.";
  const Case cases[] = {
      {"x <a> </a>", true, "Pattern (x <a> </a>)\n\n", beginning},
      {"x <a> </a>", false, "", beginning},
      {"<a> </a> x", true, "Pattern (<a> </a> x)\n\n", end},
      {"<a> x", false, "", end},
      {hundred_and_one, true, "", "Overflow in sequence::check_xml_brackets()."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.texts);
    start_afresh();
    test_settings().RECOGNISE_XML_BRACKETS = true;
    test_settings().AUDIT_TRAIL = c.audit;
    sequence* s = typed_pattern(c.texts);
    run().kept_alive.push_back(s);  // released with the run
    expect_fatal([&] { check_xml_brackets(*s); }, c.message);
    EXPECT_EQ(report_text(), c.before + c.message + "\n\n");
  }
  // A hundred open tags are accepted.
  start_afresh();
  test_settings().RECOGNISE_XML_BRACKETS = true;
  std::string hundred;
  for (int i = 0; i < 100; ++i) hundred += "<a> ";
  for (int i = 0; i < 100; ++i) hundred += "</a> ";
  std::unique_ptr<sequence> s(typed_pattern(hundred));
  EXPECT_TRUE(check_xml_brackets(*s));
}

TEST_F(BracketsTest, TheCorpusCheckStopsAtTheFirstFailure) {
  struct Case {
    bool xml;
    bool audit;
    const char* corpus;
    bool passes;
    const char* written;
  };
  // With XML brackets off, even a mismatched pair passes. In the last two rows just the first bad
  // pattern is reported: a New failure hides the Old one, and within Old the mismatch of <e> and
  // </f> is never reached.
  const Case cases[] = {
      {false, true, "[ [ (<a> x </b>) ] [ (!y) ] ]", true, ""},
      {true, true, "[ [ (<a> x </a>) ] [ (!<b> y </b>) ] ]", true,
       "XML-style brackets in input are OK.\n\n"},
      {true, false, "[ [ (<a> x </a>) ] [ (!<b> y </b>) ] ]", true, ""},
      {true, true, "[ [ (<a> x </b>) (<a> <b> </b>) ] [ (!<c> </d>) ] ]", false,
       "</b> does not match <a>\n\n"},
      {true, true, "[ [ (<a> x </a>) ] [ (!<c> </d>) (<e> </f>) ] ]", false,
       "</d> does not match <c>\n\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.corpus);
    start_afresh();
    // Must come before loading and preparing, during which the tags get their types under this
    // setting.
    test_settings().RECOGNISE_XML_BRACKETS = c.xml;
    test_settings().AUDIT_TRAIL = c.audit;
    load_corpus(c.corpus);
    test_settings().AUDIT_TRAIL = false;
    prepare_costs();
    test_settings().AUDIT_TRAIL = c.audit;
    // Leaves the report to the check alone, whose success line appears only when AUDIT_TRAIL is
    // on.
    clear_report();
    EXPECT_EQ(check_corpus_xml_brackets(), c.passes);
    EXPECT_EQ(report_text(), c.written);
  }
}

}  // namespace
}  // namespace kv17::testing
