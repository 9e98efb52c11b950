#include "align/forming.h"

#include <cstring>
#include <memory>
#include <vector>

#include "align/checks.h"
#include "align/hit_node.h"
#include "align/hit_structure.h"
#include "brackets/brackets.h"
#include "costs/frequencies.h"
#include "costs/scoring.h"
#include "ground/failure.h"
#include "ground/report.h"
#include "ground/run_context.h"
#include "ground/run_state.h"
#include "ground/settings.h"
#include "model/sequence.h"
#include "model/symbol.h"
#include "output/report_writers.h"

namespace kv17 {

void reset_forming_state() {
  forming() = forming_state();
  reset_duplicate_search();
}

namespace {

// Refusals are explained only in a verbose audit trail.
bool verbose() {
  return settings().VERBOSE && settings().AUDIT_TRAIL;
}

// Puts the target side of a hit into its column: a plain target symbol in
// row dd, or the rows of a target column (its row 0 merged into row 0 when
// merge_row_0, which is the case for every target of two or more rows).
// The column has rows dd + td - 1 (merged) or dd + 1 rows, and a target
// column td rows, so the entries are read and written in place.
inline void place_target_rows(symbol& column, symbol& ts, sequence* target, int dd, int td,
                              bool merge_row_0) {
  if (!ts.has_rows()) {
    row_entry& e = column.rows[dd];
    if (e.sym && e.sym != &ts)
      fatal_error("Anomaly in make_column \t\t\t\t(target_pattern_depth == 1)");
    e.sym = &ts;
    e.original_pattern = target;
    return;
  }
  if (merge_row_0) {
    if (ts.rows[0].sym && !column.rows[0].sym) column.rows[0] = ts.rows[0];
    for (int r = 1; r < td; ++r) column.rows[dd + r - 1] = ts.rows[r];
  } else {
    for (int r = 0; r < td; ++r) column.rows[dd + r] = ts.rows[r];
  }
}

// The new column of make_column, rows entries in place (the driving column
// ds, when there is one, has dd rows).
inline symbol* new_column(int rows, sequence* driving, symbol* ds, sequence* target, symbol* ts,
                          int dd, int hit_node_id, bool is_hit, bool merge_row_0) {
  symbol* source = ds ? ds : ts;
  if (!source) fatal_error("driving_symbol and target_symbol are both NIL in \t\tmake_column");

  std::unique_ptr<symbol> col(new symbol(*source, rows, hit_node_id));
  if (is_hit) col->is_a_hit = true;

  if (ds) {
    if (driving->sequence_depth == 1) {
      row_entry& e = col->rows[0];
      e.sym = ds;
      e.original_pattern = driving;
    } else {
      for (int r = 0; r < dd; ++r) col->rows[r] = ds->rows[r];
    }
    if (ds->is_a_hit) col->is_a_hit = true;
  }

  if (ts) {
    place_target_rows(*col, *ts, target, dd, target->sequence_depth, merge_row_0);
    if (ts->is_a_hit) col->is_a_hit = true;
  }
  return col.release();
}

// Visits the columns the hit chain of a driving pattern D and a target
// pattern T becomes, in their order in the new alignment: the driving
// columns (one per hit when D is the New pattern, else one per column of
// D), each hit's column preceded by the target symbols that no hit matches
// and that come before the hit's target symbol (those after the last hit at
// the end). visit(ds, ts, hit) is given the driving symbol or column (none
// for an unmatched target symbol), the target symbol (none for a driving
// column that no hit matches) and the hit's place in the chain (-1 for a
// column that is no hit). Stops when visit gives false, and then gives
// false itself.
template <class Visit>
bool visit_columns(sequence* D, sequence* T, Visit&& visit) {
  hit_chain_entry* chain = forming().hit_chain;
  const int n = forming().chain_length;
  el_pos* next_target = T->children;
  int k = 0;  // the hit whose target symbol comes next
  // The unmatched target symbols up to the target symbol of hit (of every
  // hit when hit is n).
  auto targets_through = [&](int hit) {
    while (next_target && k <= hit) {
      // (The children of patterns and alignments are symbols.)
      symbol* ts = static_cast<symbol*>(next_target->child);
      next_target = next_target->next;
      if (k < n && ts == chain[k].node->target_symbol) {
        ++k;
        continue;
      }
      if (!visit(nullptr, ts, -1)) return false;
    }
    return true;
  };
  if (D == run().current_new_pattern) {
    for (int i = 0; i < n; ++i) {
      if (!targets_through(i)) return false;
      if (!visit(chain[i].node->driving_symbol, chain[i].node->target_symbol, i)) return false;
    }
  } else {
    int j = 0;
    for (el_pos* p = D->children; p; p = p->next) {
      symbol* c = static_cast<symbol*>(p->child);
      if (j < n && c == chain[j].node->driving_symbol) {
        if (!targets_through(j)) return false;
        if (!visit(c, chain[j].node->target_symbol, j)) return false;
        ++j;
      } else if (!visit(c, nullptr, -1)) {
        return false;
      }
    }
  }
  return targets_through(n);
}

// The shape of the alignment a hit chain becomes (the row layout of its
// columns).
struct column_layout {
  sequence* D;
  sequence* T;
  int dd;
  int td;
  int rows;
  bool merge_row_0;
};

// Appends to a the columns of the hit chain, made in their final order. Each
// hit's column is noted in the hit chain.
void make_columns(sequence& a, const column_layout& L) {
  hit_chain_entry* chain = forming().hit_chain;
  const bool new_drives = L.D == run().current_new_pattern;
  visit_columns(L.D, L.T, [&](symbol* ds, symbol* ts, int hit) {
    symbol* col;
    if (hit < 0) {
      // An unmatched target symbol, or a driving column no hit matches.
      col = ds ? new_column(L.rows, L.D, ds, L.T, nullptr, L.dd, -1, false, false)
               : new_column(L.rows, L.D, nullptr, L.T, ts, L.dd, -1, false, L.merge_row_0);
    } else if (new_drives) {
      hit_node* h = chain[hit].node;
      col = new_column(L.rows, L.D, ds, L.T, ts, L.dd, h->identifier, true, L.merge_row_0);
    } else {
      hit_node* h = chain[hit].node;
      col = new_column(L.rows, L.D, ds, L.T, nullptr, L.dd, -1, false, false);
      col->hit_node_id = h->identifier;
      col->is_a_hit = true;
      place_target_rows(*col, *ts, h->target_pattern, L.dd, L.td, L.merge_row_0);
    }
    // The alignment owns the column from here on.
    a.append(col);
    if (hit >= 0) chain[hit].column = col;
    return true;
  });
}

// The two refusals of a formed alignment, counted and, in a verbose trace,
// explained.
void explain_out_of_order(hit_node* leaf) {
  run().tally.refused[kRefusedOutOfOrder] += 1;
  if (!verbose()) return;
  report_puts("Anomalous ordering of symbols from New in hit sequence ");
  leaf->write_id();
  report_puts(". No new alignment is formed.\n\n");
}
// The verbose line of a hit sequence refused as a mismatch; after (when
// given) is the hit after whose symbols it skips both patterns.
void write_mismatch(const hit_node* leaf, sequence* D, sequence* T, const hit_node* after,
                    const char* closing) {
  report_puts("Mismatch (#");
  report_id(id_kind::hit_node, leaf->identifier);
  report_puts("):\n     driving_pattern ID");
  report_id(id_kind::sequence, D->identifier);
  if (after) {
    report_puts("\n     after driving_symbol ");
    report_puts(after->driving_symbol->text);
  }
  report_puts("\n     target_pattern ID");
  report_id(id_kind::sequence, T->identifier);
  if (after) {
    report_puts("\n     after target_symbol ");
    report_puts(after->target_symbol->text);
  }
  report_puts(closing);
}

void explain_gaps(int alignment_identifier) {
  run().tally.refused[kRefusedGapsTooLarge] += 1;
  if (!verbose()) return;
  report_puts("Gaps too large in alignment ID");
  report_id(id_kind::sequence, alignment_identifier);
  report_puts(". Alignment is discarded.\n\n");
}

// Refuses an alignment whose New symbols are out of order or, once it has
// its rows, whose gaps are too large, saying why in a verbose trace.
bool alignment_is_acceptable(sequence& a, hit_node* leaf, int rows) {
  if (!new_symbols_in_order(a)) {
    explain_out_of_order(leaf);
    return false;
  }
  a.sequence_depth = rows;
  if (!al_gaps_OK(a)) {
    explain_gaps(a.identifier);
    return false;
  }
  return true;
}

enum class planned_verdict { accepted, out_of_order, gaps_too_large, undecided };

// Runs new_symbols_in_order and al_gaps_OK over the columns the hit chain
// would become, in their order, reading the rows of the driving and target
// symbols without making a column.
class planned_checks {
 public:
  explicit planned_checks(const column_layout& layout)
      : L(layout), last_(forming().last_in_row), finders_(forming().finder_of_row) {
    for (int r = 0; r < L.rows; ++r) {
      last_[r] = -1;
      finders_[r] = row_position_finder();
    }
  }

