// Pieces of text kept per number, so that each value of a figure that
// stands many times in a page or record is converted to text once.
#pragma once

#include <cstdint>
#include <cstring>
#include <unordered_map>

#include "results/text_buffer.h"

namespace kv17 {

// A table from doubles (told apart by their bits: 0.0 and -0.0 are two
// entries) to the span of their text.
class number_table {
 public:
  // The span kept for value: length 0 when the value is new, for the caller
  // to fill in.
  text_span& slot(double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return spans_[bits];
  }

 private:
  std::unordered_map<std::uint64_t, text_span> spans_;
};

}  // namespace kv17
