// The model's part of a run context: the identifier counters, the text of
// a compound being written, and the scratch tables of the index by text.
#pragma once

#include <cstddef>
#include <vector>

#include "ground/report.h"
#include "ground/run_context.h"

namespace kv17 {

// The identifier counters of the classes that number their objects.
struct identifier_counters {
  int group = 1;
  int sequence = 1;
  int hit_node = 1;
};

// The text a write of a compound makes, gathered and handed to the report
// in large pieces: the wrapping of write_wrapped, worked out on the column
// the report had when the outermost write began.
struct notation_buffer {
  int depth = 0;  // writes of compounds under way
  int column = 0;
  size_t length = 0;
  char data[4096];

  void append(const char* text, size_t n);
  // As write_wrapped continuing the line.
  void put(const char* text, size_t n) {
    if (wrap_before(column, n)) append("\n", 1);
    append(text, n);
  }
};

struct model_state {
  identifier_counters identifiers;  // whole run
  notation_buffer notation;         // one write of a compound
  // Scratch of building an index by text (model/text_ids.cpp): the text
  // numbers by position, and the last position seen of each text.
  std::vector<int> index_ids;
  std::vector<int> index_last_of_text;
};

inline model_state& model() {
  return *ctx().model;
}
inline identifier_counters& identifiers() {
  return ctx().model->identifiers;
}

}  // namespace kv17
