// Run-wide lists, counters and references shared by the subsystems of a run.
#pragma once

#include <cstdio>
#include <vector>

namespace kv17 {

class group;
class sequence;
class hit_node;

struct run_state_t {
  // The three input files (the report has its own sink, ground/report.h).
  FILE* corpus_file = nullptr;
  FILE* parameters_file = nullptr;
  FILE* latex_file = nullptr;

  // The loaded corpus: New is its first child, Old its second.
  group* corpus = nullptr;
  group* New = nullptr;
  group* Old = nullptr;
  bool id_marks_seen = false;  // some unquoted symbol carried "!"

  // Run-wide objects, created by the driver in this order.
  hit_node* hit_template = nullptr;
  hit_node* hit_root = nullptr;
  group* current_alignments_from_parsing = nullptr;  // owns its members
  group* retained_alignments = nullptr;              // owns its members
  group* driving_alignments = nullptr;               // refers
  sequence* new_symbols = nullptr;                   // refers to every New symbol
  group* used_combinations = nullptr;                // owns its combinations
  group* drivers_done_this_cycle = nullptr;          // refers
  group* hit_sequences = nullptr;
  group* new_hit_sequences = nullptr;

  sequence* current_new_pattern = nullptr;
  int new_pattern_count = 0;
  int new_symbol_count = 0;
  int pattern_number = 0;
  int window_number = 0;
  int cycle_number = 0;
  int current_symbol_count = 0;
  int window_start = 0;
  int window_end = 0;
  sequence* best_alignment = nullptr;
  int retained_alignment_count = 0;

  // Statistics counted before the corpus is listed.
  int new_symbols_in_corpus = 0;
  int old_symbols_in_corpus = 0;
  int new_patterns_in_corpus = 0;
  int old_patterns_in_corpus = 0;

  // Alignments taken out of retained_alignments that must stay alive until
  // the end of the run (the best alignment of an earlier New pattern when
  // each alignment holds one New pattern). Owned.
  std::vector<sequence*> kept_alive;
};

extern run_state_t run;

// Writes the cycle label "PATTERN p, WINDOW w, CYCLE c" and flushes.
void write_cycle_label();

}  // namespace kv17
