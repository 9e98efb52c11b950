#include "results/record.h"

#include <algorithm>
#include <unordered_set>

#include "ground/run_state.h"
#include "model/element.h"
#include "model/sequence.h"
#include "model/symbol.h"
#include "output/vertical.h"
#include "probability/probabilities.h"

namespace kv17 {

results_record* collected_results = nullptr;

namespace {

cell_record cell_of(symbol* sym, sequence* pattern) {
  cell_record cell;
  if (!sym) return cell;
  cell.text = sym->text;
  if (pattern) {
    cell.pattern = pattern->identifier;
    // The symbol's position in its pattern (-1 if it is not there; a lookup
    // that fails must not end the run).
    for (el_pos* p = pattern->children; p; p = p->next)
      if (p->child == sym) {
        cell.pos = p->int_pos;
        break;
      }
  } else {
    cell.pattern = -1;  // a symbol whose pattern the alignment does not name
  }
  return cell;
}

int id_of(const sequence* s) {
  return s ? s->identifier : 0;
}

pattern_record record_pattern(sequence& pattern, bool is_old) {
  pattern_record r;
  r.id = pattern.identifier;
  r.frequency = pattern.frequency;
  if (is_old) r.coding_cost = pattern.EC;
  el_pos* walk = nullptr;
  while (element* e = pattern.next_from(walk)) {
    symbol* s = e->as_symbol();
    if (!s) continue;
    r.symbols.push_back({s->text, s->type, s->status, s->bit_cost});
  }
  return r;
}

std::vector<pattern_record> record_group(group* g, bool is_old) {
  std::vector<pattern_record> patterns;
  if (!g) return patterns;
  el_pos* walk = nullptr;
  while (element* e = g->next_from(walk)) {
    compound* c = e->as_compound();
    if (sequence* s = dynamic_cast<sequence*>(c)) patterns.push_back(record_pattern(*s, is_old));
  }
  return patterns;
}

// The texts of the New symbols an alignment matches (row 0 of the columns
// in which a lower row holds a symbol too).
void add_matched_new_texts(sequence& alignment, std::unordered_set<std::string>& texts) {
  el_pos* walk = nullptr;
  while (element* e = alignment.next_from(walk)) {
    symbol* column = e->as_symbol();
    if (!column || !column->has_rows()) continue;
    const row_entry& top = column->get_al_el(0);
    if (top.sym && top.same_column_below != -1) texts.insert(top.sym->text);
  }
}

void record_probabilities(results_record& r) {
  const probability_state_t& st = probability_state;
  if (st.best_alignment_count == 0) return;
  probability_record& pr = r.probabilities;
  r.probabilities_computed = true;
  pr.total_absolute_p = st.total_absolute_p;
  // The alternatives as printed (descending relative P, ties to the
  // earlier), then those left out as contained.
  std::vector<int> order;
  for (int i = 0; i < st.best_alignment_count; ++i) order.push_back(i);
  auto printed = [&](int i) {
    return !st.best_alignments[i].contained && st.best_alignments[i].relative_p > -1.0;
  };
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    if (printed(a) != printed(b)) return printed(a);
    return printed(a) && st.best_alignments[a].relative_p > st.best_alignments[b].relative_p;
  });
  std::unordered_set<std::string> matched;
  for (int i : order) {
    const best_alignment_entry& entry = st.best_alignments[i];
    alternative_record alt;
    alt.alignment = record_alignment(*entry.alignment);
    alt.contained = entry.contained != 0;
    alt.edited = entry.edited != 0;
    alt.relative_p = entry.relative_p;
    pr.alternatives.push_back(std::move(alt));
    if (!entry.contained) add_matched_new_texts(*entry.alignment, matched);
  }
  for (const auto& pe : st.pattern_probabilities)
    pr.patterns.push_back({pe.pattern->identifier, pe.p});
  for (const auto& se : st.symbol_probabilities)
    pr.symbols.push_back({se.sym->text, se.p, matched.count(se.sym->text) == 0});
  auto by_p = [](const auto& a, const auto& b) { return a.p > b.p; };
  std::stable_sort(pr.patterns.begin(), pr.patterns.end(), by_p);
  std::stable_sort(pr.symbols.begin(), pr.symbols.end(), by_p);
}

}  // namespace

