// A symbol of the corpus, or a column of an alignment: a column is a symbol
// holding one row entry per row of its alignment.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "model/block_pool.h"
#include "model/element.h"
#include "model/row_array.h"

namespace kv17 {

class sequence;

// Symbol types.
constexpr int CODE_SYMBOL = 1;
constexpr int DATA_SYMBOL = 2;
constexpr int LB = 3;
constexpr int RB = 4;
constexpr int LXB = 5;
constexpr int RXB = 6;
// Symbol statuses.
constexpr int ID = 1;
constexpr int CONTENTS = 2;
constexpr int BM = 3;

class symbol : public element {
 public:
  // Scratch of matching (see holders_first below), declared first so that
  // it takes the room element leaves after its fields.
  int holders_stamp = 0;
  std::string text;
  double bit_cost = 0.0;
  int type = -1;
  int status = -1;
  int sequence_depth = 1;
  int hit_node_id = -1;
  row_array rows;  // present only when depth is neither 1 nor -1
  bool is_a_hit = false;
  int bracket_partner = -1;
  int text_id = -1;  // the number of its text (model/text_ids.h), -1 until asked for
  // Scratch of matching, set and read only by align's plain matching
  // (align/matching.cpp): the driving alignment (by the number matching gave
  // it) whose columns hold this symbol, and the position of that column
  // (kSeveralColumns when more than one holds it). Kept here because a table
  // beside the symbols costs more than the bench cases allow.
  // For a column of a target alignment the two say the same of the symbols
  // of its rows: a driver whose columns hold one of them marks the column,
  // with the driving column that holds it (kSeveralColumns when more than
  // one may).
  int driver_mark = 0;
  int driver_column = -1;
  static constexpr int kSeveralColumns = -2;
  // For a symbol of a pattern: the first of the target columns whose rows
  // hold it (matching_state::holder_columns), while holders_stamp is the
  // stamp of the lists. (With holders_stamp where it stands, the scratch
  // adds nothing to the size of a symbol.)
  int holders_first = -1;

  // A symbol of a pattern (depth 1) or a column of depth rows, all empty.
  symbol(const char* text, int depth, int hit_node_id);
  symbol(const std::string& text, int depth, int hit_node_id);
  // A column of depth rows, all empty (or a symbol of a pattern, for depth
  // 1), with the text, text number, bit cost and type of source.
  symbol(const symbol& source, int depth, int hit_node_id);
  // A symbol of a pattern with its text and the number of that text.
  symbol(std::string_view text, int text_id_value) : text(text), text_id(text_id_value) {}

  // Symbols (the columns of alignments above all) come from a free list.
  static void* operator new(std::size_t size);
  static void operator delete(void* p, std::size_t size);

  symbol* clone() override;
  bool is_symbol() const override { return true; }
  symbol* as_symbol() override { return this; }
  int symbol_count() override { return 1; }
  double total_cost() override { return bit_cost; }
  void collect_symbols_into(group& target) override;
  void write(int mode) override;
  void set_cost(double cost) override { bit_cost = cost; }

  // A one-row copy of a column or symbol (text, cost, type, status, hit
  // mark), owned by the caller.
  symbol* single_row_copy();

  // Set the type (1 to 6, or -1 unset) and the status (1 to 3, or -1 unset);
  // any other value ends the run.
  void set_type(int new_type) {
    if (new_type != -1 && (new_type < 1 || new_type > 6))
      invalid_value("Invalid type for symbol::set_type");
    type = new_type;
  }
  void set_status(int new_status) {
    if (new_status != -1 && (new_status < 1 || new_status > 3))
      invalid_value("Invalid status for symbol::set_type");
    status = new_status;
  }

  // A column of an alignment has rows; a symbol of a pattern has none.
  bool has_rows() const { return sequence_depth != 1 && sequence_depth != -1; }
  // The entry, or the symbol, of row; a symbol without rows or a row outside
  // them ends the run.
  row_entry& get_al_el(int row) {
    if (!has_rows() || row < 0 || row >= static_cast<int>(rows.size()))
      row_out_of_range("Invalid value for row in get_al_el");
    return rows[row];
  }
  symbol* get_row_symbol(int row) {
    if (!has_rows() || row < 0 || row >= static_cast<int>(rows.size()))
      row_out_of_range("Invalid value for row in get_row_symbol");
    return rows[row].sym;
  }
  // The position of row's symbol in its pattern, or -1 for an empty row.
  int row_pos(int row);

  // Links the filled rows of a column and sets is_a_hit. Ends the run for a
  // column without rows filled.
  void set_symbol_matches();

 private:
  // Ends the run with message (the row asked for is not there).
  [[noreturn]] static void row_out_of_range(const char* message);
  // Ends the run with message (a type or status out of range).
  [[noreturn]] static void invalid_value(const char* message);
};

// True when s is an XML-style bracket, opening or closing.
inline bool is_xml_tag(const symbol* s) {
  return s && (s->type == LXB || s->type == RXB);
}

}  // namespace kv17
