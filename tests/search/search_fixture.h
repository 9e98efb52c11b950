// A run state ready for cycles: a corpus with New patterns, the run-wide
// lists, the selection table, and alignments built by hand.
#pragma once

#include <string>
#include <vector>

#include "align/hit_structure.h"
#include "ground/run_context.h"
#include "search/selection.h"
#include "support/test_support.h"

namespace kv17::testing {

class SearchTest : public Kv17Test {
 protected:
  void SetUp() override {
    Kv17Test::SetUp();
    hits() = hit_structure_state();
    make_empty_corpus();
    run().current_alignments_from_parsing = new group();
    run().retained_alignments = new group();
    run().driving_alignments = new group();
    run().new_symbols = new sequence();
    run().used_combinations = new group();
    run().pattern_number = 1;
    run().window_number = 1;
    run().cycle_number = 1;
  }

  // Adds a New pattern of the given number of symbols (texts n0, n1, ...),
  // lists its symbols in new_symbols and re-indexes the selection table.
  sequence* add_new_pattern(int length) {
    sequence* p = new sequence();
    for (int i = 0; i < length; ++i) {
      symbol* s = new symbol("n" + std::to_string(i), 1, -1);
      s->status = CONTENTS;
      s->type = DATA_SYMBOL;
      s->bit_cost = 1.0;
      p->append(s);
      run().new_symbols->append(s);
      run().new_symbol_count += 1;
    }
    run().New->append(p);
    if (!run().current_new_pattern) run().current_new_pattern = p;
    allocate_selection_table();
    return p;
  }

  // An alignment of as many rows as each column text has characters. In a
  // column text, character 0 is a digit (the position of the New symbol of
  // row 0 in pattern np) or '.' (row 0 empty); every further character is 'x'
  // (the row holds a symbol of that row's own Old pattern) or '.'. So "0x"
  // matches New symbol 0, ".x" is an unmatched Old symbol and ".xx" a match
  // between two Old rows.
  sequence* alignment(sequence& np, const std::vector<std::string>& columns, double cd) {
    const int rows = static_cast<int>(columns.at(0).size());
    std::vector<sequence*> old_rows(rows, nullptr);
    for (int r = 1; r < rows; ++r) {
      old_rows[r] = new sequence();
      run().Old->append(old_rows[r]);
    }
    sequence* a = new sequence();
    a->sequence_depth = rows;
    a->CD = cd;
    int k = 0;
    for (const std::string& layout : columns) {
      std::string text = "c" + std::to_string(k++);
      symbol* column = new symbol(text, rows, 7);
      column->status = CONTENTS;
      column->type = DATA_SYMBOL;
      column->bit_cost = 2.5;
      if (layout[0] != '.') {
        symbol* s = np.child_at(layout[0] - '0')->as_symbol();
        column->text = s->text;
        column->rows[0].sym = s;
        column->rows[0].original_pattern = &np;
      }
      for (int r = 1; r < rows; ++r) {
        if (layout[r] != 'x') continue;
        symbol* s = new symbol(column->text, 1, -1);
        s->status = CONTENTS;
        old_rows[r]->append(s);
        column->rows[r].sym = s;
        column->rows[r].original_pattern = old_rows[r];
      }
      column->set_symbol_matches();
      a->append(column);
    }
    return a;
  }

  // The identifiers of the members of a list, in order.
  static std::vector<int> ids(compound& g) {
    std::vector<int> out;
    for (el_pos* p = g.children; p; p = p->next)
      out.push_back(static_cast<compound*>(p->child)->identifier);
    return out;
  }
};

}  // namespace kv17::testing
