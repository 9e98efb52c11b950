#include "ground/failure.h"

#include <cstdio>

#include "align/hit_node.h"
#include "align/hit_structure.h"
#include "align/matching.h"
#include "costs/frequencies.h"
#include "ground/report.h"
#include "ground/run_state.h"
#include "model/sequence.h"
#include "output/abbreviations.h"
#include "output/horizontal.h"
#include "search/combination.h"

namespace kv17 {

namespace {

template <typename T>
void delete_owned(T*& p) {
  delete p;
  p = nullptr;
}

void close_file(FILE*& f) {
  if (f) fclose(f);
  f = nullptr;
}

}  // namespace

// Releases every run-wide object once; objects that were never created are
// passed over, so this is safe at any point of a run.
void release_run_objects() {
  if (run.hit_sequences || run.new_hit_sequences) release_hit_sequences();
  delete_owned(run.hit_sequences);
  delete_owned(run.new_hit_sequences);
  {
    compound* c = run.driving_alignments;
    delete_reference_list(c);
    run.driving_alignments = nullptr;
  }
  // Alignments of a cycle in progress belong to this list (they have not yet
  // been handed to retained_alignments), so they are deleted with it.
  delete_owned(run.current_alignments_from_parsing);
  delete_owned(run.retained_alignments);
  for (sequence* s : run.kept_alive) delete s;
  run.kept_alive.clear();
  // The tree of the current cycle, hit nodes not yet linked into it, and
  // alignments still held by leaf slots.
  reset_hit_structure_state();
  delete_owned(run.hit_root);
  {
    compound* c = run.new_symbols;
    delete_reference_list(c);
    run.new_symbols = nullptr;
  }
  if (run.used_combinations) delete_used_combinations();
  delete_owned(run.used_combinations);
  delete_owned(run.hit_template);
  {
    compound* c = run.drivers_done_this_cycle;
    delete_reference_list(c);
    run.drivers_done_this_cycle = nullptr;
  }
  reset_cost_state();
  free_drawing_buffers();
  reset_abbreviation_state();
  delete_owned(run.corpus);
  run.New = nullptr;
  run.Old = nullptr;
  run.best_alignment = nullptr;
  run.current_new_pattern = nullptr;
}

void close_run_files() {
  report_close();
  close_file(run.corpus_file);
  close_file(run.parameters_file);
  close_file(run.latex_file);
}

void fatal_error(const char* message) {
  if (report_is_open()) {
    report_printf("%s%s", message, "\n\n");
  } else {
    fprintf(stderr, "%s%s", message, "\n\n");
  }
  end_run(1);
}

void checked_increment(int& index, int limit, const char* message) {
  index += 1;
  if (index >= limit) fatal_error(message);
}

void end_run(int status) {
  release_run_objects();
  close_run_files();
  throw run_ended{status};
}

}  // namespace kv17
