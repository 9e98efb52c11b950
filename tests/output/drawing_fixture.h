// Alignments built by hand for the drawing and report tests.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "costs/frequencies.h"
#include "ground/run_context.h"
#include "model/element.h"
#include "model/sequence.h"
#include "model/symbol.h"
#include "output/horizontal.h"
#include "support/test_support.h"

namespace kv17::testing {

// One row of a column: the row's pattern and the position of the symbol it
// shows there (-1 for none).
struct cell {
  sequence* pattern;
  int index;
};

// A column whose text is that of its first present symbol.
inline symbol* make_column(const std::vector<cell>& cells) {
  std::string text;
  for (const cell& c : cells) {
    if (c.index >= 0) {
      text = c.pattern->child_at(c.index)->as_symbol()->text;
      break;
    }
  }
  symbol* column = new symbol(text, static_cast<int>(cells.size()), -1);
  for (size_t j = 0; j < cells.size(); ++j) {
    row_entry& e = column->get_al_el(static_cast<int>(j));
    e.original_pattern = cells[j].pattern;
    if (cells[j].index >= 0) e.sym = cells[j].pattern->child_at(cells[j].index)->as_symbol();
  }
  column->set_symbol_matches();
  return column;
}

// An alignment of the given columns.
inline std::unique_ptr<sequence> make_alignment(const std::vector<std::vector<cell>>& columns,
                                                int depth) {
  auto a = std::make_unique<sequence>();
  a->sequence_depth = depth;
  for (const auto& c : columns) a->append(make_column(c));
  return a;
}

// An alignment whose row j shows rows[j] throughout; columns[c][j] is the
// position in rows[j] of the symbol column c shows in row j, or -1.
inline std::unique_ptr<sequence> align(const std::vector<sequence*>& rows,
                                       const std::vector<std::vector<int>>& columns) {
  std::vector<std::vector<cell>> cells;
  for (const auto& c : columns) {
    std::vector<cell> col;
    for (size_t j = 0; j < rows.size(); ++j) col.push_back({rows[j], c[j]});
    cells.push_back(col);
  }
  return make_alignment(cells, static_cast<int>(rows.size()));
}

// Fresh run state with a corpus of New and Old patterns that the tests fill.
class DrawingTest : public Kv17Test {
 protected:
  void SetUp() override {
    Kv17Test::SetUp();
    make_empty_corpus();
  }

  void TearDown() override {
    // The alphabet of the abbreviation tests.
    delete costs().alphabet;
    costs().alphabet = nullptr;
    Kv17Test::TearDown();
  }

 public:
  sequence* add_new(std::initializer_list<const char*> texts) {
    sequence* p = make_pattern(texts);
    run().New->append(p);
    return p;
  }
  sequence* add_old(std::initializer_list<const char*> texts) {
    sequence* p = make_pattern(texts);
    run().Old->append(p);
    return p;
  }
  // A pattern of n symbols named prefix0, prefix1, ...
  sequence* add_numbered(group* g, const std::string& prefix, int n) {
    sequence* p = new sequence();
    for (int i = 0; i < n; ++i) {
      symbol* s = new symbol(prefix + std::to_string(i), 1, -1);
      p->append(s);
    }
    g->append(p);
    return p;
  }

  // Horizontal drawings with the given line and section lengths.
  void use_horizontal(int chars_length, int section_length) {
    test_settings().ALIGNMENT_FORMAT = 'H';
    test_settings().WRITE_AL_CHARS_LENGTH = chars_length;
    test_settings().WRITE_SECTION_CHARS_LENGTH = section_length;
    free_drawing_buffers();
    allocate_drawing_buffers();
  }
};

}  // namespace kv17::testing
