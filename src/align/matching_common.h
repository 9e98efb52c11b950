// What plain, bracket and XML-style matching share: the limits of a pair,
// the tables of the pair being compared and the rule of two matching symbols.
#pragma once

#include "align/align_state.h"
#include "ground/run_context.h"
#include "model/sequence.h"
#include "model/symbol.h"
#include "model/text_ids.h"

namespace kv17 {

// Largest pattern that can drive or be a target (in symbols, exclusive), and
// the size of the tables of symbols by position.
constexpr int kMaxColumns = 200;
constexpr int kPositionTableSize = 1000;

// The matching part of the run's state.
inline matching_state& matching() {
  return ctx().align->matching;
}

// Stores the symbols of driving and of target by position in the tables of
// matching (dp_array and tp_array, with their counts). Ends the run when
// either has kPositionTableSize symbols or more.
void fill_pair(sequence& driving, sequence& target);

// True when a and b (of sequences of depth_a and depth_b rows) are the same
// symbol or hold one symbol in common among their rows.
inline bool share_row_symbol(symbol& a, int depth_a, symbol& b, int depth_b) {
  if (&a == &b) return true;
  if (depth_a == 1 && depth_b == 1) return false;
  if (depth_a == 1) {
    for (const row_entry& r : b.rows)
      if (r.sym == &a) return true;
    return false;
  }
  if (depth_b == 1) {
    for (const row_entry& r : a.rows)
      if (r.sym == &b) return true;
    return false;
  }
  for (const row_entry& ra : a.rows) {
    if (!ra.sym) continue;
    for (const row_entry& rb : b.rows)
      if (rb.sym == ra.sym) return true;
  }
  return false;
}

// True when the two symbols have the same text and do not show one and the
// same symbol in any row (which would match a symbol with itself).
inline bool symbols_match(sequence& driving, symbol& ds, sequence& target, symbol& ts) {
  // Equal texts have equal numbers.
  return text_id(ds) == text_id(ts) &&
         !share_row_symbol(ds, driving.sequence_depth, ts, target.sequence_depth);
}

// Frees the position and hash tables of matching (start-up state).
void reset_matching_state();

}  // namespace kv17