  // Looks at the next column; false once the verdict is known. new_pos is
  // the position in the New pattern of the column's row-0 symbol when the
  // caller knows it, else -1. The column's rows are those make_column would
  // give it: rows 0 to dd - 1 from the driving symbol or column, the target rows
  // after them (a plain target symbol in row dd), row 0 of the target
  // column filling an empty row 0 when merge_row_0.
  bool column(symbol* ds, symbol* ts, int new_pos) {
    if (!ds && !ts) return undecided();
    const row_entry* drows = nullptr;  // the rows of a driving column
    if (ds && L.dd != 1) {
      if (!ds->has_rows() || static_cast<int>(ds->rows.size()) < L.dd) return undecided();
      drows = ds->rows.begin();
    }
    const row_entry* trows = nullptr;  // the rows of a target column
    if (ts && ts->has_rows()) {
      if (static_cast<int>(ts->rows.size()) < L.td) return undecided();
      trows = ts->rows.begin();
    }
    symbol* s0 = nullptr;
    sequence* p0 = nullptr;
    if (drows) {
      s0 = drows[0].sym;
      p0 = drows[0].original_pattern;
    } else if (ds) {
      s0 = ds;
      p0 = L.D;
    }
    if (trows && L.merge_row_0 && trows[0].sym && !s0) {
      s0 = trows[0].sym;
      p0 = trows[0].original_pattern;
    }
    if (p0 == run().current_new_pattern && s0) {
      int p = new_pos >= 0 ? new_pos : order_finder_.find_in(s0, p0);
      if (previous_ != -1 && previous_ >= p) {
        verdict_ = planned_verdict::out_of_order;
        return false;
      }
      previous_ = p;
      // The same position heads the gap test of row 0.
      if (!gaps_failed_) return gaps_from(p, drows, ts, trows);
    }
    if (gaps_failed_ || !s0) return true;
    if (!p0) return undecided();
    return gaps_from(finders_[0].find_in(s0, p0), drows, ts, trows);
  }

