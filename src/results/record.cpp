#include "results/record.h"

#include <fcntl.h>
#include <nettle/sha2.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <unordered_set>

#include "costs/frequencies.h"
#include "ground/failure.h"
#include "ground/run_context.h"
#include "ground/run_state.h"
#include "model/element.h"
#include "model/sequence.h"
#include "model/symbol.h"
#include "output/abbreviations.h"
#include "output/output_state.h"
#include "output/report_writers.h"
#include "output/vertical.h"
#include "probability/probabilities.h"
#include "results/results_state.h"
#include "search/combination.h"
#include "search/cycle.h"
#include "search/search_state.h"

namespace kv17 {

namespace {

// Finds where symbols stand in their patterns. The symbols of one row of an
// alignment come in the order of their pattern, so each search goes on from
// where the last one in the same row stopped, and starts again from the
// beginning only when the pattern changes or the symbol is not found ahead.
struct place_finder {
  sequence* pattern = nullptr;
  el_pos* last = nullptr;
  // The record's corpus entry for the pattern of the last cell filled.
  const sequence* recorded_for = nullptr;
  const pattern_record* recorded = nullptr;

  int position(symbol* sym, sequence* p) {
    if (p == pattern && last) {
      for (el_pos* q = last->next; q; q = q->next)
        if (q->child == sym) {
          last = q;
          return q->int_pos;
        }
    }
    pattern = p;
    last = nullptr;
    for (el_pos* q = p->children; q; q = q->next)
      if (q->child == sym) {
        last = q;
        return q->int_pos;
      }
    return -1;  // not there: a lookup that fails must not end the run
  }
};

// Fills in the cell of a symbol of pattern (nullptr: a pattern the alignment
// does not name). Its text is the corpus symbol's when the record's corpus
// has the same text at that place, and a copy of its own otherwise.
void fill_cell(cell_record& cell, results_record& r, symbol* sym, sequence* pattern,
               place_finder& finder) {
  if (pattern) {
    cell.pattern = pattern->identifier;
    cell.pos = finder.position(sym, pattern);
  } else {
    cell.pattern = -1;
  }
  // The cells of one row mostly name one pattern: its corpus entry is
  // looked up when the pattern changes.
  if (pattern != finder.recorded_for || !pattern) {
    finder.recorded_for = pattern;
    finder.recorded = corpus_pattern(r, cell.pattern);
  }
  const pattern_record* p = finder.recorded;
  if (p && cell.pos >= 0 && cell.pos < static_cast<int>(p->symbols.size()) &&
      p->symbols[cell.pos].text == sym->text) {
    cell.symbol = p->first_symbol + cell.pos;
  } else {
    cell.own_text = static_cast<int>(r.own_texts.size());
    r.own_texts.push_back(sym->text);
  }
}

int id_of(const sequence* s) {
  return s ? s->identifier : 0;
}

pattern_record record_pattern(sequence& pattern, bool is_old) {
  pattern_record r;
  r.id = pattern.identifier;
  r.frequency = pattern.frequency;
  if (is_old) r.coding_cost = pattern.EC;
  r.symbols.reserve(std::max(pattern.count, 0));  // the number of children, a hint
  el_pos* walk = nullptr;
  while (element* e = pattern.next_from(walk)) {
    symbol* s = e->as_symbol();
    if (!s) continue;
    r.symbols.push_back({s->text, s->type, s->status, s->bit_cost});
  }
  return r;
}

void record_group(group* g, bool is_old, std::vector<pattern_record>& patterns) {
  patterns.clear();
  if (!g) return;
  patterns.reserve(std::max(g->count, 0));  // the number of children, a hint
  el_pos* walk = nullptr;
  while (element* e = g->next_from(walk)) {
    compound* c = e->as_compound();
    if (sequence* s = dynamic_cast<sequence*>(c)) patterns.push_back(record_pattern(*s, is_old));
  }
}

// Takes the corpus as it stands and indexes its patterns by identifier.
void record_corpus(results_record& r) {
  record_group(run().New, false, r.new_patterns);
  record_group(run().Old, true, r.old_patterns);
  int largest = 0;
  for (const auto* list : {&r.new_patterns, &r.old_patterns})
    for (const pattern_record& p : *list) largest = std::max(largest, p.id);
  r.pattern_slots.assign(largest + 1, 0);
  r.corpus_symbols = 0;
  for (auto* list : {&r.new_patterns, &r.old_patterns})
    for (pattern_record& p : *list) {
      p.first_symbol = r.corpus_symbols;
      r.corpus_symbols += static_cast<int>(p.symbols.size());
    }
  // An identifier that stood in both lists would name the Old pattern.
  for (size_t i = 0; i < r.new_patterns.size(); ++i)
    if (r.new_patterns[i].id > 0) r.pattern_slots[r.new_patterns[i].id] = static_cast<int>(i) + 1;
  for (size_t i = 0; i < r.old_patterns.size(); ++i)
    if (r.old_patterns[i].id > 0) r.pattern_slots[r.old_patterns[i].id] = -static_cast<int>(i) - 1;
  r.corpus_read = true;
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

// The SHA-256 of a regular file's bytes, in hex; "" when it cannot be read
// (or is not a regular file: a pipe must be left for the run to read, and a
// named one is not even opened, since opening it would take the writer that
// the run's own open waits for).
std::string file_sha256(const std::string& path) {
  // Read with the system's calls, not a stream: no stream to make and free,
  // no second copy of the bytes (5,300 instructions fewer for the two files
  // of the grammar example, 2027-01-04). O_NONBLOCK: a file made a named
  // pipe after the stat is not waited for, and is then no regular file.
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return "";
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return "";
  std::string hex;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    sha256_ctx sha;
    sha256_init(&sha);
    unsigned char buffer[65536];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) != 0) {
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) break;
      sha256_update(&sha, static_cast<size_t>(n), buffer);
    }
    if (n == 0) {
      unsigned char digest[SHA256_DIGEST_SIZE];
      sha256_digest(&sha, sizeof digest, digest);
      static const char kHex[] = "0123456789abcdef";
      char text[2 * SHA256_DIGEST_SIZE];
      for (size_t i = 0; i < SHA256_DIGEST_SIZE; ++i) {
        text[2 * i] = kHex[digest[i] >> 4];
        text[2 * i + 1] = kHex[digest[i] & 15];
      }
      hex.assign(text, sizeof text);
    }
  }
  close(fd);
  return hex;
}

