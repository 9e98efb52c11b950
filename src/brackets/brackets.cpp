#include "brackets/brackets.h"

#include <string>
#include <vector>

#include "ground/failure.h"
#include "ground/report.h"
#include "ground/run_context.h"
#include "ground/run_state.h"
#include "ground/settings.h"
#include "model/element.h"
#include "model/sequence.h"
#include "model/symbol.h"

namespace kv17 {

namespace {

constexpr int kBracketsArraySize = 10;
constexpr int kXmlStackSize = 100;

// An open left bracket of check_brackets.
struct open_bracket {
  symbol* left;
  // Saved at the push, because the walk has moved on by the time the right bracket is met.
  int int_pos;
};

// Writes one line for every fault in the form of a tag: "<" first, no '<',
// '>' or '/' in its name, '>' last. True when there was none.
bool tag_is_well_formed(const symbol& tag) {
  const std::string& t = tag.text;
  const size_t prefix = tag.type == RXB ? 2 : 1;
  auto complain = [&]() {
    report_printf("%s%s", t.c_str(), " is invalid XML-style bracket.\n\n");
    if (notes_wanted()) note_written(t + " is invalid XML-style bracket.");
  };
  bool ok = true;
  if (t.empty() || t[0] != '<') {
    complain();
    ok = false;
  }
  // A text too short to hold its prefix and a final '>' fails the last test.
  for (size_t i = prefix; i + 1 < t.size(); ++i) {
    char c = t[i];
    if (c == '<' || c == '>' || c == '/') {
      complain();
      ok = false;
    }
  }
  if (t.back() != '>') {
    complain();
    ok = false;
  }
  return ok;
}

// The name of a closing tag (from index 2 up to its first '>') against the
// opening tag from index 1: only as many characters as the name holds count.
bool closing_name_matches(const std::string& closing, const std::string& opening) {
  // For "</NP>" end is 4, so indexes 2 and 3 are compared with 1 and 2 of the opening tag: "<NP>"
  // and "<NP1>" both match.
  size_t end = closing.find('>', 2);
  if (end == std::string::npos) end = closing.size();
  for (size_t i = 2; i < end; ++i) {
    size_t j = i - 1;
    if (j >= opening.size() || opening[j] != closing[i]) return false;
  }
  return true;
}

void write_unbalanced(sequence& pattern) {
  report_puts("Unbalanced XML-style brackets in pattern ID");
  report_id(id_kind::sequence, pattern.identifier);
  report_puts("\n\n");
  if (notes_wanted())
    note_written("Unbalanced XML-style brackets in pattern ID" +
                 std::to_string(pattern.identifier));
}

// Ends the run when the pattern holds tags but does not begin (or end) with
// the right kind.
[[noreturn]] void frame_error(sequence& pattern, const char* message) {
  if (settings().AUDIT_TRAIL) {
    report_puts("Pattern ");
    write_symbols_line(pattern, kWritePlain);
  }
  fatal_error(message);
}

}  // namespace

bool check_brackets(sequence& s) {
  open_bracket brackets_array[kBracketsArraySize];
  // Index of the innermost open bracket, -1 when none is open.
  int top = -1;
  bool balanced = true;
  el_pos* walk = nullptr;
  while (element* e = s.next_from(walk)) {
    symbol* sym = e->as_symbol();
    if (!sym) continue;
    if (sym->type == LB) {
      checked_increment(top, kBracketsArraySize,
                        "Overflow of brackets_array[] in check_brackets().");
      brackets_array[top] = {sym, walk->int_pos};
    } else if (sym->type == RB) {
      if (top < 0) {
        balanced = false;
        // The walk goes on, so later pairs still get their partners although the result is already
        // false.
        continue;
      }
      open_bracket& left = brackets_array[top--];
      // With the left bracket at 2 and the right one at 5, the left stores 5 and the right 2.
      // Unpaired brackets keep the value they had.
      left.left->bracket_partner = walk->int_pos;
      sym->bracket_partner = left.int_pos;
    }
  }
  if (top >= 0) balanced = false;
  return balanced;
}

void check_group_brackets(group& g) {
  el_pos* walk = nullptr;
  while (element* e = g.next_from(walk)) {
    sequence* pattern = static_cast<sequence*>(e->as_compound());
    if (!pattern || check_brackets(*pattern)) continue;
    if (settings().AUDIT_TRAIL) {
      report_puts("Invalid brackets in pattern ID");
      report_id(id_kind::sequence, pattern->identifier);
      report_puts("\n\n");
    }
    fatal_error("Program terminated.");
  }
}

bool check_xml_brackets(sequence& pattern) {
  if (settings().RECOGNISE_XML_BRACKETS) {
    bool any_tag = false;
    symbol* first = nullptr;
    symbol* last = nullptr;
    el_pos* walk = nullptr;
    while (element* e = pattern.next_from(walk)) {
      symbol* s = e->as_symbol();
      if (is_xml_tag(s)) any_tag = true;
      if (walk == pattern.children) first = s;
      last = s;
    }
    if (any_tag) {
      if (!first || first->type != LXB)
        frame_error(pattern, "\nshould have XML-style bracket at the beginning.");
      if (!last || last->type != RXB)
        frame_error(pattern, "\nshould have XML-style bracket at the end.");
    }
  }

  bool verdict = true;
  std::vector<symbol*> open;
  el_pos* walk = nullptr;
  while (element* e = pattern.next_from(walk)) {
    symbol* tag = e->as_symbol();
    if (!is_xml_tag(tag)) continue;
    if (!tag_is_well_formed(*tag)) verdict = false;
    if (tag->type == LXB) {
      if (static_cast<int>(open.size()) >= kXmlStackSize)
        fatal_error("Overflow in sequence::check_xml_brackets().");
      open.push_back(tag);
      continue;
    }
    if (open.empty()) {
      write_unbalanced(pattern);
      return false;
    }
    symbol* opening = open.back();
    open.pop_back();
    if (!closing_name_matches(tag->text, opening->text)) {
      report_printf("%s%s%s%s", tag->text.c_str(), " does not match ", opening->text.c_str(),
                    "\n\n");
      if (notes_wanted()) note_written(tag->text + " does not match " + opening->text);
      verdict = false;
    }
  }
  if (!open.empty()) {
    write_unbalanced(pattern);
    return false;
  }
  return verdict;
}

bool check_corpus_xml_brackets() {
  if (!settings().RECOGNISE_XML_BRACKETS) return true;
  for (group* g : {run().New, run().Old}) {
    if (!g) continue;
    el_pos* walk = nullptr;
    while (element* e = g->next_from(walk)) {
      sequence* pattern = static_cast<sequence*>(e->as_compound());
      if (pattern && !check_xml_brackets(*pattern)) return false;
    }
  }
  if (settings().AUDIT_TRAIL) report_puts("XML-style brackets in input are OK.\n\n");
  return true;
}

}  // namespace kv17
