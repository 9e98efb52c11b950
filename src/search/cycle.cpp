#include "search/cycle.h"

#include <string>
#include <vector>

#include "align/forming.h"
#include "align/hit_node.h"
#include "align/hit_structure.h"
#include "align/leaf_table.h"
#include "align/matching.h"
#include "costs/scoring.h"
#include "ground/failure.h"
#include "ground/report.h"
#include "ground/run_context.h"
#include "ground/run_state.h"
#include "ground/settings.h"
#include "model/element.h"
#include "model/sequence.h"
#include "output/output_state.h"
#include "output/report_writers.h"
#include "search/combination.h"
#include "search/search_state.h"
#include "search/selection.h"

namespace kv17 {

namespace {

// Writes text, the cycle label and closing.
void write_labelled(const char* text, const char* closing) {
  report_puts(text);
  write_cycle_label();
  report_puts(closing);
}

// The lines of a new alignment when unselected alignments are shown.
void show_new_alignment(sequence& a, hit_node& h) {
  if (auto* observer = output().scored_alignment_observer) observer(a);
  report_puts("NEW ALIGNMENT\n\n");
  a.write_id();
  report_puts(" : ");
  write_id_or_nil(h.driving_pattern);
  report_puts(" : ");
  write_id_or_nil(h.target_pattern);
  report_puts(" : ");
  h.write_id();
  write_score_line(" NSC = ", a);
  draw_alignment(a, settings().WRITE_SECTION_CHARS_LENGTH);
  report_flush();
}

}  // namespace

bool run_cycle(run_context& c) {
  bool result = true;
  c.run.tally = cycle_tally();
  if (auto* observer = c.search->cycle_observer) observer(false);
  if (c.settings.AUDIT_TRAIL) write_labelled("START OF ", ":\n\n");
  reset_hit_structure();
  if (c.settings.AUDIT_TRAIL && c.run.window_number == 1 && c.run.cycle_number == 1 &&
      c.run.current_new_pattern) {
    write_labelled("DRIVING PATTERN FROM NEW (", ")\n\n");
    c.run.current_new_pattern->write_id();
    report_puts(" ");
    write_symbols_line(*c.run.current_new_pattern, kWritePlain);
  }
  if (!find_hit_sequences(c) || !make_alignments(c)) {
    result = false;
  } else {
    make_selection(c);
    combine_and_list_selected(c);
    if (max_unsupported_cycles_reached(c)) result = false;
  }
  hand_over_cycle_alignments(c);
  if (auto* observer = c.search->cycle_observer) observer(true);
  if (c.settings.AUDIT_TRAIL) write_labelled("END OF ", "\n\n");
  c.run.cycle_number += 1;
  return result;
}

void combine_and_list_selected(run_context& c) {
  group& current = *c.run.current_alignments_from_parsing;
  bool full_A_found = false;
  bool full_B_found = false;
  bool partial_found = false;
  for (el_pos* p = current.children; p; p = p->next) {
    int category = static_cast<sequence*>(p->child)->category;
    full_A_found |= category == FULL_A;
    full_B_found |= category == FULL_B;
    partial_found |= category == PARTIAL;
  }

  sort_by_cd(current);
  if (c.settings.COMBINE_ALIGNMENTS && c.run.current_new_pattern) {
    if (!c.settings.MATCH_ALL_DATA_SYMBOLS_IN_COMPOSITE_ALIGNMENTS || full_B_found) {
      make_combinations(c, *c.run.current_new_pattern);
    } else if (c.settings.AUDIT_TRAIL) {
      report_printf("%s%s%s", "make_combinations() not run because\n",
                    "match_all_data_symbols_in_composite_alignments == true\n",
                    "but full_B_al_found == false.\n\n");
    }
  }
  sort_by_id(current);

  if (!c.settings.AUDIT_TRAIL) return;
  report_printf("%s%s%s", "In the following lists, alignments that are new on this cycle\n",
                "are marked with an asterisk ('*').\n\n", "SELECTED ALIGNMENTS FROM ");
  write_cycle_label();
  report_puts("\n\n");
  write_alignment_ids();
  report_flush();
  struct {
    bool found;
    const char* heading;
    const char* none;
  } const lists[] = {
      {full_A_found, "SELECTED FULL ALIGNMENTS (A) FROM ", "NO FULL_A ALIGNMENTS FROM "},
      {full_B_found, "SELECTED FULL ALIGNMENTS (B) FROM ", "NO FULL_B ALIGNMENTS FROM "},
      {partial_found, "SELECTED PARTIAL ALIGNMENTS FROM ", "NO PARTIAL ALIGNMENTS FROM "},
  };
  for (const auto& list : lists) {
    write_labelled(list.found ? list.heading : list.none, "\n\n");
    if (list.found) write_alignment_ids();
  }
}

void hand_over_cycle_alignments(run_context& c) {
  release_hit_root();
  c.run.driving_alignments->clear();
  group& current = *c.run.current_alignments_from_parsing;
  for (el_pos* p = current.children; p; p = p->next) {
    c.run.retained_alignments->append(p->child);
    if (static_cast<sequence*>(p->child)->selection_mark == 1)
      c.run.driving_alignments->append(p->child);
  }
  current.clear();
}

bool max_unsupported_cycles_reached(run_context& c) {
  if (c.run.cycle_number < c.settings.MAX_UNSUPPORTED_CYCLES) return false;
  if (c.settings.AUDIT_TRAIL) {
    report_puts("FOR ");
    write_cycle_label();
    report_printf("%s%d%s", ", THE MAXIMUM NUMBER OF UNSUPPORTED CYCLES (",
                  c.settings.MAX_UNSUPPORTED_CYCLES, ") HAS BEEN REACHED\n\n");
  }
  return true;
}

bool make_alignments(run_context& c) {
  if (c.settings.AUDIT_TRAIL) {
    write_labelled("STARTING make_alignments (", ")\n\n");
    report_flush();
  }
  int formed = 0;
  bool any = false;
  int counter = 0;
  c.run.tally.leaves = c.hits->fe_sort;
  std::vector<sequence*>& held = c.search->selection.held;
  held.clear();
  leaf_entry entry{};
  while (next_leaf(counter, entry)) {
    hit_node* h = entry.leaf;
    if (!h || !(h->CD > static_cast<double>(c.settings.FAIL_SCORE))) continue;
    sequence* a = unify_best(entry.slot);
    if (!a) continue;
    held.push_back(a);  // stored in its slot
    if (c.settings.SHOW_UNSELECTED_ALIGNMENTS && c.settings.AUDIT_TRAIL) show_new_alignment(*a, *h);
    formed += 1;
    any = true;
    if (formed > c.settings.MAX_ALIGNMENTS_IN_ONE_CYCLE) {
      if (c.settings.AUDIT_TRAIL) {
        report_printf("%s%s%d%s", "Formation of alignments cut short by ",
                      "MAX_ALIGNMENTS_IN_ONE_CYCLE (", c.settings.MAX_ALIGNMENTS_IN_ONE_CYCLE,
                      ")\n\n");
        if (notes_wanted())
          note_written("Formation of alignments cut short by MAX_ALIGNMENTS_IN_ONE_CYCLE (" +
                       std::to_string(c.settings.MAX_ALIGNMENTS_IN_ONE_CYCLE) + ")");
      }
      break;
    }
  }
  c.run.tally.formed = formed;
  // The order of the slots now only decides the order the selection lists
  // their alignments in before sorting them stably by CD. Below some
  // thousands of slots the sort costs less than a look at the cuts.
  constexpr int kSlotsWorthALookAtTheCuts = 4096;
  sort_slots_for_selection(held, c.hits->fe_sort >= kSlotsWorthALookAtTheCuts);
  if (c.settings.AUDIT_TRAIL) {
    write_labelled("FINISHED make_alignments (", ")\n\n");
    report_flush();
    if (formed == 0) write_labelled("FOR ", "\nNO NEW ALIGNMENTS HAVE BEEN FOUND.\n\n");
  }
  return any;
}

}  // namespace kv17