alignment_record record_alignment(sequence& alignment) {
  alignment_record a;
  a.id = alignment.identifier;
  a.driving_source = id_of(alignment.driving_source);
  a.target_source = id_of(alignment.target_source);
  a.NSC = alignment.NSC;
  a.EC = alignment.EC;
  a.CR = alignment.CR;
  a.CD = alignment.CD;
  a.absolute_p = alignment.absolute_p;
  a.category = alignment.category;
  const int depth = alignment.sequence_depth;
  a.row_patterns.assign(std::max(depth, 0), 0);
  el_pos* walk = nullptr;
  while (element* e = alignment.next_from(walk)) {
    symbol* column = e->as_symbol();
    if (!column || !column->has_rows()) continue;
    column_record c;
    c.hit = column->is_a_hit;
    c.cells.reserve(depth);
    for (int row = 0; row < depth; ++row) {
      const row_entry& entry = column->get_al_el(row);
      c.cells.push_back(cell_of(entry.sym, entry.original_pattern));
      if (a.row_patterns[row] == 0 && entry.original_pattern)
        a.row_patterns[row] = entry.original_pattern->identifier;
    }
    a.columns.push_back(std::move(c));
  }
  if (depth > 1) {
    a.lines.reserve(a.columns.size());
    for (const display_row& row : vertical_display_rows(alignment, false)) {
      line_record line;
      line.column = row.column;
      line.hit = row.hit;
      const bool column_has_new = row.column >= 0 && a.columns[row.column].cells[0].filled();
      if (!column_has_new && !row.cells.empty() && row.cells[0].sym)
        line.new_symbol = cell_of(row.cells[0].sym, row.cells[0].pattern);
      a.lines.push_back(std::move(line));
    }
  }
  return a;
}

int note_alignment(results_record& r, sequence& alignment) {
  if (r.alignment_index.emplace(alignment.identifier, r.alignments.size()).second)
    r.alignments.push_back(record_alignment(alignment));
  return alignment.identifier;
}

const cell_record* line_cell(const alignment_record& a, const line_record& line, int row) {
  const cell_record* c = nullptr;
  if (row == 0 && line.new_symbol.filled()) {
    c = &line.new_symbol;
  } else if (line.column >= 0 && row < static_cast<int>(a.columns[line.column].cells.size())) {
    c = &a.columns[line.column].cells[row];
  }
  return c && c->filled() ? c : nullptr;
}

void collect_settings() {
  if (!collected_results) return;
  collected_results->settings = settings;
  collected_results->settings_read = true;
}

void collect_corpus() {
  results_record* r = collected_results;
  if (!r) return;
  r->new_patterns = record_group(run.New, false);
  r->old_patterns = record_group(run.Old, true);
  r->corpus_read = true;
  r->costs_prepared = true;
}

void collect_new_pattern(sequence& pattern) {
  if (!collected_results) return;
  new_pattern_result p;
  p.id = pattern.identifier;
  collected_results->results.push_back(std::move(p));
}

void collect_window() {
  results_record* r = collected_results;
  if (!r || r->results.empty()) return;
  window_record w;
  w.number = run.window_number;
  w.start = run.window_start;
  w.end = run.window_end;
  // The alignments the report lists for the window under AUDIT_TRAIL: the
  // first of them always, then up to the print limit.
  if (run.retained_alignments) {
    int taken = 0;
    el_pos* walk = nullptr;
    while (element* e = run.retained_alignments->next_from(walk)) {
      w.best.push_back(note_alignment(*r, *static_cast<sequence*>(e)));
      if (++taken >= settings.BEST_ALIGNMENT_PRINT_LIMIT) break;
    }
  }
  r->results.back().windows.push_back(std::move(w));
}

void collect_best(sequence& alignment) {
  results_record* r = collected_results;
  if (!r || r->results.empty()) return;
  r->results.back().best.push_back(note_alignment(*r, alignment));
}

void collect_composite(sequence& composite, bool accepted) {
  results_record* r = collected_results;
  if (!r) return;
  composite_record c;
  c.pattern_number = run.pattern_number;
  c.window_number = run.window_number;
  c.cycle_number = run.cycle_number;
  c.accepted = accepted;
  c.alignment = note_alignment(*r, composite);
  r->composites.push_back(std::move(c));
}

void collect_end_of_processing() {
  results_record* r = collected_results;
  if (!r) return;
  r->processing_ended = true;
  if (settings.PROBABILITIES) record_probabilities(*r);
}

void collect_end_of_run(int status, const char* fatal_message) {
  results_record* r = collected_results;
  if (!r) return;
  if (!r->corpus_read && run.New && run.Old) {
    r->new_patterns = record_group(run.New, false);
    r->old_patterns = record_group(run.Old, true);
    r->corpus_read = true;
  }
  r->status = status;
  r->fatal_message = fatal_message ? fatal_message : "";
}

}  // namespace kv17
