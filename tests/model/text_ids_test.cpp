/*
 * Checks that symbols with equal text share one number and that a list's index links the positions
 * of each text. text_id() yields a symbol's number, which selects the start of a chain in the
 * index; next_same then leads from one position to the next.
 */
#include "model/text_ids.h"

#include <memory>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace kv17::testing {
namespace {

class TextIdsTest : public Kv17Test {};

// The positions of one text, in order, as the index chains them.
std::vector<int> positions_of(const text_index& index, symbol& s) {
  std::vector<int> out;
  // For "a" in a b a c a b the walk goes 0, 2, 4 and stops at -1.
  for (int t = index.first_position(text_id(s)); t != -1; t = index.next_same[t]) out.push_back(t);
  return out;
}

TEST_F(TextIdsTest, EqualTextsShareANumberAndTheIndexChainsTheirPositions) {
  sequence* p = make_pattern({"a", "b", "a", "c", "a", "b"});
  symbol* a = p->child_at(0)->as_symbol();
  symbol* b = p->child_at(1)->as_symbol();
  EXPECT_EQ(text_id(*a), text_id(*p->child_at(2)->as_symbol()));
  EXPECT_NE(text_id(*a), text_id(*b));
  std::unique_ptr<symbol> copy(a->clone());
  // Reads the field without calling text_id() on the copy, so clone() itself must carry the number
  // over.
  EXPECT_EQ(copy->text_id, a->text_id);
  symbol other("a", 1, -1);
  EXPECT_EQ(text_id(other), text_id(*a));

  const text_index& index = index_by_text(*p);
  int texts = 0;
  // Entries of -1 belong to numbers whose text is absent from this list, so only a, b and c count.
  for (int first : index.first_of_text) texts += first != -1;
  EXPECT_EQ(texts, 3);
  EXPECT_EQ(positions_of(index, *a), (std::vector<int>{0, 2, 4}));
  EXPECT_EQ(positions_of(index, *b), (std::vector<int>{1, 5}));

  // A list that has changed is indexed again.
  p->append(new symbol("b", 1, -1));
  EXPECT_EQ(positions_of(index_by_text(*p), *b), (std::vector<int>{1, 5, 6}));
  delete p;
}

TEST_F(TextIdsTest, ManyTextsKeepTheirNumbers) {
  // Enough texts for the table of numbers to grow several times.
  std::vector<std::unique_ptr<symbol>> first, again;
  for (int i = 0; i < 3000; ++i) {
    first.push_back(std::make_unique<symbol>("many texts " + std::to_string(i), 1, -1));
    text_id(*first.back());
  }
  // Going backwards means that numbers handed out afresh would not match the first round.
  for (int i = 2999; i >= 0; --i) {
    again.push_back(std::make_unique<symbol>("many texts " + std::to_string(i), 1, -1));
    EXPECT_EQ(text_id(*again.back()), first[i]->text_id);
  }
  // Compares neighbours only, because texts numbered earlier may have moved the starting value.
  for (int i = 1; i < 3000; ++i) EXPECT_EQ(first[i]->text_id, first[i - 1]->text_id + 1);
}

}  // namespace
}  // namespace kv17::testing
