// New patterns searched on several threads, with the report, the record and
// the view one thread would write.
//
// When each alignment holds one New pattern, a New pattern's search reads
// nothing another one changed: the retained alignments are emptied after
// each, and its targets are the Old patterns and its own alignments. What
// they share is the identifier counters (groups, sequences, hit nodes,
// combinations), the number of alignments the last selection retained, and
// the best alignment when the last New pattern has no symbols. Identifiers
// decide nothing but order and the text of the report, so a search started
// from any base of the counters makes the same objects in the same order,
// numbered by a uniform offset.
//
// Each worker thread has a run context of its own, made from the same
// settings and corpus bytes as the run's, so that its corpus, Old patterns
// and costs are the run's, with the same identifiers. A New pattern is
// searched from a guessed base of the counters, its report captured with
// the place of every identifier it prints (report_id) and its part of the
// record kept apart. The run's thread takes the patterns in order: it knows
// each one's exact base (the one before's plus what that one used, which no
// base changes), moves the identifiers of the captured report and record by
// the difference, and writes them; a pattern whose moved identifiers would
// change their number of digits (and with it the wrapping and the widths of
// the drawings) is searched again from its exact base. The last New
// pattern's worker also writes the end of the processing.
#pragma once

#include <memory>
#include <string>

#include "ground/run_context.h"
#include "ground/settings.h"

namespace kv17 {

// How New patterns may be run on several threads.
struct parallel_options {
  int jobs = 1;  // threads searching New patterns; 1: one after the other on the run's
  // Tests only: added to every guessed base, of every kind, so that the
  // guesses are wrong (identifiers moved in place, or patterns searched
  // again when their digits would change).
  int guess_error = 0;
};

// What the last run of a context did on several threads (for tests): the
// threads, the patterns whose identifiers were moved, those searched again.
struct parallel_tally {
  int threads = 0;
  int moved = 0;
  int searched_again = 0;
};

// The threads the process may use: the cores it may run on.
int available_cores();

// The threads memory allows for runs whose hit structure has rows rows and
// whose corpus holds corpus_bytes bytes: the memory available divided by
// the estimate of one search's hit structure, tables and corpus (at least 1).
int jobs_memory_allows(int rows, size_t corpus_bytes);

// Why the New patterns of the current run cannot be searched on several
// threads, or "" when they can.
std::string why_patterns_are_not_independent();

// What the context of a worker is made from: the run's settings, the corpus
// bytes it read, and what its record collects. Copies, so that the workers
// read nothing of the run's context while the run goes on.
struct worker_start {
  settings_t settings;
  const std::string* corpus = nullptr;  // not owned; unchanged while the workers live
  bool collect = false;                 // the run collects a record
  // The run leaves what it holds to the end of the process (the program's
  // own run): so do the workers, whose contexts are then never freed.
  bool left_to_the_process = false;
  bool for_the_record = true, for_the_view = true;
};

// The worker threads of one run.
class parallel_patterns {
 public:
  // Starts jobs workers, which make their contexts while the run's thread
  // prepares its own search. REQUIRES: the run's corpus is loaded,
  // why_patterns_are_not_independent() == "" and jobs > 1.
  parallel_patterns(worker_start start, int jobs, int guess_error);
  // Stops the workers and waits for them (also when the run has ended
  // before its first New pattern).
  ~parallel_patterns();
  parallel_patterns(const parallel_patterns&) = delete;
  parallel_patterns& operator=(const parallel_patterns&) = delete;

  // Searches the New patterns of the run of run_ctx (the report at its
  // first New pattern) on the workers and writes what process_new_patterns
  // and the end of the run's processing write. Ends the run where a New
  // pattern ends it (the report, record and view then hold what one
  // thread's run holds), as one thread would.
  void run(run_context& run_ctx);

  struct impl;

 private:
  std::unique_ptr<impl> impl_;
};

}  // namespace kv17