// Where the run is: the numbers of its cycle label, 0 for each it is not
// inside (no New pattern in progress: all three 0).
void where_now(int& pattern, int& window, int& cycle) {
  const run_state_t& state = run();
  if (!state.current_new_pattern) {
    pattern = window = cycle = 0;
    return;
  }
  pattern = state.pattern_number;
  window = state.window_number;
  cycle = state.cycle_number;
}

void collect_note(const std::string& text) {
  results_record* r = ctx().results->collected;
  if (!r) return;
  note_record note;
  note.text = text;
  where_now(note.pattern, note.window, note.cycle);
  r->notes.push_back(std::move(note));
}

int count_members(group* g) {
  int n = 0;
  if (!g) return n;
  el_pos* walk = nullptr;
  while (g->next_from(walk)) ++n;
  return n;
}

void record_statistics(results_record& r) {
  statistics_record& s = r.statistics;
  const run_state_t& state = run();
  s.known = true;
  s.original_alphabet_size = costs().original_alphabet_size;
  s.current_alphabet_size = count_members(costs().alphabet);
  s.old_patterns = state.old_patterns_in_corpus;
  s.new_patterns = state.new_patterns_in_corpus;
  s.old_symbols = state.old_symbols_in_corpus;
  s.new_symbols = state.new_symbols_in_corpus;
  s.final_alignments = state.retained_alignment_count;
}