  planned_verdict verdict() const {
    if (verdict_ != planned_verdict::accepted) return verdict_;
    return gaps_failed_ ? planned_verdict::gaps_too_large : planned_verdict::accepted;
  }

 private:
  enum class row_verdict { fine, gap_too_large, undecided };

  // The gap test of row r, which holds s of pattern.
  row_verdict row_gap(int r, symbol* s, sequence* pattern) {
    if (!s || s->status != CONTENTS) return row_verdict::fine;
    if (!pattern) return row_verdict::undecided;
    int q = finders_[r].find_in(s, pattern);
    if (last_[r] != -1 && q - last_[r] - 1 > settings().MAX_OLD_GAP)
      return row_verdict::gap_too_large;
    last_[r] = q;
    return row_verdict::fine;
  }

  // The gap tests of a column whose row 0 holds the symbol at position p of
  // its pattern, its driving rows drows (when a driving column), its target
  // symbol ts and that symbol's rows trows (when a target column).
  bool gaps_from(int p, const row_entry* drows, symbol* ts, const row_entry* trows) {
    if (last_new_ != -1 && p - last_new_ - 1 > settings().MAX_NEW_GAP) {
      gaps_failed_ = true;
      return true;
    }
    last_new_ = p;
    row_verdict v = row_verdict::fine;
    if (drows) {
      for (int r = 1; r < L.dd && v == row_verdict::fine; ++r)
        v = row_gap(r, drows[r].sym, drows[r].original_pattern);
    }
    if (ts && v == row_verdict::fine) {
      if (!trows) {
        v = row_gap(L.dd, ts, L.T);
      } else {
        // Target row t of a merged column is in row dd + t - 1.
        const int shift = L.dd - (L.merge_row_0 ? 1 : 0);
        for (int r = L.dd; r < L.rows && v == row_verdict::fine; ++r)
          v = row_gap(r, trows[r - shift].sym, trows[r - shift].original_pattern);
      }
    }
    if (v == row_verdict::undecided) return undecided();
    if (v == row_verdict::gap_too_large) gaps_failed_ = true;
    return true;
  }

