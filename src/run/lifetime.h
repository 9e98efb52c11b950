// The one owner of a run's state: what the run holds is released here, in one
// order, and every piece of state is put back to start-up here.
#pragma once

namespace kv17 {

// Frees everything a run holds: the run-wide lists and the corpus
// (ground/run_state.h), the hit structure, the hit sequences, the
// combinations, the alphabet, the drawing buffers, the key and the thread's
// tables of the worst leaves and the leaf sort. It allocates nothing. Objects that
// were never created are passed over, so it is safe at any point of a run;
// end_run calls it.
void release_run_state();

// Releases everything, closes the files and puts every piece of state (the
// run's, the settings, the identifier counters and every subsystem's own)
// back to start-up, so that one process can perform several runs. Also hands
// release_run_state to end_run. The program calls it before a run, tests
// before and after each test.
void reset_all_state();

}  // namespace kv17
