// The whole life of one run: command line, files, banner, settings, corpus,
// the loop over New patterns and windows, and the end of the run.
#pragma once

namespace kv17 {

// Runs KV17 with the given command line; returns the exit status.
int kv17_main(int argc, char** argv);

}  // namespace kv17