  bool undecided() {
    verdict_ = planned_verdict::undecided;
    return false;
  }

  const column_layout& L;
  planned_verdict verdict_ = planned_verdict::accepted;
  int previous_ = -1;
  row_position_finder order_finder_;
  bool gaps_failed_ = false;
  int last_new_ = -1;
  // Per row (only the alignment's rows are set up for each chain).
  int* const last_;
  row_position_finder* const finders_;
};

// check_hit_chain when the New pattern drives a pattern of one row (the
// common case): the columns of the unmatched target symbols hold nothing in
// row 0 and so take no part in either test, and the column of each hit holds
// its driving symbol in row 0 and its target symbol in row 1. A hit's
// positions are those of its symbols in their patterns.
planned_verdict check_plain_chain() {
  hit_chain_entry* chain = forming().hit_chain;
  const int n = forming().chain_length;
  int previous = -1;  // the New position of the last hit
  int last_old = -1;  // the target position of the last CONTENTS symbol
  bool gaps_failed = false;
  for (int i = 0; i < n; ++i) {
    hit_node* h = chain[i].node;
    const int p = h->d_pos;
    if (previous != -1 && previous >= p) return planned_verdict::out_of_order;
    if (!gaps_failed) {
      if (previous != -1 && p - previous - 1 > settings().MAX_NEW_GAP) {
        gaps_failed = true;
      } else if (symbol* ts = h->target_symbol; ts->status == CONTENTS) {
        const int q = h->t_pos;
        if (last_old != -1 && q - last_old - 1 > settings().MAX_OLD_GAP)
          gaps_failed = true;
        else
          last_old = q;
      }
    }
    previous = p;
  }
  return gaps_failed ? planned_verdict::gaps_too_large : planned_verdict::accepted;
}

// The verdict of the order and gap checks on the alignment of the hit chain,
// found from the chain and the two patterns, the columns visited in the
// order make_columns makes them.
planned_verdict check_hit_chain(const column_layout& L) {
  if (L.D == run().current_new_pattern && L.dd == 1 && L.td == 1) {
    return check_plain_chain();
  }
  planned_checks checks(L);
  // The row-0 symbol of a hit's column is its driving symbol when the New
  // pattern drives, at the hit's driving position.
  const bool new_drives = L.D == run().current_new_pattern && L.dd == 1;
  hit_chain_entry* chain = forming().hit_chain;
  visit_columns(L.D, L.T, [&](symbol* ds, symbol* ts, int hit) {
    return checks.column(ds, ts, new_drives && hit >= 0 ? chain[hit].node->d_pos : -1);
  });
  return checks.verdict();
}

// The last touches of an accepted alignment: every row names one pattern in
// every column (the first that a column gives it), hit marks and statuses of
// the columns, the matches within each column, bracket status and sources.
// Every column has a.sequence_depth rows.
void finish_alignment(sequence& a, sequence* D, sequence* T) {
  const int rows = a.sequence_depth;
  sequence* pattern[kMaxAlignmentRows];
  int unknown = rows - 1;
  for (int r = 1; r < rows; ++r) pattern[r] = nullptr;
  for (el_pos* p = a.children; p && unknown > 0; p = p->next) {
    row_entry* e = static_cast<symbol*>(p->child)->rows.begin();
    for (int r = 1; r < rows; ++r) {
      if (pattern[r] || !e[r].original_pattern) continue;
      pattern[r] = e[r].original_pattern;
      --unknown;
    }
  }

  for (el_pos* p = a.children; p; p = p->next) {
    symbol* col = static_cast<symbol*>(p->child);
    row_entry* e = col->rows.begin();
    for (int r = 1; r < rows; ++r) e[r].original_pattern = pattern[r];
    // The filled rows are linked to each other, top to bottom; a column of
    // two or more is a hit and holds CONTENTS, any other the status of its
    // one symbol.
    int filled = 0;
    int previous = -1;
    symbol* first = nullptr;
    for (int r = 0; r < rows; ++r) {
      if (!e[r].sym) continue;
      if (!first) first = e[r].sym;
      ++filled;
      if (previous != -1) {
        e[previous].same_column_below = r;
        e[r].same_column_above = previous;
      }
      previous = r;
    }
    col->is_a_hit = filled >= 2;
    if (col->is_a_hit) {
      col->set_status(CONTENTS);
    } else {
      if (!first) fatal_error("Anomaly in get_first_symbol_in_column()");
      col->set_status(first->status);
    }
  }

  set_bracket_status(a);
  a.driving_source = D;
  a.target_source = T;
}

}  // namespace

sequence* unify_best(int slot) {
  if (slot < 0 || slot >= static_cast<int>(hits().leaf_array.size()) || !hits().leaf_array[slot])
    fatal_error("NIL value for leaf_node in unify_best");
  hit_node* leaf = hits().leaf_array[slot];

  collect_hit_chain(leaf);
  if (hit_sequence_mismatch(leaf)) {
    run().tally.refused[kRefusedMismatch] += 1;
    return nullptr;
  }

  // Held here until it is stored in its slot, so that a fatal error on the
  // way does not leak it.
  std::unique_ptr<sequence> a(make_one_alignment(leaf));
  if (!a) return nullptr;

  find_degree_of_matching(*a, run().current_new_pattern ? *run().current_new_pattern : *a);
  if ((settings().MATCH_ALL_DATA_SYMBOLS ||
       settings().MATCH_ALL_DATA_SYMBOLS_IN_HIERARCHICAL_ALIGNMENTS) &&
      a->category == PARTIAL) {
    run().tally.refused[kRefusedPartial] += 1;
    if (verbose()) {
      report_puts("Alignment ID");
      report_id(id_kind::sequence, a->identifier);
      report_puts(" is only partially-matched and is deleted.\n\n");
    }
    return nullptr;
  }

  score_alignment(*a);
  leaf->NSC = a->NSC;
  leaf->set_cost(a->EC);
  leaf->CR = a->CR;
  leaf->CD = a->CD;

  if (a->CD <= static_cast<double>(settings().FAIL_SCORE)) {
    run().tally.refused[kRefusedFailScore] += 1;
    if (verbose()) {
      report_puts("Alignment ");
      a->write_id();
      report_puts(" for node ");
      leaf->write_id();
      report_puts(" has a fail score and is deleted.\n\n");
      report_flush();
    }
  } else {
    if (settings().SHOW_AL_STRUCTURE)
      write_alignment_structure(*a,
                                {leaf->driving_pattern, leaf->target_pattern, leaf->identifier});
    sequence* d = find_matching_alignment(*a);
    if (!d) {
      sequence* stored = a.release();
      keep_leaf_alignment(slot, stored);
      if (settings().RECOGNISE_BRACKETS) check_brackets(*stored);
      return stored;
    }
    run().tally.duplicates += 1;
    if (verbose()) {
      report_puts("Alignment ");
      a->write_id();
      report_puts(" for node ");
      leaf->write_id();
      report_puts(" matches sequence ");
      d->write_id();
      report_puts(" and is discarded.\n\n");
      report_flush();
    }
  }
  // A failed or repeated alignment marks its leaf as failed.
  leaf->CD = static_cast<double>(settings().FAIL_SCORE);
  return nullptr;
}

void collect_hit_chain(hit_node* leaf) {
  // The nodes are met from the leaf up, in one walk: they are written from
  // the end of the table down, then moved to its front.
  hit_chain_entry* const chain = forming().hit_chain;
  int k = kHitChainSize;
  for (hit_node* node = leaf; node && node != hits().root; node = node->parent) {
    if (k == 1) {
      forming().chain_length = kHitChainSize;
      fatal_error("Chain of hit_nodes is too long in unify_best");
    }
    chain[--k] = {node, nullptr};
  }
  const int n = kHitChainSize - k;
  if (k > 0 && n > 0) std::memmove(chain, chain + k, sizeof(hit_chain_entry) * n);
  forming().chain_length = n;
}

bool hit_sequence_mismatch(hit_node* leaf) {
  sequence* D = leaf->driving_pattern;
  sequence* T = leaf->target_pattern;
  if (D == run().current_new_pattern) return false;

  // The sequence must reach the end of at least one of the two patterns.
  // (Both symbols are in their patterns, which hold each once.)
  if (!D->ends_with(leaf->driving_symbol) && !T->ends_with(leaf->target_symbol)) {
    if (verbose()) write_mismatch(leaf, D, T, nullptr, " after last hit.\n\n");
    return true;
  }

  // It must never skip symbols on both sides at the same place.
  for (int i = 1; i < forming().chain_length; ++i) {
    hit_node* p = forming().hit_chain[i - 1].node;
    hit_node* c = forming().hit_chain[i].node;
    if (c->d_pos - p->d_pos > 1 && c->t_pos - p->t_pos > 1) {
      if (verbose()) write_mismatch(leaf, D, T, p, "\n\n");
      return true;
    }
  }

  // And it must start at the beginning of at least one of them.
  if (forming().chain_length == 0) return false;
  hit_node* first = forming().hit_chain[0].node;
  if (first->d_pos == 0 || first->t_pos == 0) return false;
  if (verbose()) write_mismatch(leaf, D, T, nullptr, " before first hit.\n\n");
  return true;
}

symbol* make_column(int rows, sequence* driving, symbol* ds, sequence* target, symbol* ts, int dd,
                    int hit_node_id, bool is_hit, bool merge_row_0) {
  return new_column(rows, driving, ds, target, ts, dd, hit_node_id, is_hit, merge_row_0);
}

sequence* make_one_alignment(hit_node* leaf) {
  sequence* D = leaf->driving_pattern;
  sequence* T = leaf->target_pattern;
  int dd = D ? D->sequence_depth : 0;
  int td = T ? T->sequence_depth : 0;
  if (dd < 1 || td < 1)
    fatal_error(
        "Anomalous values for driving_pattern_depth and \t\ttarget_pattern_depth in "
        "make_one_alignment()");
  bool merge_row_0 = td >= 2;
  int rows = merge_row_0 ? dd + td - 1 : dd + 1;
  if (rows >= kMaxAlignmentRows) fatal_error("Too many rows in alignment in unify_best");

  // Most hit chains are refused by the order or gap checks: they are judged
  // before any column is made. A refused alignment still takes its
  // identifier, as if it had been made.
  const column_layout layout{D, T, dd, td, rows, merge_row_0};
  const planned_verdict verdict = check_hit_chain(layout);
  if (verdict == planned_verdict::out_of_order) {
    identifiers().sequence++;
    explain_out_of_order(leaf);
    return nullptr;
  }
  if (verdict == planned_verdict::gaps_too_large) {
    explain_gaps(identifiers().sequence++);
    return nullptr;
  }

  // The alignment owns its columns as they are made, so that a fatal error
  // on the way leaks nothing.
  std::unique_ptr<sequence> a(new sequence());
  make_columns(*a, layout);

  if (verdict == planned_verdict::undecided) {
    if (!alignment_is_acceptable(*a, leaf, rows)) return nullptr;
  } else {
    a->sequence_depth = rows;
  }
  finish_alignment(*a, D, T);
  return a.release();
}

bool new_symbols_in_order(sequence& alignment) {
  int previous = -1;
  row_position_finder finder;
  el_pos* walk = nullptr;
  for (element* e = alignment.next_from(walk); e; e = alignment.next_from(walk)) {
    symbol* column = e->as_symbol();
    if (column->get_al_el(0).original_pattern != run().current_new_pattern) continue;
    int p = finder.find(*column, 0);
    if (p == -1) continue;
    if (previous != -1 && previous >= p) return false;
    previous = p;
  }
  return true;
}

bool al_gaps_OK(sequence& alignment) {
  int depth = alignment.sequence_depth;
  if (depth >= 100) fatal_error("Alignment too deep in al_gaps_OK()");
  int last_new = -1;
  std::vector<int> last(depth > 0 ? depth : 0, -1);
  std::vector<row_position_finder> finders(depth > 0 ? depth : 0);
  el_pos* walk = nullptr;
  for (element* e = alignment.next_from(walk); e; e = alignment.next_from(walk)) {
    symbol* column = e->as_symbol();
    if (!column->get_row_symbol(0)) continue;
    int p = finders[0].find(*column, 0);
    if (last_new != -1 && p - last_new - 1 > settings().MAX_NEW_GAP) return false;
    last_new = p;
    for (int r = 1; r < depth; ++r) {
      symbol* s = column->get_row_symbol(r);
      if (!s || s->status != CONTENTS) continue;
      int q = finders[r].find(*column, r);
      if (last[r] != -1 && q - last[r] - 1 > settings().MAX_OLD_GAP) return false;
      last[r] = q;
    }
  }
  return true;
}

}  // namespace kv17