void record_symbol_frequencies(results_record& r) {
  r.symbol_frequencies.clear();
  if (!costs().alphabet) return;
  el_pos* walk = nullptr;
  while (element* e = costs().alphabet->next_from(walk))
    if (symbol* s = e->as_symbol()) r.symbol_frequencies.emplace_back(s->text, s->frequency);
}

void record_probabilities(results_record& r) {
  const probability_state_t& st = probability_state();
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
    alt.alignment = record_alignment(r, *entry.alignment);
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

const pattern_record* corpus_pattern(const results_record& r, int id) {
  if (id <= 0 || id >= static_cast<int>(r.pattern_slots.size())) return nullptr;
  const int slot = r.pattern_slots[id];
  if (slot > 0) return &r.new_patterns[slot - 1];
  if (slot < 0) return &r.old_patterns[-slot - 1];
  return nullptr;
}

const symbol_record* corpus_symbol(const results_record& r, int pattern, int pos) {
  const pattern_record* p = corpus_pattern(r, pattern);
  if (!p || pos < 0 || pos >= static_cast<int>(p->symbols.size())) return nullptr;
  return &p->symbols[pos];
}

const std::string& cell_text(const results_record& r, const cell_record& cell) {
  static const std::string none;
  if (cell.own_text >= 0) return r.own_texts[cell.own_text];
  const symbol_record* s = corpus_symbol(r, cell.pattern, cell.pos);
  return s ? s->text : none;
}

namespace {

// An alignment's figures and columns, without the lines of its drawing.
alignment_record record_columns(results_record& r, sequence& alignment) {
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
  const int depth = std::max(alignment.sequence_depth, 0);
  a.row_patterns.assign(depth, 0);
  // The columns are counted first, so that the cells are made in one piece
  // (sizing them column by column cost 14,000 instructions on the grammar
  // example, 2027-01-04).
  size_t columns = 0;
  el_pos* walk = nullptr;
  while (element* e = alignment.next_from(walk)) {
    const symbol* column = e->as_symbol();
    if (column && column->has_rows()) ++columns;
  }
  a.column_hit.assign(columns, false);
  a.cells.resize(columns * depth);
  std::vector<place_finder> finders(depth);
  size_t at = 0;
  walk = nullptr;
  while (element* e = alignment.next_from(walk)) {
    symbol* column = e->as_symbol();
    if (!column || !column->has_rows()) continue;
    a.column_hit[at] = column->is_a_hit;
    cell_record* cells = &a.cells[at * depth];
    ++at;
    // A column holds an entry for every row (fewer would be empty cells).
    const int filled = std::min(depth, static_cast<int>(column->rows.size()));
    for (int row = 0; row < filled; ++row) {
      const row_entry& entry = column->rows[row];
      if (entry.sym) fill_cell(cells[row], r, entry.sym, entry.original_pattern, finders[row]);
      if (a.row_patterns[row] == 0 && entry.original_pattern)
        a.row_patterns[row] = entry.original_pattern->identifier;
    }
    if (depth > 0 && cells[0].filled()) {
      a.new_symbols += 1;
      if (column->is_a_hit) a.new_symbols_matched += 1;
    }
  }
  return a;
}

// The lines of an alignment's vertical drawing, for the view's grids, once.
void record_lines(results_record& r, alignment_record& a, sequence& alignment) {
  if (a.rows() > 1 && r.for_the_view && a.lines.empty()) {
    a.lines.reserve(a.column_hit.size());
    place_finder new_finder;
    for (const display_row& row : vertical_display_rows(alignment, false)) {
      line_record line;
      line.column = row.column;
      line.hit = row.hit;
      const bool column_has_new = row.column >= 0 && a.cell(row.column, 0).filled();
      if (!column_has_new && row.top.sym)
        fill_cell(line.new_symbol, r, row.top.sym, row.top.pattern, new_finder);
      a.lines.push_back(line);
    }
  }
}

}  // namespace

alignment_record record_alignment(results_record& r, sequence& alignment) {
  alignment_record a = record_columns(r, alignment);
  record_lines(r, a, alignment);
  return a;
}

// Only the alignment noted gets the lines of its drawing: its sources, seen
// in the view only as the derivations pass through them, are drawn from
// their columns (25,000 instructions less on the grammar example with
// --html, 2027-01-04).
int note_alignment(results_record& r, sequence& alignment) {
  const auto [at, added] = r.alignment_index.emplace(alignment.identifier, r.alignments.size());
  if (!added) {
    record_lines(r, r.alignments[at->second], alignment);
    return alignment.identifier;
  }
  r.alignments.push_back(record_alignment(r, alignment));
  std::vector<sequence*> waiting{alignment.target_source, alignment.driving_source};
  while (!waiting.empty()) {
    sequence* a = waiting.back();
    waiting.pop_back();
    if (!a || corpus_pattern(r, a->identifier)) continue;
    if (!r.alignment_index.emplace(a->identifier, r.alignments.size()).second) continue;
    r.alignments.push_back(record_columns(r, *a));
    // Sources that are corpus patterns (the New pattern of a first cycle,
    // an Old pattern) are in the corpus already.
    for (sequence* source : {a->target_source, a->driving_source})
      if (source && !corpus_pattern(r, source->identifier)) waiting.push_back(source);
  }
  return alignment.identifier;
}

void collect_settings() {
  if (!ctx().results->collected) return;
  ctx().results->collected->settings = settings();
  ctx().results->collected->settings_read = true;
}

void collect_provenance(const std::vector<std::string>& command_line, long long time,
                        bool from_environment, const std::string& date_line) {
  results_record* r = ctx().results->collected;
  if (!r) return;
  provenance_record& p = r->provenance;
  p.known = true;
  p.command_line = command_line;
  if (r->for_the_record && r->files.size() >= 2) {
    p.corpus_sha256 = file_sha256(r->files[0]);
    p.parameters_sha256 = file_sha256(r->files[1]);
  }
  p.date = date_line;
  const time_t t = static_cast<time_t>(time);
  struct tm utc;
  char stamp[64];
  if (gmtime_r(&t, &utc) && strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc) > 0)
    p.timestamp = stamp;
  p.source_date_epoch = from_environment;
}

