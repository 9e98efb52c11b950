#include "output/abbreviations.h"

#include <string>
#include <vector>

#include "costs/frequencies.h"
#include "support/test_support.h"

namespace kv17::testing {
namespace {

class AbbreviationsTest : public Kv17Test {
 protected:
  void TearDown() override {
    free_alphabet();
    Kv17Test::TearDown();
  }
  void free_alphabet() {
    delete costs().alphabet;
    costs().alphabet = nullptr;
  }

  // Makes the key of an alphabet with these texts, in this order.
  void make_key(const std::vector<std::string>& texts) {
    costs().alphabet = new group();
    for (const std::string& t : texts) costs().alphabet->append(new symbol(t, 1, -1));
    make_letter_abbreviations();
  }

  std::vector<std::string> alphabet_texts() {
    std::vector<std::string> out;
    el_pos* walk = nullptr;
    for (element* e = costs().alphabet->next_from(walk); e; e = costs().alphabet->next_from(walk))
      out.push_back(e->as_symbol()->text);
    return out;
  }
};

TEST_F(AbbreviationsTest, KeyOfThreeWords) {
  make_key({"noun", "the", "verb"});
  EXPECT_EQ(report_text(),
            "KEY\n\nnn = noun\nth = the\nvb = verb\n\n"
            "ABBREVIATIONS OF SYMBOL CORES\n\nnn = noun, th = the, vb = verb.\n\n");
  // Shorter texts first; equal lengths keep their order.
  EXPECT_EQ(alphabet_texts(), (std::vector<std::string>{"the", "noun", "verb"}));
}

TEST_F(AbbreviationsTest, AbbreviationsOfTexts) {
  make_key({"verb", "vibe", "big_cat", "x1", "<np>", "</np>", "...", "#tag", "<", "a-b", "aHxe",
            "abc", "<ac>", "zzz"});
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"verb", "vb"},     {"vibe", "vbe"},  // vb is taken: the final e comes next
      {"big_cat", "bc"},                    // the letter after "_" ranks second
      {"x1", "x1"},                         // a final digit
      {"<np>", "<np>"},                     // tags keep their marks around the core
      {"</np>", "</np>"},                   // and share the core's abbreviation
      {"...", "..."},     {"#tag", "#tg"},
      {"<", "<"},                             // no ">": the prefix stays and nothing is added
      {"a-b", "ab"},      {"aHxe", "aH"},     // a capital H ranks as any other character
      {"abc", "ac"},      {"<ac>", "<ac2>"},  // every character taken and still not unique
      {"zzz", "zz"},      {"absent", "absent"},
  };
  for (const auto& [text, abbreviation] : cases)
    EXPECT_EQ(abbreviation_of(text), abbreviation) << text;
}

TEST_F(AbbreviationsTest, TagsAreListedTwiceInTheKeyAndOnceAmongTheCores) {
  make_key({"</np>", "<np>"});
  EXPECT_EQ(report_text(),
            "KEY\n\n</np> = </np>\n<np> = <np>\n\n"
            "ABBREVIATIONS OF SYMBOL CORES\n\nnp = np.\n\n");
}

TEST_F(AbbreviationsTest, CapitalsSortAsSmallLettersAndTiesKeepKeyOrder) {
  make_key({"ab", "AB", "Ac"});
  EXPECT_EQ(report_text(),
            "KEY\n\nab = ab\nAB = AB\nAc = Ac\n\n"
            "ABBREVIATIONS OF SYMBOL CORES\n\nab = ab, AB = AB, Ac = Ac.\n\n");
}

TEST_F(AbbreviationsTest, TextsNotInTheKeyAreUnchanged) {
  EXPECT_EQ(abbreviation_of("noun"), "noun");
  make_key({"noun"});
  EXPECT_EQ(abbreviation_of("noun"), "nn");
  reset_abbreviation_state();
  EXPECT_EQ(abbreviation_of("noun"), "noun");
}

TEST_F(AbbreviationsTest, AnAlphabetOf999SymbolsEndsTheRun) {
  std::vector<std::string> texts;
  for (int i = 0; i < 998; ++i) texts.push_back("s" + std::to_string(i));
  make_key(texts);
  EXPECT_EQ(abbreviation_of("s997"), "s997");
  free_alphabet();
  texts.push_back("s998");
  expect_fatal([&] { make_key(texts); }, "sort_array[] too small in write_key()");
}

}  // namespace
}  // namespace kv17::testing
