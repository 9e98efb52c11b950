// A pattern (one row of symbols) or an alignment (columns of several rows).
#pragma once

#include <memory>

#include "model/element.h"

namespace kv17 {

// Categories of an alignment.
constexpr int FULL_A = 1;
constexpr int FULL_B = 2;
constexpr int FULL_C = 3;
constexpr int PARTIAL = 4;

struct text_index;

class sequence : public scored_compound {
 public:
  int category = -1;        // FULL_A .. PARTIAL, or -1 before it is graded
  int selection_mark = -1;  // 0 kept, 1 kept and driving, -1 not selected
  int sequence_depth = 1;   // rows: 1 for a pattern
  // Scratch of matching: the stamp of the lists of target columns
  // (align/matching.h, list_target_columns) that hold its columns.
  int holders_stamp = 0;
  double absolute_p = -1.0;
  sequence* driving_source = nullptr;  // not owned: what drove its forming
  sequence* target_source = nullptr;   // not owned: its target
  // Scratch of matching, used only by align's plain matching: its positions
  // by text, made when it is first matched as a target (model/text_ids.h);
  // not copied by clone. Kept here because a table in align rebuilt at each
  // cycle costs more than the bench cases allow.
  std::unique_ptr<text_index> by_text;

  // Takes the next sequence identifier.
  sequence();
  // Deletes its children (symbols or columns).
  ~sequence() override;

  // A copy with its own identifier: clones of the children, the scores, the
  // depth, the category, the sources and the selection mark.
  sequence* clone() override;
  void write(int mode) override;
  void write_id() override;
};

// Writes the identifier of s ("ID" and its number), or "NIL" when there is none.
void write_id_or_nil(sequence* s);

// Lists elements owned elsewhere: cleared (not deleting the members) before
// it is destroyed.
inline void delete_reference_list(compound*& list) {
  if (list) {
    list->clear();
    delete list;
    list = nullptr;
  }
}

}  // namespace kv17
