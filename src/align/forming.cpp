#include "align/forming.h"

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
#include "ground/run_state.h"
#include "ground/settings.h"
#include "model/sequence.h"
#include "model/symbol.h"
#include "output/report_writers.h"

namespace kv17 {

forming_state forming;

void reset_forming_state() {
  forming = forming_state();
  reset_duplicate_search();
}

namespace {

// Refusals are explained only in a verbose audit trail.
bool verbose() {
  return settings.VERBOSE && settings.AUDIT_TRAIL;
}

// The first symbol of a column in row order.
symbol* get_first_symbol_in_column(symbol& column) {
  for (int row = 0; row < column.sequence_depth; ++row) {
    symbol* s = column.get_row_symbol(row);
    if (s) return s;
  }
  fatal_error("Anomaly in get_first_symbol_in_column()");
}

// Puts the target side of a hit into its column: a plain target symbol in
// row dd, or the rows of a target column (its row 0 merged into row 0 when
// merge_row_0, which is the case for every target of two or more rows).
// Inlined: make_column runs it for every column it makes.
[[gnu::always_inline]] inline void place_target_rows(symbol& column, symbol& ts, sequence* target,
                                                     int dd, int td, bool merge_row_0) {
  if (!ts.has_rows()) {
    row_entry& e = column.get_al_el(dd);
    if (e.sym && e.sym != &ts)
      fatal_error("Anomaly in make_column \t\t\t\t(target_pattern_depth == 1)");
    e.sym = &ts;
    e.original_pattern = target;
    return;
  }
  if (merge_row_0) {
    if (ts.get_row_symbol(0) && !column.get_row_symbol(0)) column.get_al_el(0) = ts.get_al_el(0);
    for (int r = 1; r < td; ++r) column.get_al_el(dd + r - 1) = ts.get_al_el(r);
  } else {
    for (int r = 0; r < td; ++r) column.get_al_el(dd + r) = ts.get_al_el(r);
  }
}

// The columns of the alignment being formed, each held here until the
// alignment takes it over, so that a fatal error on the way leaks nothing.
struct column_plan {
  std::vector<std::unique_ptr<symbol>> made;
  std::vector<symbol*> driving_columns;      // in the driving pattern's order
  std::vector<std::vector<symbol*>> before;  // per hit: unmatched target columns before it
  std::vector<symbol*> after_last;           // unmatched target columns after the last hit
  std::vector<symbol*> order;                // every column, in its final order

