// The row entries of a column: what each row of an alignment holds in that
// column. Columns are made and deleted by the million, so their entries come
// from free lists of blocks of each size instead of one heap allocation per
// column.
#pragma once

#include <cstddef>

namespace kv17 {

class sequence;
class symbol;

// What one row of a column holds.
struct row_entry {
  symbol* sym = nullptr;  // not owned: belongs to the row's pattern
  int same_column_above = -1;
  int same_column_below = -1;
  sequence* original_pattern = nullptr;  // not owned
};

// A fixed-size array of row entries, grown only by resize and push_back.
// Copies copy the entries (which point to the same symbols and patterns).
class row_array {
 public:
  row_array() = default;
  // count empty entries.
  explicit row_array(int count);
  row_array(const row_array& other);
  row_array(row_array&& other) noexcept;
  row_array& operator=(const row_array& other);
  row_array& operator=(row_array&& other) noexcept;
  ~row_array();

  std::size_t size() const { return static_cast<std::size_t>(size_); }
  bool empty() const { return size_ == 0; }
  row_entry& operator[](std::size_t i) { return data_[i]; }
  const row_entry& operator[](std::size_t i) const { return data_[i]; }
  row_entry* begin() { return data_; }
  row_entry* end() { return data_ + size_; }
  const row_entry* begin() const { return data_; }
  const row_entry* end() const { return data_ + size_; }

  // Keeps the first entries; new ones are empty.
  void resize(std::size_t count);
  void push_back(const row_entry& entry);

 private:
  row_entry* data_ = nullptr;
  int size_ = 0;
  int capacity_ = 0;
};

}  // namespace kv17
