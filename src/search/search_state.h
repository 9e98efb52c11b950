// The search's part of a run context: the selection table, the counter of
// combinations and the observer of composite alignments.
#pragma once

#include <unordered_map>
#include <utility>
#include <vector>

#include "ground/run_context.h"

namespace kv17 {

class element;
class group;
class sequence;

// Where a New symbol stands, found by identity of the symbol object.
struct new_symbol_index {
  int in_new_symbols = -1;  // position in new_symbols
  int in_pattern = -1;      // int_pos within its New pattern
};

// The selection table: for each New symbol (by its position in new_symbols)
// the best alignments of the cycle that match it, in CD order, at most
// KEEP_ROWS of them. Only the columns of New symbols met in the current cycle
// hold entries: each gets a block of KEEP_ROWS entries when it is first used,
// and the purge empties just those blocks. So any number of New symbols can
// be told apart, and emptying costs no more than filling.
struct selection_state_t {
  std::unordered_map<const element*, new_symbol_index> position_of;
  std::vector<int> block_of;       // per New symbol position: its block, or -1
  std::vector<int> block_column;   // per block: the New symbol position it serves
  std::vector<int> block_fill;     // per block: entries filled, from rank 0 on
  std::vector<sequence*> entries;  // rows_per_block entries per block
  int rows_per_block = 0;
  // The alignments make_alignments stored in leaf slots in this cycle, and
  // slot_order_decides_selection's tables, kept from cycle to cycle.
  std::vector<sequence*> held;
  std::vector<double> held_cds;
  std::vector<std::pair<int, double>> held_entries;  // New symbol position, CD
  std::vector<double> deciding_cds;                  // the CDs whose slot order can matter
};

// Run-wide state of combining: the counter of combination identifiers.
struct combination_state_t {
  int next_C_ID = 1;
};

struct search_state {
  selection_state_t selection;
  combination_state_t combining;
  // When set, shown each composite alignment once its category and its New
  // order are known, with the alignments it was made of (in order);
  // accepted when it joins the current alignments.
  void (*composite_observer)(sequence& composite, bool accepted, group& parts) = nullptr;
  // When set, shown the start of each cycle (ended false: its drivers are in
  // run.driving_alignments) and its end (ended true: its survivors handed
  // over to run.retained_alignments, run.tally complete).
  void (*cycle_observer)(bool ended) = nullptr;
};

}  // namespace kv17