void collect_corpus() {
  results_record* r = ctx().results->collected;
  if (!r) return;
  record_corpus(*r);
  r->costs_prepared = true;
  record_symbol_frequencies(*r);
  if (settings().USE_ABBREVIATIONS) r->key = abbreviation_key();
}

void collect_new_pattern(sequence& pattern) {
  if (!ctx().results->collected) return;
  new_pattern_result p;
  p.id = pattern.identifier;
  ctx().results->collected->results.push_back(std::move(p));
}

void collect_window() {
  results_record* r = ctx().results->collected;
  if (!r || r->results.empty()) return;
  window_record w;
  w.cycles = std::move(r->results.back().open_cycles);
  r->results.back().open_cycles.clear();
  w.number = run().window_number;
  w.start = run().window_start;
  w.end = run().window_end;
  // The alignments the report lists for the window under AUDIT_TRAIL: the
  // first of them always, then up to the print limit.
  if (run().retained_alignments) {
    int taken = 0;
    el_pos* walk = nullptr;
    while (element* e = run().retained_alignments->next_from(walk)) {
      w.best.push_back(note_alignment(*r, *static_cast<sequence*>(e)));
      if (++taken >= settings().BEST_ALIGNMENT_PRINT_LIMIT) break;
    }
  }
  r->results.back().windows.push_back(std::move(w));
}

void collect_best(sequence& alignment) {
  results_record* r = ctx().results->collected;
  if (!r || r->results.empty()) return;
  r->results.back().best.push_back(note_alignment(*r, alignment));
}

void collect_left_out_not_all_new() {
  results_record* r = ctx().results->collected;
  if (!r || r->results.empty()) return;
  r->results.back().left_out_not_all_new += 1;
}

