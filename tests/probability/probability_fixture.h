// Hand-built corpora and alignments for the probability tests: patterns are
// kept in the corpus, alignments in retained_alignments, so that the end of
// a run (or of a test) releases them all.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "ground/run_context.h"
#include "support/alignment_builder.h"
#include "support/test_support.h"

namespace kv17::testing {

class AlignmentTest : public Kv17Test {
 protected:
  void SetUp() override {
    Kv17Test::SetUp();
    make_empty_corpus();
    run().retained_alignments = new group();
  }

  // A pattern in New (or Old) of data symbols that cost one bit each.
  sequence* new_pattern(const std::vector<const char*>& texts) {
    return add_pattern(run().New, texts);
  }
  sequence* old_pattern(const std::vector<const char*>& texts) {
    return add_pattern(run().Old, texts);
  }

  // Makes the symbol at position pos of the pattern an identification
  // symbol of the given bit cost.
  static void make_id(sequence* pattern, int pos, double bit_cost) {
    symbol* s = pattern->child_at(pos)->as_symbol();
    s->status = ID;
    s->bit_cost = bit_cost;
  }

  // An alignment of the given rows (row 0 the New pattern). Each column
  // lists, row by row, the position in the row's pattern of the symbol it
  // holds, or -1. The rows are linked as the forming of alignments links them.
  // The alignment is not retained (see retain).
  static sequence* make_alignment(const std::vector<sequence*>& rows,
                                  const std::vector<std::vector<int>>& columns) {
    return build_alignment(rows, columns, linking::as_formed).release();
  }

  // Hands the alignment to retained_alignments and sets its scores from an
  // EC (absolute P = 2^-EC).
  static sequence* retain(sequence* a, double nsc, double ec) {
    a->NSC = nsc;
    a->EC = ec;
    a->CD = nsc - ec;
    a->CR = nsc / ec;
    a->absolute_p = 1.0 / std::pow(2.0, ec);
    run().retained_alignments->append(a);
    return a;
  }

  // The symbol texts of row r of an alignment, "-" for an empty entry.
  static std::string row_texts(sequence& a, int r) {
    std::string out;
    el_pos* walk = nullptr;
    while (element* e = a.next_from(walk)) {
      symbol* s = static_cast<symbol*>(e)->get_al_el(r).sym;
      if (!out.empty()) out += ' ';
      out += s ? s->text : "-";
    }
    return out;
  }

  static std::string id_of(compound& c) { return "ID" + std::to_string(c.identifier); }

 private:
  static sequence* add_pattern(group* owner, const std::vector<const char*>& texts) {
    sequence* p = new sequence();
    owner->append(p);
    for (const char* t : texts) {
      symbol* s = new symbol(t, 1, -1);
      s->status = CONTENTS;
      s->type = DATA_SYMBOL;
      s->bit_cost = 1.0;
      p->append(s);
    }
    return p;
  }
};

}  // namespace kv17::testing
