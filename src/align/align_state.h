// The align part of a run context, beside the hit structure and the
// alignment being formed (align/hit_structure.h, align/forming.h): the
// tables of matching, the hit being placed and the alignments of the cycle
// by signature.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ground/run_context.h"

namespace kv17 {

class sequence;
class symbol;
struct el_pos;

// The symbols of the pair being compared by bracket or XML-style matching,
// by position.
struct matching_state {
  std::vector<symbol*> dp_array;
  std::vector<symbol*> tp_array;
  int dp_count = 0;
  int tp_count = 0;
  // The driving symbols of plain matching (within the window) with their
  // text numbers and positions, read once per driver (driving_symbols): a
  // driver meets every target in turn. After them stands one more entry, with the
  // number after the greatest (stop_id): the walk of a pair makes that
  // number present in the target for the time of the pair, so that the walk
  // over the driving symbols stops at it without a test of its own.
  struct driving_entry {
    int id;
    int d;
    symbol* ds;
  };
  std::vector<driving_entry> drivers;
  int stop_id = 0;  // 0 when there are no driving symbols
  // The mark of the symbols held by the current driving alignment's columns
  // (symbol::driver_mark), 0 when the driver has no rows.
  int driver_mark = 0;
  // For every symbol the columns of the cycle's drivers hold, the columns of
  // target alignments holding it, chained from symbol::holders_first through
  // holder_next (-1 ends a chain); made by list_target_columns, with
  // holders_stamp (-1 while there are none: no sequence or symbol carries
  // it).
  std::vector<symbol*> holder_columns;
  std::vector<int> holder_next;
  int holders_stamp = -1;
  // holders_stamp while the current driver has marked the listed target
  // columns (every symbol its columns hold has its holders listed), else -1.
  int marked_stamp = -1;
  // By sequence identifier: 1 for a driver already matched in the current
  // cycle (it has been compared with the retained alignments after it from its
  // side), 0 otherwise; set as each driver is done and cleared at the end of
  // the cycle's matching, so every entry is 0 between cycles. The table ends
  // after the greatest identifier marked.
  std::vector<char> done_in_cycle;
};

// What the hits of a driver are placed with (FAIL_SCORE, the cycle, the
// rows), and what the scores of a node below a node other than the root take
// from the current hit, read once for each add_hit_to_hit_structure.
struct placing_hit {
  double fail = 0.0;
  // A new node below a node other than the root has the NSC of that node
  // plus nsc_add and its EC minus ec_sub. Where the hit adds nothing these
  // are -0.0 and +0.0, which leave every score as it is (its sign too).
  double nsc_add = 0.0;      // first cycle: the driving symbol's bit_cost
  double ec_sub = 0.0;       // later cycles, with an ID symbol: the target symbol's bit_cost
  bool first_cycle = false;  // the hit is one of cycle 1
  int fe_sort = 0;           // fe_sort before the hit
  // The rows the new nodes fit in, or less than any count when a new node
  // found no free slot, so that the hit's end passes the one test of both.
  int rows = 0;
  // The rows a new child of the root fits in without the checks of a free
  // slot: the number of slots when the slot tables have that many entries,
  // else 0 (set by begin_placing_hits; 0 after the tables are made).
  int root_rows = 0;
  bool after_purge = false;  // the hit is being placed again after a purge
};

// The alignments stored in the leaf slots of the cycle, in the order they
// were stored, with their signatures.
struct noted_alignment {
  int slot;
  sequence* alignment;
};
struct duplicate_search_state {
  static constexpr size_t kFirstBuckets = 16;  // grown as alignments are noted
  std::vector<noted_alignment> noted;
  std::vector<uint64_t> signatures;  // one per noted alignment
  // The noted alignments by signature: per bucket (the low bits of the
  // signature) the last noted, and per noted alignment the one noted before
  // it in its bucket (-1 ends a chain).
  std::vector<int> bucket_last = std::vector<int>(kFirstBuckets, -1);
  std::vector<int> bucket_before;
  // The alignment find_matching_alignment was last given and its signature,
  // for keep_leaf_alignment to take when it is given that alignment next.
  const sequence* signed_alignment = nullptr;
  uint64_t signed_signature = 0;
  // Scratch of one signature (the running hashes of rows beyond those kept
  // on the stack) and of one search (the slot alignments repeated).
  std::vector<uint64_t> many_rows;
  std::vector<int> repeated;
};

struct align_state {
  matching_state matching;
  // The last mark given (symbol::driver_mark), for the whole run, so that a
  // symbol never carries a mark that could be given again.
  int last_driver_mark = 0;
  // The last stamp of the lists of target columns (matching_state), the same
  // way.
  int last_holders_stamp = 0;
  duplicate_search_state duplicates;
};

}  // namespace kv17
