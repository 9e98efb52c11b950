// Pieces of text kept per number, so that each value of a figure that
// stands many times in a page or record is converted to text once.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "results/text_buffer.h"

namespace kv17 {

// A table from doubles (told apart by their bits: 0.0 and -0.0 are two
// entries) to the span of their text. Open addressing over a power of two
// entries, never more than half full.
class number_table {
 public:
  number_table() : entries_(64) {}

  // The span kept for value: length 0 when the value is new, for the caller
  // to fill in.
  text_span& slot(double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    if (2 * (used_ + 1) > entries_.size()) grow();
    entry& e = find(bits);
    if (!e.used) {
      e.used = true;
      e.bits = bits;
      ++used_;
    }
    return e.where;
  }

 private:
  struct entry {
    std::uint64_t bits = 0;
    bool used = false;
    text_span where;
  };

  entry& find(std::uint64_t bits) {
    const std::size_t mask = entries_.size() - 1;
    std::size_t i = ((bits * 0x9E3779B97F4A7C15ull) >> 40) & mask;
    while (entries_[i].used && entries_[i].bits != bits) i = (i + 1) & mask;
    return entries_[i];
  }

  void grow() {
    std::vector<entry> old(entries_.size() * 2);
    old.swap(entries_);
    for (const entry& e : old)
      if (e.used) find(e.bits) = e;
  }

  std::vector<entry> entries_;
  std::size_t used_ = 0;
};

}  // namespace kv17
