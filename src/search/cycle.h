// One search cycle of a window: matching, forming, selection, combination,
// and the hand-over of the survivors to the alignments kept for the New
// pattern.
#pragma once

namespace kv17 {

struct run_context;

// Runs one cycle of the run in c; true when another cycle of the same window
// is wanted. c.run.tally counts what the cycle does.
bool run_cycle(run_context& c);

// (search_state::cycle_observer is shown the start and the end of each
// cycle.)

// Forms the new alignments of the cycle from the leaves of the hit structure;
// true when at least one was formed.
bool make_alignments(run_context& c);

// The stopping test on the number of cycles of a window.
bool max_unsupported_cycles_reached(run_context& c);

// The steps of a cycle after selection: notes the categories found, combines
// alignments when asked, orders the list by identifier and reports it.
void combine_and_list_selected(run_context& c);

// The end of every cycle: deletes the hit structure and hands the alignments
// of the cycle over to retained_alignments (the driving ones also to
// driving_alignments).
void hand_over_cycle_alignments(run_context& c);

}  // namespace kv17
