// The optional outputs of a run, a JSON record and an HTML view of its
// results: asked for before the run, their files held when it starts and
// written when it ends, whichever way it ends, once the report is closed.
//
// Each is written whole to a temporary file beside it and renamed over it
// (ground/output_file.h), so that it is never seen half-written. A run that
// ends without writing one (refused at its start, or the writing failed)
// leaves a file that was there as it was, and removes one it created; a
// failed write says so on standard error.
#pragma once

#include <string>
#include <vector>

namespace kv17 {

// Asks the next run for a JSON record and/or an HTML view (an empty path
// asks for neither of the two). The request holds until a run starts.
void request_results(const std::string& json_path, const std::string& html_path);

// At the start of a run, given its four file names: when outputs were asked
// for, starts collecting, holds their files without emptying them (one that
// cannot be opened ends the run: "Unable to open JSON file.\n" or "Unable
// to open HTML file.\n") and has them written at the end of the run. Does
// nothing otherwise. Gives "" or, when another run holds one of the files,
// its role and path ("JSON file r.json"): the caller then refuses the run
// (cancel_results).
std::string start_results(const std::vector<std::string>& file_names);

// For a run that stops before it does anything (another run holds one of
// its outputs): writes neither file, removes those this run created, and
// leaves files that existed as they were.
void cancel_results();

// Forgets the collected results of a run that did not end through end_run;
// a pending request stays.
void reset_results_state();

}  // namespace kv17
