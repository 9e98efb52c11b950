// The drawings' part of a run context: the key of abbreviations, the
// working storage of the horizontal drawings and the line of the vertical
// ones. All of it lives for the whole run.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "ground/run_context.h"

namespace kv17 {

class sequence;
class symbol;
struct el_pos;

// One distinct symbol text with its marks, its core and their abbreviations.
struct key_entry {
  std::string text;
  std::string prefix;
  std::string suffix;
  std::string core;
  std::string core_abbreviation;
  std::string abbreviation;
};

// The key of the run: its entries in alphabet order, and the first entry of
// every text for abbreviation_of.
struct abbreviation_state {
  std::vector<key_entry> key_array;
  std::unordered_map<std::string, int> first_by_text;
};

constexpr int kDrawingLines = 100;
constexpr int kMaskLines = 50;
constexpr int kRow0Limit = 1000;

// A symbol that row 0 shows, with the pattern it comes from (written
// before it is read: the entries below row_0_count).
struct row_0_entry {
  symbol* sym;
  sequence* pattern;
};

// Where the drawing of one alignment row has got to.
struct row_cursor {
  sequence* pattern = nullptr;
  el_pos* cursor = nullptr;  // last symbol of the pattern drawn so far
  int next_position = 0;
  bool finished = false;
};

// The working storage of the horizontal drawings, allocated once for the run.
// Every line remembers how far it may hold non-blank characters, so that
// blanking a whole line costs only what was written into it.
struct drawing_buffers {
  bool allocated = false;
  int width = 0;                  // W: the characters of a line the drawing may use
  int line_length = 0;            // W plus the spare room of the truncation mark
  std::unique_ptr<char[]> chars;  // kDrawingLines lines of line_length
  std::unique_ptr<char[]> mask;   // kMaskLines lines of width
  int chars_dirty[kDrawingLines] = {};
  int mask_dirty[kMaskLines] = {};
  row_0_entry row_0_array[kRow0Limit];
  int row_0_count = 0;
  int row_0_next = 0;
  row_cursor row_cursor_array[kMaskLines];
  std::string section_line;  // one line of a section, as it is printed
};

struct output_state {
  abbreviation_state key;
  drawing_buffers drawing;
  // The line buffer shared by every vertical drawing (grown once to its
  // largest size), and whether the limits of that drawing end the run (the
  // report's drawing) or are passed over (other views of the same rows).
  std::string line_buffer;
  bool enforce_limits = true;
  // When set, shown every alignment the report prints with its scores.
  void (*scored_alignment_observer)(sequence& alignment) = nullptr;
};

inline output_state& output() {
  return *ctx().output;
}

}  // namespace kv17
