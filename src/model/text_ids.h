// Numbers for symbol texts, and the positions of a pattern's symbols grouped
// by text: symbols with equal texts are found by their numbers, without
// comparing texts.
#pragma once

#include <atomic>
#include <string_view>
#include <vector>

#include "model/sequence.h"
#include "model/symbol.h"

namespace kv17 {

// text_id for a symbol that has no number yet: looks its text up.
int first_text_id(symbol& s);

// The number of s's text: every distinct text has one, from 0 in the order
// texts are first asked for, kept for the life of the process (so symbols of
// an earlier run stay right). s keeps it; copies and columns take it over.
inline int text_id(symbol& s) {
  return s.text_id >= 0 ? s.text_id : first_text_id(s);
}

// Per character, 1 + the number of the text of that one character, or 0
// while it has none. Shared by every run of the process, like the numbers:
// an entry is set once (under the table's lock) and never changes.
extern std::atomic<int> single_character_numbers[256];
// text_number for a text it does not find in single_character_numbers.
int text_number_by_table(std::string_view text);
// The number of text (given to it now when it has none yet), for a symbol
// made with its number.
inline int text_number(std::string_view text) {
  if (text.size() == 1)
    if (const int n = single_character_numbers[static_cast<unsigned char>(text[0])].load(
            std::memory_order_relaxed))
      return n - 1;
  return text_number_by_table(text);
}

// How many texts have numbers: every number is below it.
int text_id_count();

// A pattern's (or an alignment's) symbols by position, counted from 0 in
// list order, and for each text the positions that hold it.
struct text_index {
  std::vector<symbol*> symbols;  // by position; none for a child that is not a symbol
  std::vector<int> next_same;    // the next position with the same text, or -1
  // By text number: the first position holding the text, -1 for none (the
  // table ends after the greatest number the sequence holds, or after a
  // greater one asked for by reach).
  std::vector<int> first_of_text;
  // The list the index was made from, so that a changed list is noticed.
  const el_pos* first_node = nullptr;
  int count = -1;

  int first_position(int id) const {
    return id < static_cast<int>(first_of_text.size()) ? first_of_text[id] : -1;
  }
  // Makes first_of_text hold every number up to id, so that numbers up to id
  // are looked up without a bound check.
  void reach(int id) {
    if (id >= static_cast<int>(first_of_text.size())) first_of_text.resize(id + 1, -1);
  }
};

// The index of s, made the first time it is asked for and kept by s (made
// again if s's list has changed since).
text_index& index_by_text(sequence& s);

// The same, without a call when s's index is up to date.
inline text_index& current_index_by_text(sequence& s) {
  text_index* index = s.by_text.get();
  if (index && index->first_node == s.children && index->count == s.count && s.children)
    return *index;
  return index_by_text(s);
}

}  // namespace kv17