void collect_composite(sequence& composite, bool accepted, group& parts) {
  results_record* r = ctx().results->collected;
  if (!r) return;
  composite_record c;
  c.pattern_number = run().pattern_number;
  c.window_number = run().window_number;
  c.cycle_number = run().cycle_number;
  c.accepted = accepted;
  std::vector<int> part_ids;
  el_pos* walk = nullptr;
  while (element* e = parts.next_from(walk))
    part_ids.push_back(note_alignment(*r, *static_cast<sequence*>(e)));
  // The trace prints a composite before its category is known: the entry
  // is taken again now.
  auto [at, added] = r->alignment_index.emplace(composite.identifier, r->alignments.size());
  if (added) r->alignments.emplace_back();
  alignment_record& a = r->alignments[at->second];
  a = record_alignment(*r, composite);
  a.parts = std::move(part_ids);
  c.alignment = composite.identifier;
  r->composites.push_back(std::move(c));
}

namespace {

// Names of the refusal reasons, in the order of refusal_reason.
constexpr const char* kRefusalNames[kRefusalReasons] = {"mismatch", "out_of_order",
                                                        "gaps_too_large", "partial", "fail_score"};

void collect_cycle(bool ended) {
  results_record* r = ctx().results->collected;
  if (!r || r->results.empty()) return;
  const run_state_t& state = run();
  std::vector<cycle_record>& cycles = r->results.back().open_cycles;
  if (!ended) {
    cycle_record c;
    c.number = state.cycle_number;
    c.hit_nodes = identifiers().hit_node;  // made during the cycle: the difference, below
    if (state.cycle_number > 1 && state.driving_alignments) {
      el_pos* walk = nullptr;
      while (element* e = state.driving_alignments->next_from(walk))
        c.driving.push_back(static_cast<sequence*>(e)->identifier);
    }
    cycles.push_back(std::move(c));
    return;
  }
  if (cycles.empty()) return;
  cycle_record& c = cycles.back();
  const cycle_tally& t = state.tally;
  c.hits_added = t.hits_added;
  c.hit_nodes = identifiers().hit_node - c.hit_nodes;
  c.purges = t.purges;
  c.leaves = t.leaves;
  c.formed = t.formed;
  for (int reason = 0; reason < kRefusalReasons; ++reason)
    if (t.refused[reason] > 0) c.refused.emplace_back(kRefusalNames[reason], t.refused[reason]);
  c.duplicates = t.duplicates;
  // The selection ran when something was formed; it leaves the number it
  // kept in retained_alignment_count.
  c.kept = t.formed > 0 ? state.retained_alignment_count : 0;
  if (state.retained_alignments) {
    el_pos* walk = nullptr;
    while (element* e = state.retained_alignments->next_from(walk)) {
      const double cd = static_cast<sequence*>(e)->CD;
      if (!c.has_best || cd > c.best_CD) c.best_CD = cd;
      c.has_best = true;
    }
  }
}

}  // namespace

void collect_printed(sequence& alignment) {
  if (ctx().results->collected) note_alignment(*ctx().results->collected, alignment);
}

void collect_results_into(results_record* record) {
  ctx().results->collected = record;
  ctx().search->composite_observer = record ? collect_composite : nullptr;
  output().scored_alignment_observer = record ? collect_printed : nullptr;
  ctx().search->cycle_observer = record ? collect_cycle : nullptr;
  ctx().failure.note_observer = record ? collect_note : nullptr;
}

void collect_end_of_processing() {
  results_record* r = ctx().results->collected;
  if (!r) return;
  r->processing_ended = true;
  record_statistics(*r);
  if (settings().PROBABILITIES) record_probabilities(*r);
}

void collect_end_of_run(int status, const char* fatal_message) {
  results_record* r = ctx().results->collected;
  if (!r) return;
  if (!r->corpus_read && run().New && run().Old) record_corpus(*r);
  r->status = status;
  r->fatal_message = fatal_message ? fatal_message : "";
  if (status != 0) where_now(r->stop_pattern, r->stop_window, r->stop_cycle);
}

}  // namespace kv17
