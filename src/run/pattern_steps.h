// The steps of a run that a worker of the parallel New patterns repeats in
// its own run context (run/parallel_patterns.h), as the driver runs them.
#pragma once

#include <string>

#include "ground/run_context.h"

namespace kv17 {

class sequence;
struct results_record;

// Puts the current context where the run of main stands at its first New
// pattern: main's settings, the corpus read from corpus_bytes (the bytes
// main read), the run-wide objects, the corpus listed, the costs prepared
// and the checks made, in main's order, so that every object has main's
// identifier. The report goes to capture; what main's record collects,
// record collects (none: nothing).
void prepare_pattern_worker(const run_context& main, const std::string& corpus_bytes,
                            std::string& capture, results_record* record);

// The New pattern p in its windows, its best alignments printed, and (unless
// is_last) the retained alignments emptied.
void process_new_pattern(sequence& p, bool is_last);

// The end of the processing once every New pattern is done: "END OF
// PROCESSING", the probabilities, the record's end of processing and the
// statistics.
void finish_processing();

}  // namespace kv17
