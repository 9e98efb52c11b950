// The steps of a run that a worker of the parallel New patterns repeats in
// its own run context (run/parallel_patterns.h), as the driver runs them.
#pragma once

#include <string>

#include "ground/run_context.h"
#include "run/parallel_patterns.h"

namespace kv17 {

class sequence;
struct results_record;

// Puts the current context where the run stands at its first New pattern:
// the run's settings, the corpus read from the bytes the run read, the
// run-wide objects, the corpus listed, the costs prepared and the checks
// made, in the run's order, so that every object has the run's identifier.
// The report goes to capture; record (none: nothing) collects what the
// run's record collects.
void prepare_pattern_worker(const worker_start& start, std::string& capture,
                            results_record* record);

// The New pattern p in its windows, its best alignments printed, and (unless
// is_last) the retained alignments emptied.
void process_new_pattern(sequence& p, bool is_last);

// The end of the processing once every New pattern is done: "END OF
// PROCESSING", the probabilities, the record's end of processing and the
// statistics.
void finish_processing();

}  // namespace kv17
