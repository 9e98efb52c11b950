#include "search/combination.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "align/checks.h"
#include "align/forming.h"
#include "brackets/brackets.h"
#include "costs/scoring.h"
#include "ground/failure.h"
#include "ground/report.h"
#include "ground/run_context.h"
#include "ground/run_state.h"
#include "ground/settings.h"
#include "model/element.h"
#include "model/sequence.h"
#include "model/symbol.h"
#include "output/report_writers.h"
#include "search/search_state.h"
#include "search/selection.h"

namespace kv17 {

namespace {

combination_state_t& combining() {
  return ctx().search->combining;
}

// The stretch of its New pattern that an alignment covers: the positions of
// the row-0 symbols of its first and last columns that have one.
struct new_span {
  // Set when some column has a row-0 symbol. The positions can still be -1, as when the symbol is
  // not indexed and its entry names no pattern.
  bool found = false;
  int first = -1;
  int last = -1;
};

// Position of a row-0 symbol within its New pattern.
int new_position(const row_entry& top) {
  // The index built for selection answers without a scan. Only a symbol it cannot place is
  // searched for in the pattern its entry names.
  int pos = position_in_new_pattern(top.sym);
  if (pos >= 0) return pos;
  if (!top.original_pattern) return -1;
  return top.original_pattern->get_int_pos_by_child(top.sym);
}

// Null stands for a column without a row-0 symbol, which callers skip.
const row_entry* top_entry(element* e) {
  symbol* column = e->as_symbol();
  if (!column || column->rows.empty() || !column->rows[0].sym) return nullptr;
  return &column->rows[0];
}

new_span span_of(sequence& alignment) {
  new_span span;
  // Entries are remembered during the walk and turned into positions at the end, so two lookups
  // are enough for an alignment of any length.
  const row_entry* first = nullptr;
  const row_entry* last = nullptr;
  for (el_pos* p = alignment.children; p; p = p->next) {
    const row_entry* top = top_entry(p->child);
    if (!top) continue;
    if (!first) first = top;
    last = top;
  }
  if (!first) return span;
  span.found = true;
  span.first = new_position(*first);
  span.last = new_position(*last);
  return span;
}

// Position of the first row-0 symbol of an alignment, or -1 when it has none.
int first_new_position(sequence& alignment) {
  for (el_pos* p = alignment.children; p; p = p->next)
    if (const row_entry* top = top_entry(p->child)) return new_position(*top);
  return -1;
}

// add_sub_alignment with the first New position of the alignment known.
void insert_member(combination& c, sequence& alignment, int alignment_first, int first, int last) {
  bool inserted = false;
  size_t i = 0;
  for (el_pos* m = c.members->children; m; m = m->next, ++i) {
    int p = c.member_first[i];
    // A stored -1 gives nothing to compare with, so no place in the order can be found.
    if (p < 0) fatal_error("Error in add_sub_alignment()");
    // The strict comparison puts an alignment after members that start at the same position. With
    // members starting at 0 and 5, one with first 3 goes in before the 5.
    if (first < p) {
      c.members->precede(&alignment, m->child);
      // member_first changes at the same index as the member list, because the loop above reads
      // the two in step.
      c.member_first.insert(c.member_first.begin() + static_cast<long>(i), alignment_first);
      inserted = true;
      break;
    }
  }
  if (!inserted) {
    c.members->append(&alignment);
    c.member_first.push_back(alignment_first);
  }
  c.score = c.score + alignment.CD;
  if (last >= 0 && last >= first) {
    // A last position beyond the flags makes them grow: 6 flags and last 8 give 9 flags, the added
    // ones 0 until the loop below marks them.
    if (static_cast<size_t>(last) >= c.coverage.size()) c.coverage.resize(last + 1, 0);
    for (int k = std::max(first, 0); k <= last; ++k) c.coverage[k] = 1;
  }
}

bool is_member(combination& c, element* alignment) {
  for (el_pos* m = c.members->children; m; m = m->next)
    if (m->child == alignment) return true;
  return false;
}

// True when c is a subset of some combination of the list.
bool subset_of_any(combination& c, compound* list) {
  if (!list) return false;
  for (el_pos* p = list->children; p; p = p->next)
    if (is_subset_of(c, *static_cast<combination*>(p->child))) return true;
  return false;
}

// The first combination of the list with the greatest score above -1.0.
combination* best_combination(compound& list) {
  combination* best = nullptr;
  for (el_pos* p = list.children; p; p = p->next) {
    combination* c = static_cast<combination*>(p->child);
    // The strict comparison keeps the earlier of two equal scores, which is the one grown from the
    // earlier seed. A score of -1.0 or less is never chosen, so the result is null when nothing
    // better is left.
    if (c->score > -1.0 && (!best || c->score > best->score)) best = c;
  }
  return best;
}

int pattern_length(sequence& pattern) {
  int n = 0;
  for (el_pos* p = pattern.children; p; p = p->next) ++n;
  return n;
}

void copy_entry(const row_entry& from, row_entry& to) {
  to.sym = from.sym;
  to.original_pattern = from.original_pattern;
}

}  // namespace

combination::combination(int length)
    : coverage(length > 0 ? length : 0),
      coverage_length(length),
      members(new group()),
      C_ID(combining().next_C_ID++) {}

combination::~combination() {
  // The members belong to other lists. They are unlinked first so that deleting the group cannot
  // reach them.
  members->clear();
  delete members;
}

void add_sub_alignment(combination& c, sequence& alignment, int first, int last,
                       sequence& new_pattern) {
  (void)new_pattern;
  insert_member(c, alignment, first_new_position(alignment), first, last);
}

bool span_is_free(combination& c, int first, int last) {
  for (int k = std::max(first, 0); k <= last; ++k) {
    // A position past the end of the flags has not been covered by any member, and neither have
    // those after it, so the rest of the span is free.
    if (static_cast<size_t>(k) >= c.coverage.size()) break;
    if (c.coverage[k]) return false;
  }
  return true;
}

// Members are compared by identity, so two alignments with the same content count as different. An
// empty c is contained in any other combination, while comparing a combination with itself is a
// fatal error.
bool is_subset_of(combination& c, combination& other) {
  if (&c == &other) fatal_error("Invalid comparison in combination::is_subset_of().");
  if (!c.members->has_children()) return true;
  if (!other.members->has_children()) return false;
  for (el_pos* m = c.members->children; m; m = m->next)
    if (!is_member(other, m->child)) return false;
  return true;
}

void print_combination(combination& c) {
  if (!settings().AUDIT_TRAIL) return;
  report_puts("Combination C_ID");
  report_id(id_kind::combination, c.C_ID);
  report_printf("%s%1.2f%s", " (score ", c.score, ") sub-alignments:\n\n");
  for (el_pos* m = c.members->children; m; m = m->next) {
    report_puts(m == c.members->children ? "ID" : ", ID");
    report_id(id_kind::sequence, static_cast<sequence*>(m->child)->identifier);
  }
  report_puts("\n\n");
}

sequence* make_composite_alignment(combination& c, sequence& new_pattern) {
  (void)new_pattern;
  int rows = 1;
  for (el_pos* m = c.members->children; m; m = m->next)
    rows += static_cast<sequence*>(m->child)->sequence_depth - 1;

  std::unique_ptr<sequence> composite(new sequence());
  composite->sequence_depth = rows;
  int next_row = 1;
  for (el_pos* m = c.members->children; m; m = m->next) {
    sequence& member = *static_cast<sequence*>(m->child);
    const int member_rows = member.sequence_depth;
    for (el_pos* q = member.children; q; q = q->next) {
      symbol* from = q->child->as_symbol();
      if (!from) continue;
      // Composite columns come from no single hit node.
      std::unique_ptr<symbol> column(new symbol(from->text, rows, 0));
      column->bit_cost = from->bit_cost;
      column->is_a_hit = from->is_a_hit;
      column->set_status(from->status);
      column->set_type(from->type);
      copy_entry(from->get_al_el(0), column->get_al_el(0));
      for (int i = 1; i < member_rows; ++i) {
        int new_row = next_row + i - 1;
        if (new_row >= rows)
          fatal_error("Anomaly in value of new_row \t\t\t\t\t\tin make_composite_alignment()");
        copy_entry(from->get_al_el(i), column->get_al_el(new_row));
      }
      column->set_symbol_matches();
      composite->append(column.release());
    }
    next_row += member_rows - 1;
  }
  composite->renumber();

  // Each lower row names its pattern in every column.
  for (int i = 1; i < rows; ++i) {
    sequence* pattern = nullptr;
    for (el_pos* q = composite->children; q && !pattern; q = q->next)
      pattern = static_cast<symbol*>(q->child)->get_al_el(i).original_pattern;
    if (!pattern) continue;
    for (el_pos* q = composite->children; q; q = q->next)
      static_cast<symbol*>(q->child)->get_al_el(i).original_pattern = pattern;
  }

  score_alignment(*composite);
  for (el_pos* q = composite->children; q; q = q->next)
    static_cast<symbol*>(q->child)->set_symbol_matches();

  if (settings().SHOW_AL_STRUCTURE) write_alignment_structure(*composite, {});
  if (settings().AUDIT_TRAIL)
    write_scored_alignment(*composite, "COMPOSITE ALIGNMENT", settings().WRITE_SECTION_CHARS_LENGTH,
                           true);
  return composite.release();
}

void make_combinations(run_context& context, sequence& new_pattern) {
  std::unique_ptr<group> working(new group());
  if (context.settings.AUDIT_TRAIL) {
    report_puts("Start of make_combinations()\n(");
    write_cycle_label();
    report_puts(")\n\n");
  }
  group& current = *context.run.current_alignments_from_parsing;
  sort_by_cd(current);

  struct candidate {
    sequence* alignment;
    int first;
    int last;
  };
  std::vector<candidate> candidates;
  for (el_pos* p = current.children; p; p = p->next) {
    sequence* al = static_cast<sequence*>(p->child);
    if (context.settings.MATCH_ALL_DATA_SYMBOLS_IN_COMPOSITE_ALIGNMENTS && al->category != FULL_B)
      continue;
    new_span span = span_of(*al);
    // Selection keeps only alignments that match a New symbol.
    if (!span.found) continue;
    candidates.push_back({al, span.first, span.last});
  }

  const int length = pattern_length(new_pattern);
  const size_t count = candidates.size();
  for (size_t j = 0; j < count; ++j) {
    std::unique_ptr<combination> c(new combination(length));
    const candidate& seed = candidates[j];
    insert_member(*c, *seed.alignment, seed.first, seed.first, seed.last);
    for (size_t k = 0; k < count; ++k) {
      if (k == j) continue;
      const candidate& other = candidates[k];
      if (span_is_free(*c, other.first, other.last))
        insert_member(*c, *other.alignment, other.first, other.first, other.last);
    }
    if (c->member_first.size() == 1) continue;
    if (subset_of_any(*c, working.get())) continue;
    if (subset_of_any(*c, context.run.used_combinations)) continue;
    working->append(c.release());
  }
  if (context.settings.AUDIT_TRAIL)
    report_printf("%s%d%s", "Total number of combinations = ", working->count_children(), "\n\n");

  int made = 0;
  while (made < context.settings.COMBINATION_LIMIT && working->has_children()) {
    combination* best = best_combination(*working);
    if (!best) break;
    working->extract_child(best);
    std::unique_ptr<combination> taken(best);
    print_combination(*taken);
    std::unique_ptr<sequence> q(make_composite_alignment(*taken, new_pattern));
    find_degree_of_matching(*q, new_pattern);
    const bool in_order = new_symbols_in_order(*q);
    if (auto* observer = context.search->composite_observer)
      observer(*q, in_order, *taken->members);
    if (in_order) {
      if (context.settings.RECOGNISE_BRACKETS) check_brackets(*q);
      q->selection_mark = 1;
      current.append(q.release());
      context.run.used_combinations->append(taken.release());
      made += 1;
    } else if (context.settings.VERBOSE && context.settings.AUDIT_TRAIL) {
      report_puts("Anomalous ordering of symbols from New in composite alignment ");
      q->write_id();
      report_puts(". Alignment is discarded.\n\n");
    }
  }

  if (context.settings.AUDIT_TRAIL) {
    report_puts("End of combining alignments.\n(");
    write_cycle_label();
    report_puts(")\n\n");
    report_puts("End of make_combinations()\n\n");
  }
}

void delete_used_combinations() {
  if (!run().used_combinations) return;
  std::vector<element*> all;
  for (el_pos* p = run().used_combinations->children; p; p = p->next) all.push_back(p->child);
  run().used_combinations->clear();
  for (element* e : all) delete e;
}

void reset_combination_state() {
  combining() = combination_state_t();
}

}  // namespace kv17
