// A pattern (one row of symbols) or an alignment (columns of several rows).
#pragma once

#include "model/element.h"

namespace kv17 {

// Categories of an alignment.
constexpr int FULL_A = 1;
constexpr int FULL_B = 2;
constexpr int FULL_C = 3;
constexpr int PARTIAL = 4;

class sequence : public scored_compound {
 public:
  int category = -1;
  int selection_mark = -1;
  int sequence_depth = 1;
  double absolute_p = -1.0;
  sequence* driving_source = nullptr;  // not owned
  sequence* target_source = nullptr;   // not owned

  sequence();
  ~sequence() override;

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
