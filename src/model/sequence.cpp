#include "model/sequence.h"

#include <charconv>

#include "ground/report.h"
#include "model/text_ids.h"

namespace kv17 {

sequence::sequence() {
  identifier = identifiers().sequence++;
}

sequence::~sequence() {
  delete_children();
}

sequence* sequence::clone() {
  sequence* s = new sequence();
  // Children are cloned, not shared, because each sequence deletes its own; the two source
  // pointers below stay shared.
  s->copy_compound(*this);
  s->NSC = NSC;
  s->EC = EC;
  s->CR = CR;
  s->CD = CD;
  s->category = category;
  s->sequence_depth = sequence_depth;
  s->absolute_p = absolute_p;
  s->driving_source = driving_source;
  s->target_source = target_source;
  s->selection_mark = selection_mark;
  return s;
}

void sequence::write(int mode) {
  write_children("(", ")", mode);
}

void sequence::write_id() {
  report_id("ID", id_kind::sequence, identifier);
}

void write_id_or_nil(sequence* s) {
  if (s) {
    s->write_id();
  } else {
    report_puts("NIL");
  }
}

}  // namespace kv17
