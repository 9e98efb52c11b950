#include "ground/run_context.h"
#include "support/test_support.h"

namespace kv17::testing {
namespace {

class ElementTest : public Kv17Test {};

TEST_F(ElementTest, NextWrapsAroundAndChildAtClamps) {
  sequence* p = make_pattern({"a", "b", "c"});
  // A null cursor makes next() start at the first child. Running off the end returns null once,
  // and the call after that starts again at "a".
  p->cursor = nullptr;
  EXPECT_EQ(p->next()->as_symbol()->text, "a");
  EXPECT_EQ(p->next()->as_symbol()->text, "b");
  EXPECT_EQ(p->next()->as_symbol()->text, "c");
  EXPECT_EQ(p->next(), nullptr);
  EXPECT_EQ(p->next()->as_symbol()->text, "a");
  // Only the low side clamps: -5 gives child 0, while 3, one past the end, gives null.
  EXPECT_EQ(p->child_at(0), p->child_at(-5));
  EXPECT_EQ(p->child_at(2)->as_symbol()->text, "c");
  EXPECT_EQ(p->child_at(3), nullptr);
  group empty;
  EXPECT_EQ(empty.next(), nullptr);
  EXPECT_EQ(empty.first(), nullptr);
  delete p;
}

TEST_F(ElementTest, PositionsArePerList) {
  sequence* p = make_pattern({"a", "b", "c"});
  symbol* x = new symbol("x", 1, -1);
  group g;
  p->append(x);
  g.append(x);
  EXPECT_EQ(p->get_int_pos_by_child(x), 3);
  EXPECT_EQ(g.get_int_pos_by_child(x), 0);
  // clear() empties g without destroying x, which p still holds and the checks below still use.
  g.clear();
  // Insertions and removals renumber the rest of the list.
  symbol* y = new symbol("y", 1, -1);
  // The new element comes first in precede() but second in follow(). Here a b c x becomes a y b c
  // x, which moves x from 3 to 4.
  p->precede(y, p->child_at(1));
  EXPECT_EQ(p->get_int_pos_by_child(y), 1);
  EXPECT_EQ(p->get_int_pos_by_child(x), 4);
  p->extract_child(y);
  EXPECT_EQ(p->get_int_pos_by_child(x), 3);
  EXPECT_EQ(p->count, 4);
  p->follow(p->child_at(0), y);
  EXPECT_EQ(p->get_int_pos_by_child(y), 1);
  EXPECT_TRUE(p->this_is_last_child(x));
  delete p;
}

TEST_F(ElementTest, ListErrorsAreFatal) {
  struct Case {
    const char* message;
    std::function<void(sequence&, symbol*)> act;
  };
  const Case cases[] = {
      {"Invalid parameter(s) for precede", [](sequence& p, symbol* a) { p.precede(a, a); }},
      {"Invalid parameter(s) for follow", [](sequence& p, symbol* a) { p.follow(a, a); }},
      {"child2 not found in precede",
       [](sequence& p, symbol* a) {
         // Taking a out and appending it again leaves the list as b, a, still with two children.
         p.extract_child(a);
         p.append(a);
         static symbol outsider("q", 1, -1);
         // The list passes itself as child2: a valid element, but not one of its own children.
         p.precede(&outsider, &p);
       }},
      {"Invalid parameter to extract_child",
       [](sequence& p, symbol*) { p.extract_child(nullptr); }},
      {"Child not found in extract_child", [](sequence& p, symbol*) { p.extract_child(&p); }},
      {"NIL child in get_int_pos_by_child",
       [](sequence& p, symbol*) { p.get_int_pos_by_child(nullptr); }},
      {"No child found in get_int_pos_by_child",
       [](sequence& p, symbol*) { p.get_int_pos_by_child(&p); }},
      {"Invalid position in get_el_pos_by_int_pos",
       [](sequence& p, symbol*) { p.get_el_pos_by_int_pos(-2); }},
      {"el1 not found in \t\t\tget_el_pos_by_int_pos",
       [](sequence& p, symbol*) { p.get_el_pos_by_int_pos(7); }},
      {"el1 not found in \t\t\tget_el_pos_by_child",
       [](sequence& p, symbol*) { p.get_el_pos_by_child(&p); }},
      {"NIL child in this_is_last_child",
       [](sequence& p, symbol*) { p.this_is_last_child(nullptr); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // A fresh pattern for each case, since an action may reorder the list before it fails.
    sequence* p = make_pattern({"a", "b"});
    symbol* a = p->child_at(0)->as_symbol();
    expect_fatal([&] { c.act(*p, a); }, c.message);
    delete p;
  }
}

TEST_F(ElementTest, TakeAllFromKeepsOrderAndRenumbers) {
  sequence* p = make_pattern({"a", "b"});
  sequence* q = make_pattern({"c", "d", "e"});
  element* e = q->last();
  // The children move rather than being copied: e, at position 2 in q, lands at 2 + 2 = 4 and its
  // entry now names p as owner.
  p->take_all_from(*q);
  EXPECT_EQ(q->count, 0);
  EXPECT_FALSE(q->has_children());
  EXPECT_EQ(p->count, 5);
  EXPECT_EQ(p->get_int_pos_by_child(e), 4);
  EXPECT_EQ(p->get_el_pos_by_child(e)->owner, p);
  std::string order;
  for (element* x = p->first(); x; x = p->next()) order += x->as_symbol()->text;
  EXPECT_EQ(order, "abcde");
  // Appending after the splice shows that the end of the joined list is still usable; the move
  // back then covers an empty receiver.
  p->append(new symbol("f", 1, -1));
  EXPECT_EQ(p->count, 6);
  q->take_all_from(*p);
  EXPECT_EQ(q->count, 6);
  delete p;
  delete q;
}

TEST_F(ElementTest, ExtractOnlyChildThenAgain) {
  sequence* p = make_pattern({"a"});
  element* a = p->first();
  p->extract_child(a);
  EXPECT_EQ(p->count, 0);
  EXPECT_FALSE(p->has_children());
  expect_fatal([&] { p->extract_child(a); }, "Child not found in extract_child");
  // Extraction hands the element back to the caller, so deleting p would not free it.
  delete a;
  delete p;
}

TEST_F(ElementTest, SortByNameIsStableByteOrder) {
  sequence* p = make_pattern({"b", "a", "b", "A"});
  element* first_b = p->child_at(0);
  element* second_b = p->child_at(2);
  p->sort_by_name();
  std::string order;
  for (element* e = p->first(); e; e = p->next()) order += e->as_symbol()->text;
  // Uppercase sorts before lowercase by byte value. The two equal "b" symbols are compared by
  // pointer below, which text alone could not tell apart.
  EXPECT_EQ(order, "Aabb");
  EXPECT_EQ(p->child_at(2), first_b);
  EXPECT_EQ(p->child_at(3), second_b);
  EXPECT_EQ(p->get_int_pos_by_child(second_b), 3);
  delete p;
}

// Texts compare as unsigned bytes: one that begins with a byte of 0x80 or
// more (UTF-8 beyond ASCII) comes after every ASCII text, in either place of
// the text; a prefix comes first.
TEST_F(ElementTest, SortByNameComparesUnsignedBytes) {
  const struct {
    std::initializer_list<const char*> texts;
    const char* order;  // the texts joined by "|"
  } cases[] = {
      {{"\xC3\xA9", "z", "a"}, "a|z|\xC3\xA9"},
      {{"a\xC3\xA9", "az", "a"}, "a|az|a\xC3\xA9"},
      {{"\x80", "\x7F"}, "\x7F|\x80"},
  };
  for (const auto& c : cases) {
    sequence* p = make_pattern(c.texts);
    p->sort_by_name();
    std::string order;
    for (element* e = p->first(); e; e = p->next())
      order += (order.empty() ? "" : "|") + e->as_symbol()->text;
    EXPECT_EQ(order, c.order);
    delete p;
  }
}

TEST_F(ElementTest, SortByNameLimit) {
  group ok;
  for (int i = 0; i < 999; ++i) ok.append(new symbol(std::to_string(i), 1, -1));
  ok.sort_by_name();
  EXPECT_EQ(ok.count, 999);
  // 999 children is the most that sort_by_name() accepts; one more is fatal, and the list can
  // still be deleted afterwards.
  group* too_many = new group();
  for (int i = 0; i < 1000; ++i) too_many->append(new symbol(std::to_string(i), 1, -1));
  expect_fatal([&] { too_many->sort_by_name(); }, "Array overflow in sort_by_name");
  delete too_many;
}

TEST_F(ElementTest, WritingInModesAndWrapping) {
  group g;
  symbol* a = new symbol("a", 1, -1);
  symbol* b = new symbol("b", 1, -1);
  b->frequency = 3;
  g.append(a);
  g.append(b);
  write_wrapped("", false);
  g.write(3);
  g.write(0);
  g.frequency = 2;
  g.write(3);
  EXPECT_EQ(report_text(), "[a b*3][a b][a b*3]*2");
  clear_report();
  report().wrap_column = 58;
  write_wrapped("abc", true);
  EXPECT_EQ(report_text(), "\nabc");
  EXPECT_EQ(report().wrap_column, 0);
  clear_report();
  sequence* p = make_pattern({});
  write_symbols_line(*p, 3);
  EXPECT_EQ(report_text(), "()\n\n");
  delete p;
}

TEST_F(ElementTest, CopiesTakeNewIdentifiers) {
  group g;
  g.append(new symbol("a", 1, -1));
  g.append(new symbol("b", 1, -1));
  group* copy = static_cast<group*>(g.clone());
  // The symbols built after g must not use up identifiers from the groups' sequence, or the copy's
  // would be further away than one.
  EXPECT_EQ(copy->identifier, g.identifier + 1);
  EXPECT_EQ(copy->count, 2);
  EXPECT_NE(copy->child_at(0), g.child_at(0));
  EXPECT_EQ(copy->child_at(1)->as_symbol()->text, "b");
  delete copy;
}

TEST_F(ElementTest, DeepNestingIsDeletedWithoutRecursion) {
  group* outer = new group();
  group* g = outer;
  // One stack frame per level would be needed if each group's deletion called the next, so 200000
  // levels would risk exhausting the stack.
  for (int i = 0; i < 200000; ++i) {
    group* inner = new group();
    g->append(inner);
    g = inner;
  }
  delete outer;
}

// An element that counts its deletions.
struct counted : element {
  explicit counted(int& deleted) : deleted_(deleted) {}
  ~counted() override { deleted_ += 1; }
  int& deleted_;
};

TEST_F(ElementTest, NestedListsAreDeletedWithEverySibling) {
  // Every level holds members before, after and between nested lists, so a
  // nested list's members and those that follow it in the outer list all go.
  int deleted = 0;
  int made = 0;
  group* outer = new group();
  group* g = outer;
  for (int level = 0; level < 1000; ++level) {
    group* inner = new group();
    g->append(new counted(deleted));
    g->append(inner);
    g->append(new counted(deleted));
    g->append(new group());  // an empty list among them
    g->append(new counted(deleted));
    made += 3;
    g = inner;
  }
  delete outer;
  EXPECT_EQ(deleted, made);
}

TEST_F(ElementTest, CheckedIncrement) {
  int index = -1;
  // The index names the last used slot, with -1 for none. Ten calls take it from -1 to 9, filling
  // a table of 10, and the eleventh is fatal.
  for (int i = 0; i < 10; ++i) checked_increment(index, 10, "table full");
  EXPECT_EQ(index, 9);
  expect_fatal([&] { checked_increment(index, 10, "table full"); }, "table full");
}

}  // namespace
}  // namespace kv17::testing
