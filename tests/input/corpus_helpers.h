// Helpers for tests that start from a corpus text: load it and take New and
// Old from it as the run driver does, and show what was loaded as text.
#pragma once

#include <string>

#include "ground/run_context.h"
#include "input/loader.h"
#include "support/test_support.h"

namespace kv17::testing {

// Loads text and points run.New and run.Old at the first two children of
// the corpus (left null when they are missing).
inline void load_corpus(const std::string& text) {
  load_from_bytes(text);
  if (!run().corpus) return;
  el_pos* walk = nullptr;
  element* first = run().corpus->next_from(walk);
  element* second = first ? run().corpus->next_from(walk) : nullptr;
  run().New = first ? dynamic_cast<group*>(first->as_compound()) : nullptr;
  run().Old = second ? dynamic_cast<group*>(second->as_compound()) : nullptr;
}

// The loaded element in a compact notation: "[...]" groups, "(...)"
// sequences, symbols as their text between '|' with "!" for an ID status,
// and "*n" after any element whose frequency is not 1.
inline std::string shape_of(element* e) {
  std::string out;
  if (symbol* s = e->as_symbol()) {
    out = (s->status == ID ? "!" : "") + ("|" + s->text + "|");
  } else if (compound* c = e->as_compound()) {
    bool is_group = dynamic_cast<group*>(c) != nullptr;
    out = is_group ? "[" : "(";
    el_pos* walk = nullptr;
    while (element* child = c->next_from(walk)) out += shape_of(child);
    out += is_group ? "]" : ")";
  }
  if (e->frequency != 1) out += "*" + std::to_string(e->frequency);
  return out;
}

}  // namespace kv17::testing
