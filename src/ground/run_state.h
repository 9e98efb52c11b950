// The run-wide state that several subsystems share, grouped by how long it
// lives: the whole run, one New pattern and its windows, one cycle. It is a
// part of the run context (ground/run_context.h), which lists the others.
#pragma once

#include <cstdio>
#include <vector>

namespace kv17 {

class group;
class sequence;
class hit_node;

// Why forming refused the alignment of a leaf (a duplicate is counted apart).
enum refusal_reason {
  kRefusedMismatch,      // the hit sequence skips both patterns or misses their ends
  kRefusedOutOfOrder,    // its New symbols are out of order
  kRefusedGapsTooLarge,  // MAX_NEW_GAP or MAX_OLD_GAP
  kRefusedPartial,       // partial, while data symbols must all be matched
  kRefusedFailScore,     // CD at or below FAIL_SCORE
  kRefusalReasons
};

// What the search of the current cycle has done so far: plain counters,
// set back to zero when a cycle starts (the search itself reads none of
// them; the results record takes them at the end of each cycle).
struct cycle_tally {
  long long hits_added = 0;  // hits added to the hit structure
  long long purges = 0;      // purges of the hit structure
  long long leaves = 0;      // leaves of the hit structure when forming began
  long long formed = 0;      // alignments formed
  long long refused[kRefusalReasons] = {};
  long long duplicates = 0;  // alignments equal to one formed earlier
};

struct run_state_t {
  // --- The whole run -------------------------------------------------------

  // The input files, opened by the driver and closed by end_run (the report
  // has its own sink, ground/report.h).
  FILE* corpus_file = nullptr;
  FILE* parameters_file = nullptr;
  FILE* latex_file = nullptr;

  group* corpus = nullptr;     // owned: the loaded corpus, with every pattern and symbol
  group* New = nullptr;        // the corpus's first child (owned by corpus)
  group* Old = nullptr;        // the corpus's second child (owned by corpus)
  bool id_marks_seen = false;  // some unquoted symbol of the corpus carried "!"

  group* retained_alignments = nullptr;  // owns the alignments that survived a cycle
  group* driving_alignments = nullptr;   // refers: those that drive the next cycle
  sequence* new_symbols = nullptr;       // refers to every New symbol, in corpus order
  // Owned: alignments taken out of retained_alignments that must stay alive to
  // the end of the run (the best alignment of an earlier New pattern when
  // each alignment holds one New pattern).
  std::vector<sequence*> kept_alive;

  int new_pattern_count = 0;         // children of New, counted once after loading
  int new_symbol_count = 0;          // members of new_symbols
  int retained_alignment_count = 0;  // alignments retained by the last selection

  // Statistics counted before the corpus is listed.
  int new_symbols_in_corpus = 0;
  int old_symbols_in_corpus = 0;
  int new_patterns_in_corpus = 0;
  int old_patterns_in_corpus = 0;

  // --- One New pattern and its windows ---------------------------------------

  sequence* current_new_pattern = nullptr;  // the New pattern in progress (in New), or none
  int pattern_number = 0;                   // from 1, for the cycle label
  int current_symbol_count = 0;             // symbols of current_new_pattern
  int window_number = 0;                    // from 1 within the New pattern
  int window_start = 0;                     // first position of the window
  int window_end = 0;                       // position after the window's last
  group* used_combinations = nullptr;       // owns the combinations used in this window
  sequence* best_alignment = nullptr;       // refers: best retained alignment so far, or none

  // --- One cycle -----------------------------------------------------------

  int cycle_number = 0;                              // from 1 within the window
  group* current_alignments_from_parsing = nullptr;  // owns the alignments of this cycle
  group* drivers_done_this_cycle = nullptr;          // refers: drivers matched (empty between)
  group* hit_sequences = nullptr;      // owns the bracket-mode hit sequences of a pair
  group* new_hit_sequences = nullptr;  // owns those being extended by the current hit
  cycle_tally tally;                   // what this cycle has done so far
};

// Writes the cycle label "PATTERN p, WINDOW w, CYCLE c" and flushes.
void write_cycle_label();

}  // namespace kv17
