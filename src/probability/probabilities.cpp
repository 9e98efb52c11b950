#include "probability/probabilities.h"

#include <unordered_set>
#include <vector>

#include "costs/scoring.h"
#include "ground/failure.h"
#include "ground/report.h"
#include "ground/run_context.h"
#include "ground/run_state.h"
#include "ground/settings.h"
#include "model/sequence.h"
#include "model/symbol.h"
#include "output/report_writers.h"
#include "probability/redundant_rows.h"

namespace kv17 {

namespace {

constexpr int kTableSize = probability_state_t::kTableSize;

// Stores item in the next slot of a fixed table whose count is kept in
// count; the table is full once its last slot has been filled.
template <typename T, typename Table>
void add_to_table(Table& table, int& count, const T& item, const char* message) {
  table[count] = item;
  checked_increment(count, kTableSize, message);
}

// The New symbols an alignment matches, in column order: the row-0 symbols
// of the columns in which a lower row holds a symbol too.
std::vector<symbol*> matched_new_symbols(sequence& alignment) {
  std::vector<symbol*> matched;
  el_pos* walk = nullptr;
  while (element* e = alignment.next_from(walk)) {
    row_entry& top = static_cast<symbol*>(e)->get_al_el(0);
    if (top.same_column_below != -1) matched.push_back(top.sym);
  }
  return matched;
}

void draw(sequence& alignment) {
  draw_alignment(alignment, settings().WRITE_SECTION_CHARS_LENGTH);
}

// The pattern of row `row` of an alignment, as its first column records it.
sequence* pattern_of_row(sequence& alignment, int row) {
  el_pos* walk = nullptr;
  element* first = alignment.next_from(walk);
  if (!first) return nullptr;
  return static_cast<symbol*>(first)->get_al_el(row).original_pattern;
}

// Every sequence reachable from b through driving and target sources.
std::unordered_set<const sequence*> sources_of(sequence* b) {
  std::unordered_set<const sequence*> reached;
  std::vector<sequence*> pending{b};
  while (!pending.empty()) {
    sequence* s = pending.back();
    pending.pop_back();
    for (sequence* source : {s->driving_source, s->target_source})
      if (source && reached.insert(source).second) pending.push_back(source);
  }
  return reached;
}

// Step: the alternatives, edited where they have redundant rows.
void collect_alternatives(sequence* best) {
  probability_state_t& st = probability_state();
  st.best_alignments = {};
  st.best_alignment_count = 0;
  add_to_table(st.best_alignments, st.best_alignment_count, best_alignment_entry{best, 0, 0.0, 0},
               "best_alignments[] too small.");
  const std::vector<symbol*> target = matched_new_symbols(*best);

  std::array<sequence*, kTableSize> modified_alignments{};
  int modified_count = 0;
  if (run().retained_alignments) {
    el_pos* walk = nullptr;
    while (element* e = run().retained_alignments->next_from(walk)) {
      sequence* p = static_cast<sequence*>(e);
      if (p == best || matched_new_symbols(*p) != target) continue;
      if (check_for_redundant_rows(*p)) {
        if (settings().AUDIT_TRAIL) {
          report_puts("Alignment %");
          report_id(id_kind::sequence, p->identifier);
          report_puts(" has been edited.\n\n");
          draw(*p);
        }
        add_to_table(modified_alignments, modified_count, p, "modified_alignments[] is too small");
      } else {
        add_to_table(st.best_alignments, st.best_alignment_count,
                     best_alignment_entry{p, 0, 0.0, 0}, "best_alignments[] too small.");
      }
    }
  }

  for (int m = 0; m < modified_count; ++m) {
    sequence* r = modified_alignments[m];
    score_alignment(*r);
    if (settings().AUDIT_TRAIL) {
      report_puts("After editing, alignment %");
      report_id(id_kind::sequence, r->identifier);
      report_puts(" does not match any earlier alignment\n\n");
      report_puts("New scores for alignment %");
      report_id(id_kind::sequence, r->identifier);
      report_puts(" are:\n\n");
      write_score_line("NSC = ", *r);
    }
    add_to_table(st.best_alignments, st.best_alignment_count, best_alignment_entry{r, 0, 0.0, 0, 1},
                 "best_alignments[] too small.");
  }
}

// Steps: total and relative P, and the alternatives in descending
// relative P.
void rate_alternatives() {
  probability_state_t& st = probability_state();
  double total = 0.0;
  for (int i = 0; i < st.best_alignment_count; ++i)
    if (!st.best_alignments[i].contained) total += st.best_alignments[i].alignment->absolute_p;
  st.total_absolute_p = total;
  if (settings().AUDIT_TRAIL)
    report_printf("%s%s%1.12g%s", "BEST ALIGNMENTS AND PROBABILITIES\n\n",
                  "Total absolute P = ", total, "\n\n");
  for (int i = 0; i < st.best_alignment_count; ++i) {
    best_alignment_entry& entry = st.best_alignments[i];
    if (entry.contained) continue;
    entry.relative_p = entry.alignment->absolute_p / total;
    entry.printed = 0;
  }

  for (;;) {
    int chosen = -1;
    double greatest = -1.0;
    for (int i = 0; i < st.best_alignment_count; ++i) {
      const best_alignment_entry& entry = st.best_alignments[i];
      if (entry.contained || entry.printed) continue;
      if (entry.relative_p > greatest) {
        greatest = entry.relative_p;
        chosen = i;
      }
    }
    if (chosen < 0) break;
    best_alignment_entry& entry = st.best_alignments[chosen];
    entry.printed = 1;
    if (settings().AUDIT_TRAIL) {
      sequence& a = *entry.alignment;
      report_puts("ALIGNMENT:\n\n");
      a.write_id();
      report_printf("%s%1.2f%s%1.2f%s%1.2f%s%1.2f%s%1.12g%s%1.12g%s", ", NSC = ", a.NSC,
                    ", EC = ", a.EC, ", CR = ", a.CR, ", CD = ", a.CD,
                    ",\nAbsolute P = ", a.absolute_p, ", Relative P = ", entry.relative_p, "\n\n");
      draw(a);
    }
  }
}

// Picks, among the entries not yet printed, the one with the greatest p
// (ties to the earlier entry); -1 when none is left. Only values above -1
// count, so a p that is not a number is never picked.
template <typename Entry>
int next_in_descending_p(std::vector<Entry>& entries) {
  int chosen = -1;
  double greatest = -1.0;
  for (int i = 0; i < static_cast<int>(entries.size()); ++i) {
    if (entries[i].printed) continue;
    if (entries[i].p > greatest) {
      greatest = entries[i].p;
      chosen = i;
    }
  }
  if (chosen >= 0) entries[chosen].printed = 1;
  return chosen;
}

// Finds the entry that matches (adding a new one, within the table's room,
// when none does) and adds the alternative's relative P to it, once per
// alternative.
template <typename Entry, typename Matches>
void count_once(std::vector<Entry>& entries, Matches matches, Entry fresh, const char* full,
                double relative_p) {
  Entry* found = nullptr;
  for (Entry& e : entries)
    if (matches(e)) {
      found = &e;
      break;
    }
  if (!found) {
    int count = static_cast<int>(entries.size());
    entries.push_back(fresh);
    checked_increment(count, kTableSize, full);
    found = &entries.back();
  }
  if (!found->counted) {
    found->counted = 1;
    // A relative P that is not a number (every alternative had absolute P 0)
    // makes the sum not a number, and such a sum is never listed.
    found->p += relative_p;
  }
}

// Steps: the probability of every Old pattern of the alternatives.
void pattern_probabilities() {
  probability_state_t& st = probability_state();
  std::vector<pattern_entry>& patterns = st.pattern_probabilities;
  patterns.clear();
  patterns.reserve(kTableSize);
  for (int i = 0; i < st.best_alignment_count; ++i) {
    const best_alignment_entry& entry = st.best_alignments[i];
    if (entry.contained) continue;
    for (pattern_entry& pe : patterns) pe.counted = 0;
    sequence& a = *entry.alignment;
    for (int row = 1; row < a.sequence_depth; ++row) {
      sequence* pattern = pattern_of_row(a, row);
      if (!pattern) continue;
      count_once(
          patterns, [pattern](const pattern_entry& pe) { return pe.pattern == pattern; },
          pattern_entry{pattern, 0.0, 0, 0}, "patterns_in_sequences[] \t\t\t\t\tis too small",
          entry.relative_p);
    }
  }

  if (settings().AUDIT_TRAIL) report_puts("PROBABILITIES OF PATTERNS:\n\n");
  for (int k = next_in_descending_p(patterns); k >= 0; k = next_in_descending_p(patterns)) {
    patterns[k].pattern->write_id();
    report_printf("%s%1.12g%s", ", p = ", patterns[k].p, " ");
    write_symbols_line(*patterns[k].pattern, kWritePlain);
  }
}

// Steps: the probability of every symbol text of the alternatives.
void symbol_probabilities() {
  probability_state_t& st = probability_state();
  std::vector<symbol_entry>& symbols = st.symbol_probabilities;
  symbols.clear();
  symbols.reserve(kTableSize);
  for (int i = 0; i < st.best_alignment_count; ++i) {
    const best_alignment_entry& entry = st.best_alignments[i];
    if (entry.contained) continue;
    for (symbol_entry& se : symbols) se.counted = 0;
    get_next_symbol_from_sequence(entry.alignment, 0);
    while (symbol* s = get_next_symbol_from_sequence(entry.alignment, 1)) {
      count_once(
          symbols, [s](const symbol_entry& se) { return se.sym->text == s->text; },
          symbol_entry{s, 0.0, 0, 0}, "symbols_in_alingments[] \t\t\t\t\tis too small",
          entry.relative_p);
    }
  }

  if (settings().AUDIT_TRAIL) report_puts("PROBABILITIES OF SYMBOLS:\n\n");
  for (int k = next_in_descending_p(symbols); k >= 0; k = next_in_descending_p(symbols)) {
    report_printf("%s%s%1.12g%s", symbols[k].sym->text.c_str(), ", p = ", symbols[k].p, " ");
    report_puts("\n");
  }
  if (settings().AUDIT_TRAIL) report_puts("\n");
}

}  // namespace

void compute_probabilities(run_context& c, sequence* best) {
  if (!best) {
    if (c.settings.AUDIT_TRAIL) report_puts("NO GOOD ALIGNMENTS OR INFERENCES FOUND\n\n");
    return;
  }
  collect_alternatives(best);
  mark_contained_alignments();
  rate_alternatives();
  pattern_probabilities();
  symbol_probabilities();
}

bool is_contained_in(sequence* a, sequence* b) {
  // The sources form a graph in which one sequence is often reached along
  // many paths: each is visited once.
  if (!a || !b) return false;
  return sources_of(b).count(a) != 0;
}

void mark_contained_alignments() {
  probability_state_t& st = probability_state();
  const int n = st.best_alignment_count;
  if (n < 2) return;
  // The sources of every entry, gathered once for all the pairs.
  std::vector<std::unordered_set<const sequence*>> sources(n);
  for (int j = 0; j < n; ++j) sources[j] = sources_of(st.best_alignments[j].alignment);
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      if (i == j || !sources[j].count(st.best_alignments[i].alignment)) continue;
      st.best_alignments[i].contained = 1;
      if (settings().AUDIT_TRAIL) {
        report_puts("Alignment ");
        st.best_alignments[i].alignment->write_id();
        report_puts(" is contained in ");
        st.best_alignments[j].alignment->write_id();
        report_puts("\n\n");
      }
    }
  }
}

