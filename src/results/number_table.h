// Pieces of text kept per number, so that each value of a figure that
// stands many times in a page or record is converted to text once.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "results/text_buffer.h"

namespace kv17 {

// A table from doubles (told apart by their bits: 0.0 and -0.0 are two
// entries) to the span of their text: open addressing in one array, so that
// an entry costs no allocation of its own (as a std::unordered_map, whose
// entries are nodes of their own, the record of the grammar example cost
// 5,200 instructions more, 2027-01-04).
class number_table {
 public:
  // The span kept for value: length 0 when the value is new, for the caller
  // to fill in. The reference holds until the next call.
  text_span& slot(double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    if (2 * (used_ + 1) > entries_.size()) grow();
    const std::size_t mask = entries_.size() - 1;
    for (std::size_t i = place(bits, mask);; i = (i + 1) & mask) {
      entry& e = entries_[i];
      if (!e.taken) {
        e.taken = true;
        e.bits = bits;
        ++used_;
        return e.span;
      }
      if (e.bits == bits) return e.span;
    }
  }

 private:
  struct entry {
    std::uint64_t bits = 0;
    bool taken = false;
    text_span span;
  };

  // The home of a key: the high bits of its product with an odd constant.
  static std::size_t place(std::uint64_t bits, std::size_t mask) {
    return static_cast<std::size_t>((bits * 0x9E3779B97F4A7C15ull) >> 32) & mask;
  }

  void grow() {
    std::vector<entry> old(entries_.empty() ? 64 : 2 * entries_.size());
    old.swap(entries_);
    const std::size_t mask = entries_.size() - 1;
    for (const entry& e : old) {
      if (!e.taken) continue;
      std::size_t i = place(e.bits, mask);
      while (entries_[i].taken) i = (i + 1) & mask;
      entries_[i] = e;
    }
  }

  std::vector<entry> entries_;  // a power of two of them, at most half taken
  std::size_t used_ = 0;
};

}  // namespace kv17
