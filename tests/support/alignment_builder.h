// Alignments built cell by cell for tests of the code that reads them.
#pragma once

#include <memory>
#include <vector>

#include "model/sequence.h"
#include "model/symbol.h"

namespace kv17::testing {

// How the builder fills the rows of its columns.
enum class linking {
  // Only the filled cells name their pattern; a column is a hit when two or
  // more rows are filled.
  filled_cells,
  // As forming leaves an alignment: every row names its pattern in every
  // column, a column takes the status of its topmost symbol, and the matches
  // within each column are linked.
  as_formed,
};

// An alignment whose rows are the given patterns; cells[c][r] is the index of
// the row-r symbol of column c in its pattern, or -1 for an empty cell. Each
// column takes the text, type and bit cost of its topmost symbol (a column
// with none has an empty text).
inline std::unique_ptr<sequence> build_alignment(const std::vector<sequence*>& rows,
                                                 const std::vector<std::vector<int>>& cells,
                                                 linking links = linking::filled_cells) {
  auto a = std::make_unique<sequence>();
  const int depth = static_cast<int>(rows.size());
  a->sequence_depth = depth;
  for (const auto& cell : cells) {
    symbol* col = nullptr;
    int filled = 0;
    for (int r = 0; r < depth; ++r) {
      if (cell[r] < 0) continue;
      symbol* s = rows[r]->child_at(cell[r])->as_symbol();
      if (!col) {
        col = new symbol(s->text, depth, -1);
        col->type = s->type;
        col->bit_cost = s->bit_cost;
        if (links == linking::as_formed) col->status = s->status;
      }
      col->rows[r].sym = s;
      col->rows[r].original_pattern = rows[r];
      ++filled;
    }
    if (!col) col = new symbol("", depth, -1);
    if (links == linking::as_formed) {
      for (int r = 0; r < depth; ++r) col->rows[r].original_pattern = rows[r];
      col->set_symbol_matches();
    } else {
      col->is_a_hit = filled >= 2;
    }
    a->append(col);
  }
  return a;
}

}  // namespace kv17::testing
