// Alignments built cell by cell for tests of the code that reads them.
#pragma once

#include <memory>
#include <vector>

#include "model/sequence.h"
#include "model/symbol.h"

namespace kv17::testing {

// An alignment whose rows are the given patterns; cells[c][r] is the index of
// the row-r symbol of column c in its pattern, or -1 for an empty cell. Each
// column takes the text, type and bit cost of its topmost symbol (a column
// with none has an empty text) and is a hit when two or more rows are filled.
inline std::unique_ptr<sequence> build_alignment(const std::vector<sequence*>& rows,
                                                 const std::vector<std::vector<int>>& cells) {
  auto a = std::make_unique<sequence>();
  a->sequence_depth = static_cast<int>(rows.size());
  for (const auto& cell : cells) {
    symbol* col = nullptr;
    int filled = 0;
    for (size_t r = 0; r < rows.size(); ++r) {
      if (cell[r] < 0) continue;
      symbol* s = rows[r]->child_at(cell[r])->as_symbol();
      if (!col) {
        col = new symbol(s->text, a->sequence_depth, -1);
        col->type = s->type;
        col->bit_cost = s->bit_cost;
      }
      col->rows[r].sym = s;
      col->rows[r].original_pattern = rows[r];
      ++filled;
    }
    if (!col) col = new symbol("", a->sequence_depth, -1);
    col->is_a_hit = filled >= 2;
    a->append(col);
  }
  return a;
}

}  // namespace kv17::testing
