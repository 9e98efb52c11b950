#include "run/lifetime.h"

#include "align/bracket_matching.h"
#include "align/forming.h"
#include "align/hit_node.h"
#include "align/hit_structure.h"
#include "align/leaf_sort.h"
#include "align/matching_common.h"
#include "align/worst_leaves.h"
#include "costs/frequencies.h"
#include "ground/failure.h"
#include "ground/run_context.h"
#include "ground/run_state.h"
#include "ground/settings.h"
#include "model/element.h"
#include "model/sequence.h"
#include "output/abbreviations.h"
#include "output/horizontal.h"
#include "output/vertical.h"
#include "probability/probabilities.h"
#include "results/outputs.h"
#include "search/combination.h"
#include "search/selection.h"

namespace kv17 {

namespace {

template <typename T>
void delete_owned(T*& p) {
  delete p;
  p = nullptr;
}

// Empties a list that only refers to its members, then deletes it.
template <typename T>
void delete_referring(T*& list) {
  compound* c = list;
  delete_reference_list(c);
  list = nullptr;
}

}  // namespace

void release_run_state() {
  if (run().hit_sequences || run().new_hit_sequences) release_hit_sequences();
  delete_owned(run().hit_sequences);
  delete_owned(run().new_hit_sequences);
  delete_referring(run().driving_alignments);
  // Alignments of a cycle in progress belong to this list (they have not yet
  // been handed to retained_alignments), so they are deleted with it.
  delete_owned(run().current_alignments_from_parsing);
  delete_owned(run().retained_alignments);
  for (sequence* s : run().kept_alive) delete s;
  run().kept_alive.clear();
  // The tree of the current cycle, hit nodes not yet linked into it, and
  // alignments still held by leaf slots.
  reset_hit_structure_state();
  release_worst_leaves_buffers();
  release_leaf_sort_tables();
  delete_referring(run().new_symbols);
  if (run().used_combinations) delete_used_combinations();
  delete_owned(run().used_combinations);
  delete_referring(run().drivers_done_this_cycle);
  reset_cost_state();
  free_drawing_buffers();
  reset_abbreviation_state();
  delete_owned(run().corpus);
  run().New = nullptr;
  run().Old = nullptr;
  run().best_alignment = nullptr;
  run().current_new_pattern = nullptr;
}

void reset_all_state() {
  release_run_state();
  close_run_files();
  reset_matching_state();
  reset_forming_state();
  reset_selection_state();
  reset_combination_state();
  reset_probability_state();
  reset_results_state();
  free_vertical_line();
  run() = run_state_t();
  reset_settings();
  reset_identifier_counters();
  set_run_release(&release_run_state);
}

}  // namespace kv17