  symbol* hold(symbol* s) {
    made.emplace_back(s);
    return s;
  }
};

// The columns of the driving side: one per matched New symbol when the New
// pattern drives, else one per column of the driving alignment. Each hit's
// column is noted in the hit chain.
void make_driving_columns(column_plan& plan, sequence* D, sequence* T, int rows, int dd,
                          bool merge_row_0) {
  hit_chain_entry* chain = forming.hit_chain;
  const int n = forming.chain_length;
  if (D == run.current_new_pattern) {
    for (int i = 0; i < n; ++i) {
      hit_node* h = chain[i].node;
      symbol* col = plan.hold(make_column(rows, D, h->driving_symbol, T, h->target_symbol, dd,
                                          h->identifier, true, merge_row_0));
      plan.driving_columns.push_back(col);
      chain[i].column = col;
    }
    return;
  }
  int j = 0;
  el_pos* walk = nullptr;
  for (element* e = D->next_from(walk); e; e = D->next_from(walk)) {
    symbol* c = e->as_symbol();
    symbol* col = plan.hold(make_column(rows, D, c, T, nullptr, dd, -1, false, false));
    plan.driving_columns.push_back(col);
    if (j < n && c == chain[j].node->driving_symbol) {
      chain[j].column = col;
      col->hit_node_id = chain[j].node->identifier;
      col->is_a_hit = true;
      ++j;
    }
  }
}

// The target rows of every hit column made from a driving alignment.
void place_hit_target_rows(int dd, int td, bool merge_row_0) {
  hit_chain_entry* chain = forming.hit_chain;
  for (int i = 0; i < forming.chain_length; ++i) {
    if (!chain[i].column) continue;
    place_target_rows(*chain[i].column, *chain[i].node->target_symbol,
                      chain[i].node->target_pattern, dd, td, merge_row_0);
  }
}

// A column for every target symbol no hit matches, noted to go just before
// the column of the next hit, or at the end after the last one.
void make_unmatched_target_columns(column_plan& plan, sequence* D, sequence* T, int rows, int dd,
                                   bool merge_row_0) {
  hit_chain_entry* chain = forming.hit_chain;
  const int n = forming.chain_length;
  plan.before.resize(n);
  int k = 0;
  el_pos* walk = nullptr;
  for (element* e = T->next_from(walk); e; e = T->next_from(walk)) {
    symbol* ts = e->as_symbol();
    if (k < n && ts == chain[k].node->target_symbol) {
      ++k;
      continue;
    }
    symbol* col = plan.hold(make_column(rows, D, nullptr, T, ts, dd, -1, false, merge_row_0));
    (k < n ? plan.before[k] : plan.after_last).push_back(col);
  }
}

// The final order of the columns: the driving columns, each hit column
// preceded by the unmatched target columns that go before it.
void order_columns(column_plan& plan) {
  hit_chain_entry* chain = forming.hit_chain;
  const int n = forming.chain_length;
  std::vector<symbol*>& order = plan.order;
  order.reserve(plan.made.size());
  int next_hit = 0;
  for (symbol* col : plan.driving_columns) {
    int hit = next_hit;
    while (hit < n && chain[hit].column != col) ++hit;
    if (hit < n) {
      for (; next_hit <= hit; ++next_hit)
        order.insert(order.end(), plan.before[next_hit].begin(), plan.before[next_hit].end());
    }
    order.push_back(col);
  }
  for (; next_hit < n; ++next_hit)
    order.insert(order.end(), plan.before[next_hit].begin(), plan.before[next_hit].end());
  order.insert(order.end(), plan.after_last.begin(), plan.after_last.end());
}

// The two refusals of a formed alignment, as a verbose trace explains them.
void explain_out_of_order(hit_node* leaf) {
  if (!verbose()) return;
  report_puts("Anomalous ordering of symbols from New in hit sequence ");
  leaf->write_id();
  report_puts(". No new alignment is formed.\n\n");
}
void explain_gaps(int alignment_identifier) {
  if (verbose())
    report_printf("%s%s%d%s", "Gaps too large in alignment ", "ID", alignment_identifier,
                  ". Alignment is discarded.\n\n");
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

// What one row of a planned column will hold once it is made.
struct planned_cell {
  symbol* sym = nullptr;
  sequence* pattern = nullptr;
};

// Row r of the column that make_column and place_target_rows would make from
// the driving symbol or column ds and the target symbol ts (either may be
// none), before every row is given one pattern. False when the symbols are
// not shaped as the layout says (the column is then left to be made).
bool plan_cell(const column_layout& L, symbol* ds, symbol* ts, int r, planned_cell& out) {
  out = planned_cell();
  if (ds) {
    if (L.D->sequence_depth == 1) {
      if (r == 0) out = {ds, L.D};
    } else if (r < L.dd) {
      if (!ds->has_rows() || static_cast<int>(ds->rows.size()) < L.dd) return false;
      out = {ds->rows[r].sym, ds->rows[r].original_pattern};
    }
  }
  if (ts) {
    if (!ts->has_rows()) {
      if (r == L.dd) out = {ts, L.T};
      return true;
    }
    if (static_cast<int>(ts->rows.size()) < L.td) return false;
    if (L.merge_row_0) {
      if (r == 0) {
        if (ts->rows[0].sym && !out.sym) out = {ts->rows[0].sym, ts->rows[0].original_pattern};
      } else if (r >= L.dd && r <= L.dd + L.td - 2) {
        const row_entry& e = ts->rows[r - L.dd + 1];
        out = {e.sym, e.original_pattern};
      }
    } else if (r >= L.dd && r <= L.dd + L.td - 1) {
      const row_entry& e = ts->rows[r - L.dd];
      out = {e.sym, e.original_pattern};
    }
  }
  return true;
}

enum class planned_verdict { accepted, out_of_order, gaps_too_large, undecided };

// Runs new_symbols_in_order and al_gaps_OK over the columns the hit chain
// would become, in their order, reading the rows of the driving and target
// symbols without making a column.
class planned_checks {
 public:
  explicit planned_checks(const column_layout& layout) : L(layout) {
    last_.assign(L.rows, -1);
    if (static_cast<int>(finders_.size()) < L.rows) finders_.resize(L.rows);
    for (int r = 0; r < L.rows; ++r) finders_[r] = row_position_finder();
  }

  // Looks at the next column; false once the verdict is known.
  bool column(symbol* ds, symbol* ts) {
    planned_cell c0;
    if ((!ds && !ts) || !plan_cell(L, ds, ts, 0, c0)) return undecided();
    if (c0.pattern == run.current_new_pattern && c0.sym) {
      int p = order_finder_.find_in(c0.sym, c0.pattern);
      if (previous_ != -1 && previous_ >= p) {
        verdict_ = planned_verdict::out_of_order;
        return false;
      }
      previous_ = p;
    }
    if (gaps_failed_ || !c0.sym) return true;
    if (!c0.pattern) return undecided();
    int p = finders_[0].find_in(c0.sym, c0.pattern);
    if (last_new_ != -1 && p - last_new_ - 1 > settings.MAX_NEW_GAP) {
      gaps_failed_ = true;
      return true;
    }
    last_new_ = p;
    for (int r = 1; r < L.rows; ++r) {
      planned_cell c;
      if (!plan_cell(L, ds, ts, r, c)) return undecided();
      if (!c.sym || c.sym->status != CONTENTS) continue;
      if (!c.pattern) return undecided();
      int q = finders_[r].find_in(c.sym, c.pattern);
      if (last_[r] != -1 && q - last_[r] - 1 > settings.MAX_OLD_GAP) {
        gaps_failed_ = true;
        return true;
      }
      last_[r] = q;
    }
    return true;
  }

  planned_verdict verdict() const {
    if (verdict_ != planned_verdict::accepted) return verdict_;
    return gaps_failed_ ? planned_verdict::gaps_too_large : planned_verdict::accepted;
  }

 private:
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
  std::vector<int> last_;
  static inline std::vector<row_position_finder> finders_;
};

// The verdict of the order and gap checks on the alignment of the hit chain,
// found from the chain and the two patterns: the columns are visited in the
// order make_one_alignment gives them (order_columns), the unmatched target
// symbols before the hit that follows them.
planned_verdict check_hit_chain(const column_layout& L) {
  hit_chain_entry* chain = forming.hit_chain;
  const int n = forming.chain_length;
  planned_checks checks(L);
  el_pos* tw = nullptr;
  element* next_target = L.T->next_from(tw);
  int k = 0;  // the hit whose target symbol comes next
  // The unmatched target symbols up to the target symbol of hit (of every
  // hit when hit is n).
  auto targets_through = [&](int hit) {
    while (next_target && k <= hit) {
      symbol* ts = next_target->as_symbol();
      next_target = L.T->next_from(tw);
      if (k < n && ts == chain[k].node->target_symbol) {
        ++k;
        continue;
      }
      if (!checks.column(nullptr, ts)) return false;
    }
    return true;
  };
  if (L.D == run.current_new_pattern) {
    for (int i = 0; i < n; ++i) {
      if (!targets_through(i)) return checks.verdict();
      if (!checks.column(chain[i].node->driving_symbol, chain[i].node->target_symbol))
        return checks.verdict();
    }
  } else {
    int j = 0;
    el_pos* walk = nullptr;
    for (element* e = L.D->next_from(walk); e; e = L.D->next_from(walk)) {
      symbol* c = e->as_symbol();
      if (j < n && c == chain[j].node->driving_symbol) {
        if (!targets_through(j)) return checks.verdict();
        if (!checks.column(c, chain[j].node->target_symbol)) return checks.verdict();
        ++j;
      } else if (!checks.column(c, nullptr)) {
        return checks.verdict();
      }
    }
  }
  targets_through(n);
  return checks.verdict();
}

// The last touches of an accepted alignment: every row names one pattern in
// every column, positions, hit marks and statuses of the columns, bracket
// status, sources and the matches within each column.
void finish_alignment(sequence& a, const std::vector<symbol*>& columns, sequence* D, sequence* T) {
  const int rows = a.sequence_depth;
  for (int r = 1; r < rows; ++r) {
    sequence* pattern = nullptr;
    for (symbol* col : columns) {
      pattern = col->get_al_el(r).original_pattern;
      if (pattern) break;
    }
    for (symbol* col : columns) col->get_al_el(r).original_pattern = pattern;
  }

  a.renumber();

  for (symbol* col : columns) {
    int filled = 0;
    for (int r = 0; r < col->sequence_depth; ++r)
      if (col->get_row_symbol(r)) ++filled;
    col->is_a_hit = filled >= 2;
  }
  for (symbol* col : columns) {
    if (col->is_a_hit)
      col->set_status(CONTENTS);
    else
      col->set_status(get_first_symbol_in_column(*col)->status);
  }

  set_bracket_status(a);
  a.driving_source = D;
  a.target_source = T;
  for (symbol* col : columns) col->set_symbol_matches();
}

}  // namespace

sequence* unify_best(int slot) {
  if (slot < 0 || slot >= static_cast<int>(hits.leaf_array.size()) || !hits.leaf_array[slot])
    fatal_error("NIL value for leaf_node in unify_best");
  hit_node* leaf = hits.leaf_array[slot];

  collect_hit_chain(leaf);
  if (hit_sequence_mismatch(leaf)) return nullptr;

  // Held here until it is stored in its slot, so that a fatal error on the
  // way does not leak it.
  std::unique_ptr<sequence> a(make_one_alignment(leaf));
  if (!a) return nullptr;

  find_degree_of_matching(*a, run.current_new_pattern ? *run.current_new_pattern : *a);
  if ((settings.MATCH_ALL_DATA_SYMBOLS ||
       settings.MATCH_ALL_DATA_SYMBOLS_IN_HIERARCHICAL_ALIGNMENTS) &&
      a->category == PARTIAL) {
    if (verbose())
      report_printf("%s%d%s", "Alignment ID", a->identifier,
                    " is only partially-matched and is deleted.\n\n");
    return nullptr;
  }

  score_alignment(*a);
  leaf->NSC = a->NSC;
  leaf->set_cost(a->EC);
  leaf->CR = a->CR;
  leaf->CD = a->CD;

  if (a->CD <= static_cast<double>(settings.FAIL_SCORE)) {
    if (verbose()) {
      report_puts("Alignment ");
      a->write_id();
      report_puts(" for node ");
      leaf->write_id();
      report_puts(" has a fail score and is deleted.\n\n");
      report_flush();
    }
  } else {
    if (settings.SHOW_AL_STRUCTURE)
      write_alignment_structure(*a,
                                {leaf->driving_pattern, leaf->target_pattern, leaf->identifier});
    sequence* d = find_matching_alignment(*a);
    if (!d) {
      sequence* stored = a.release();
      keep_leaf_alignment(slot, stored);
      if (settings.RECOGNISE_BRACKETS) check_brackets(*stored);
      return stored;
    }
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
  leaf->CD = static_cast<double>(settings.FAIL_SCORE);
  return nullptr;
}

void collect_hit_chain(hit_node* leaf) {
  int n = 0;
  for (hit_node* node = leaf; node && node != run.hit_root; node = node->parent) {
    ++n;
    if (n >= kHitChainSize) {
      forming.chain_length = n;
      fatal_error("Chain of hit_nodes is too long in unify_best");
    }
  }
  forming.chain_length = n;
  hit_node* node = leaf;
  for (int i = n - 1; i >= 0; --i, node = node->parent) forming.hit_chain[i] = {node, nullptr};
}

bool hit_sequence_mismatch(hit_node* leaf) {
  sequence* D = leaf->driving_pattern;
  sequence* T = leaf->target_pattern;
  if (D == run.current_new_pattern) return false;

  // The sequence must reach the end of at least one of the two patterns.
  if (!D->this_is_last_child(leaf->driving_symbol) && !T->this_is_last_child(leaf->target_symbol)) {
    if (verbose())
      report_printf("%s%d%s%d%s%d%s", "Mismatch (#", leaf->identifier,
                    "):\n     driving_pattern ID", D->identifier, "\n     target_pattern ID",
                    T->identifier, " after last hit.\n\n");
    return true;
  }

  // It must never skip symbols on both sides at the same place.
  for (int i = 1; i < forming.chain_length; ++i) {
    hit_node* p = forming.hit_chain[i - 1].node;
    hit_node* c = forming.hit_chain[i].node;
    if (c->d_pos - p->d_pos > 1 && c->t_pos - p->t_pos > 1) {
      if (verbose())
        report_printf("%s%d%s%d%s%s%s%d%s%s%s", "Mismatch (#", leaf->identifier,
                      "):\n     driving_pattern ID", D->identifier, "\n     after driving_symbol ",
                      p->driving_symbol->text.c_str(), "\n     target_pattern ID", T->identifier,
                      "\n     after target_symbol ", p->target_symbol->text.c_str(), "\n\n");
      return true;
    }
  }

  // And it must start at the beginning of at least one of them.
  if (forming.chain_length == 0) return false;
  hit_node* first = forming.hit_chain[0].node;
  if (first->d_pos == 0 || first->t_pos == 0) return false;
  if (verbose())
    report_printf("%s%d%s%d%s%d%s", "Mismatch (#", leaf->identifier, "):\n     driving_pattern ID",
                  D->identifier, "\n     target_pattern ID", T->identifier,
                  " before first hit.\n\n");
  return true;
}

symbol* make_column(int rows, sequence* driving, symbol* ds, sequence* target, symbol* ts, int dd,
                    int hit_node_id, bool is_hit, bool merge_row_0) {
  symbol* source = ds ? ds : ts;
  if (!source) fatal_error("driving_symbol and target_symbol are both NIL in \t\tmake_column");

  std::unique_ptr<symbol> col(new symbol(source->text, rows, hit_node_id));
  if (is_hit) col->is_a_hit = true;
  col->text_id = source->text_id;
  col->bit_cost = source->bit_cost;
  col->set_type(source->type);

  if (ds) {
    if (driving->sequence_depth == 1) {
      row_entry& e = col->get_al_el(0);
      e.sym = ds;
      e.original_pattern = driving;
    } else {
      for (int r = 0; r < dd; ++r) col->get_al_el(r) = ds->get_al_el(r);
    }
    if (ds->is_a_hit) col->is_a_hit = true;
  }

  if (ts) {
    place_target_rows(*col, *ts, target, dd, target->sequence_depth, merge_row_0);
    if (ts->is_a_hit) col->is_a_hit = true;
  }
  return col.release();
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
  if (rows >= 50) fatal_error("Too many rows in alignment in unify_best");

  // Most hit chains are refused by the order or gap checks: they are judged
  // before any column is made. A refused alignment still takes its
  // identifier, as if it had been made.
  const column_layout layout{D, T, dd, td, rows, merge_row_0};
  const planned_verdict verdict = check_hit_chain(layout);
  if (verdict == planned_verdict::out_of_order) {
    identifiers.sequence++;
    explain_out_of_order(leaf);
    return nullptr;
  }
  if (verdict == planned_verdict::gaps_too_large) {
    explain_gaps(identifiers.sequence++);
    return nullptr;
  }

  std::unique_ptr<sequence> a(new sequence());
  column_plan plan;
  make_driving_columns(plan, D, T, rows, dd, merge_row_0);
  // Columns made for a driving New pattern hold their target rows already.
  if (D != run.current_new_pattern) place_hit_target_rows(dd, td, merge_row_0);
  make_unmatched_target_columns(plan, D, T, rows, dd, merge_row_0);
  order_columns(plan);

  // The alignment takes its columns over in their final order.
  for (auto& owned : plan.made) owned.release();
  for (symbol* col : plan.order) a->append(col);

  if (verdict == planned_verdict::undecided) {
    if (!alignment_is_acceptable(*a, leaf, rows)) return nullptr;
  } else {
    a->sequence_depth = rows;
  }
  finish_alignment(*a, plan.order, D, T);
  return a.release();
}

bool new_symbols_in_order(sequence& alignment) {
  int previous = -1;
  row_position_finder finder;
  el_pos* walk = nullptr;
  for (element* e = alignment.next_from(walk); e; e = alignment.next_from(walk)) {
    symbol* column = e->as_symbol();
    if (column->get_al_el(0).original_pattern != run.current_new_pattern) continue;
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
    if (last_new != -1 && p - last_new - 1 > settings.MAX_NEW_GAP) return false;
    last_new = p;
    for (int r = 1; r < depth; ++r) {
      symbol* s = column->get_row_symbol(r);
      if (!s || s->status != CONTENTS) continue;
      int q = finders[r].find(*column, r);
      if (last[r] != -1 && q - last[r] - 1 > settings.MAX_OLD_GAP) return false;
      last[r] = q;
    }
  }
  return true;
}

}  // namespace kv17