symbol* get_next_symbol_from_sequence(sequence* alignment, int mode) {
  probability_state_t& st = probability_state();
  if (mode == 0) {
    st.symbol_array.fill(nullptr);
    st.symbol_walk_alignment = nullptr;
    st.symbol_walk_position = nullptr;
    return nullptr;
  }
  if (mode != 1 || !alignment) return nullptr;
  // Every column before the last one returned was either skipped or has its
  // text stored already, so going on from there gives what a walk from the
  // first column would give.
  el_pos* walk = st.symbol_walk_alignment == alignment ? st.symbol_walk_position : nullptr;
  st.symbol_walk_alignment = alignment;
  while (element* e = alignment->next_from(walk)) {
    st.symbol_walk_position = walk;
    symbol* column = static_cast<symbol*>(e);
    int top = -1;
    for (int r = 0; r < column->sequence_depth; ++r)
      if (column->get_al_el(r).sym) {
        top = r;
        break;
      }
    if (top < 0) continue;
    const row_entry& entry = column->get_al_el(top);
    if (entry.same_column_above != -1) continue;
    if (top == 0 && entry.same_column_below == -1) continue;
    symbol* s = entry.sym;
    for (int slot = 0;; ++slot) {
      if (slot == kTableSize)
        fatal_error("symbol_array[] is too small in \t\t\t\tget_next_symbol_from_sequence");
      symbol*& held = st.symbol_array[slot];
      if (!held) {
        held = s;
        return s;
      }
      if (held->text == s->text) break;
    }
  }
  return nullptr;
}

void reset_probability_state() {
  probability_state() = probability_state_t();
}

}  // namespace kv17
