#include "input/loader.h"

#include "ground/run_context.h"
#include "input/corpus_helpers.h"
#include "support/test_support.h"

namespace kv17::testing {
namespace {

class LoaderTest : public Kv17Test {
 protected:
  // Start-up state again, with an empty captured report.
  void start_afresh() {
    reset_all_state();
    clear_report();
    report().capture = &captured_;
  }
};

TEST_F(LoaderTest, TextsLoadToTheirElements) {
  struct Case {
    std::string text;
    std::string shape;
    bool marks;
  };
  const Case cases[] = {
      {"[ [ ] [ ] ]", "[[][]]", false},
      {"[ [ (t h e) ] [ (!D t h e) (!N c a t)*2 ] ]",
       "[[(|t||h||e|)][(!|D||t||h||e|)(!|N||c||a||t|)*2]]", true},
      // Nothing after the end mark is read, valid or not.
      {"[ [ (a b) ] [ (c) ] ] ~ ((( ]", "[[(|a||b|)][(|c|)]]", false},
      {"[(a,b,,c)]", "[(|a||b||c|)]", false},
      {"[(a*3) (a *3) (a b)*2 [ ]*12]", "[(|a*3|)(|a|*3)(|a||b|)*2[]*12]", false},
      {"[(a * b) (a *x)]", "[(|a||*||b|)(|a||*x|)]", false},
      {"[(\"x y\" z \"(!]\")]", "[(|x y||z||(!]|)]", false},
      // A mark belongs to unquoted symbols only; inside a text it is a character.
      {"[(a!b !\"c\")]", "[(|a!b|!|\"c\"|)]", true},
      // A pattern closed by "]" is dropped; the bracket closes the group.
      {"[ [ (a b ] ] [ (c) ] ]", "[[]]", false},
      {"[(a)*" + std::string(18, '0') + "7]", "[(|a|)*7]", false},
      {"[(a)*2147483647]", "[(|a|)*2147483647]", false},
      // Line ends (a carriage return with its line feed, or alone) and tabs separate.
      {"[\r\n(a\rb\tc\n)\r\n]", "[(|a||b||c|)]", false},
      {"[\n(a\tb\n\tc)\n]", "[(|a||b||c|)]", false},
      {"[(" + std::string(98, 'x') + ")]", "[(|" + std::string(98, 'x') + "|)]", false},
      // A zero byte ends the text like the end mark.
      {std::string("[(a)]\0(", 7), "[(|a|)]", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    start_afresh();
    load_from_bytes(c.text);
    ASSERT_NE(run().corpus, nullptr);
    EXPECT_EQ(shape_of(run().corpus), c.shape);
    EXPECT_EQ(run().id_marks_seen, c.marks);
    EXPECT_EQ(report_text(), "Corpus loaded successfully.\n\n");
  }
}

TEST_F(LoaderTest, CompoundsAreNumberedInTextOrderAndPositioned) {
  load_corpus("[ [ (a b) ] [ (c) (d e f) ] ]");
  ASSERT_NE(run().Old, nullptr);
  compound* third = run().Old->child_at(1)->as_compound();
  EXPECT_EQ(run().New->child_at(0)->as_compound()->identifier, 1);
  EXPECT_EQ(third->identifier, 3);
  EXPECT_EQ(third->count, 3);
  EXPECT_EQ(third->get_el_pos_by_int_pos(2)->child->as_symbol()->text, "f");
  EXPECT_EQ(run().corpus->identifier, 1);
}

TEST_F(LoaderTest, AnOutermostElementOtherThanAGroupHoldsNoCorpus) {
  load_from_bytes("(a b)");
  EXPECT_EQ(run().corpus, nullptr);
  EXPECT_EQ(report_text(), "Corpus loaded successfully.\n\n");
}

TEST_F(LoaderTest, UnreadableTextsEndWithTheSyntaxReport) {
  struct Case {
    std::string text;
    std::string shown;  // the text shown up to where parsing stopped
  };
  const Case cases[] = {
      {")", ")"},
      {"  ", "  "},
      // "!" then a space: no element starts there, nothing can close.
      {"[(a ! b)]", "[(a ! "},
      // Stopped at the end of the text: no character is shown for it.
      {"[(a b)", "[(a b)"},
      {"[(\"abc)]", "[(\"abc)]"},
      {"[ [ (a b c d e f g h i j k l m n o p ) ]", " i j k l m n o p ) ]"},
      {"[ [ (a) ] ) ]", "[ [ (a) ] )"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    start_afresh();
    expect_fatal([&] { load_from_bytes(c.text); }, "Error in syntax in 'load'");
    EXPECT_EQ(report_text(),
              "Error_in_syntax:\n\n" + c.shown + "\n\n\n\n\nError in syntax in 'load'\n\n");
  }
}

TEST_F(LoaderTest, LimitsEndTheRun) {
  struct Case {
    std::string text;
    std::string message;
  };
  const Case cases[] = {
      {"[(" + std::string(99, 'x') + ")]", "Symbol too long in 'symbol'"},
      {"[(\"" + std::string(99, 'x') + "\")]", "Symbol too long in 'symbol'"},
      {"[(a)*" + std::string(19, '0') + "1]", "Frequency digits in input too long"},
      {"[(a)*2147483648]",
       "Frequency 2147483648 in input is too large (the largest frequency is 2147483647)"},
      {"[(a)*9999999999999999999]",
       "Frequency 9999999999999999999 in input is too large (the largest frequency is "
       "2147483647)"},
      {"[]" + std::string(9999, ' '), "Array overflow in 'in_syntax'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    start_afresh();
    expect_fatal([&] { load_from_bytes(c.text); }, c.message);
  }
}

TEST_F(LoaderTest, TheTextHoldsTenThousandCharacters) {
  // Exactly 10000 stored characters load, whatever follows the end mark; a
  // carriage return with its line feed stores one.
  std::string text = "[]" + std::string(9998, ' ');
  load_from_bytes(text + "~" + std::string(100, ')'));
  EXPECT_NE(run().corpus, nullptr);
  start_afresh();
  std::string crlf;
  for (int i = 0; i < 9998; ++i) crlf += "\r\n";
  load_from_bytes("[]" + crlf);
  EXPECT_NE(run().corpus, nullptr);
}

TEST_F(LoaderTest, DeepNestingNeedsNoDeepStack) {
  // As deep as the text allows, closed and unclosed.
  std::string closed = std::string(5000, '[') + std::string(5000, ']');
  load_from_bytes(closed);
  ASSERT_NE(run().corpus, nullptr);
  int depth = 0;
  for (compound* c = run().corpus; c; c = c->children ? c->children->child->as_compound() : nullptr)
    ++depth;
  EXPECT_EQ(depth, 5000);
  start_afresh();
  std::string unclosed(5000, '(');
  for (int i = 0; i < 2500; ++i) unclosed += "a ";
  expect_fatal([&] { load_from_bytes(unclosed); }, "Error in syntax in 'load'");
  EXPECT_EQ(report_text(),
            "Error_in_syntax:\n\na a a a a a a a a a \n\n\n\n\nError in syntax in 'load'\n\n");
}

}  // namespace
}  // namespace kv17::testing

namespace kv17::testing {
namespace {

TEST_F(LoaderTest, LoadReadsTheCorpusFile) {
  FILE* f = tmpfile();
  ASSERT_NE(f, nullptr);
  const std::string bytes = "[ [ (a b) ]\r\n  [ (!c)*2 ] ] ~ (((";
  fwrite(bytes.data(), 1, bytes.size(), f);
  rewind(f);
  run().corpus_file = f;  // closed with the run
  load();
  ASSERT_NE(run().corpus, nullptr);
  EXPECT_EQ(shape_of(run().corpus), "[[(|a||b|)][(!|c|)*2]]");
  EXPECT_TRUE(run().id_marks_seen);
  EXPECT_EQ(report_text(), "Corpus loaded successfully.\n\n");
}

}  // namespace
}  // namespace kv17::testing
