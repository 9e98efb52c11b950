// The whole life of one run: command line, files, banner, settings, corpus,
// the loop over New patterns and windows, and the end of the run.
#pragma once

namespace kv17 {

struct run_context;

// Runs KV17 with the given command line in a context of its own; returns the
// exit status.
int kv17_main(int argc, char** argv);
// The same in context, which holds what the run left when it returns.
int kv17_main(run_context& context, int argc, char** argv);

}  // namespace kv17
