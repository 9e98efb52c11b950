// XML-style matching: tags first, then the symbols between them.
#include "align/xml_matching.h"

#include <string>
#include <vector>

#include "align/matching.h"
#include "align/matching_fixture.h"

namespace kv17::testing {
namespace {

TEST_F(MatchingTest, XmlMatchingPairsTagsThenTheSymbolsBetweenThem) {
  test_settings().RECOGNISE_XML_BRACKETS = true;
  struct Case {
    std::vector<const char*> driving, target;
    Hits sequence;
  } cases[] = {
      {{"<a>", "x", "</a>"}, {"<a>", "y", "x", "</a>"}, {"0:0 1:2 2:3"}},
      // A driving tag without a matching target tag is passed over.
      {{"<a>", "<b>", "x", "</a>"}, {"<a>", "x", "</a>"}, {"0:0 2:1 3:2"}},
      // Symbols after the last matched tag are not paired.
      {{"<a>", "x", "</a>", "x"}, {"<a>", "x", "</a>", "x"}, {"0:0 1:1 2:2"}},
      // A target symbol between two tags is taken once: the second x finds
      // nothing left after it.
      {{"<a>", "x", "x", "</a>"}, {"<a>", "x", "</a>"}, {"0:0 1:1 3:2"}},
      // Each driving tag takes the first matching target tag after the last one taken.
      {{"<a>", "<a>", "</a>"}, {"<a>", "</a>", "<a>"}, {"0:0 1:2"}},
  };
  for (const Case& c : cases) {
    reset_hit_structure();
    std::unique_ptr<sequence> dp(make_pattern({}));
    std::unique_ptr<sequence> tp(make_pattern({}));
    for (const char* t : c.driving) dp->append(new symbol(t, 1, -1));
    for (const char* t : c.target) tp->append(new symbol(t, 1, -1));
    for (sequence* s : {dp.get(), tp.get()}) {
      el_pos* w = nullptr;
      while (element* e = s->next_from(w)) {
        symbol* sym = e->as_symbol();
        sym->type = sym->text[0] != '<' ? DATA_SYMBOL : sym->text[1] == '/' ? RXB : LXB;
      }
    }
    set_current_driving(dp.get());
    set_current_target(tp.get());
    int sequences_before = identifiers().sequence;
    compare_patterns(*dp, *tp);
    EXPECT_EQ(identifiers().sequence, sequences_before + 1);  // the temporary sequence
    EXPECT_EQ(leaf_paths(), c.sequence) << c.driving.size();
  }
}

}  // namespace
}  // namespace kv17::testing
