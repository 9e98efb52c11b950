// One search cycle of a window: matching, forming, selection, combination.
#pragma once

namespace kv17 {

bool run_cycle();
bool make_alignments();
bool max_unsupported_cycles_reached();

}  // namespace kv17
