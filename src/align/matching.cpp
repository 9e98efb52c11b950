#include "align/matching.h"

#include <vector>

#include "align/align_state.h"
#include "align/bracket_matching.h"
#include "align/hit_node.h"
#include "align/hit_structure.h"
#include "align/leaf_table.h"
#include "align/matching_common.h"
#include "align/purge.h"
#include "align/xml_matching.h"
#include "ground/failure.h"
#include "ground/report.h"
#include "ground/run_context.h"
#include "ground/run_state.h"
#include "ground/settings.h"
#include "model/sequence.h"
#include "model/symbol.h"
#include "model/text_ids.h"

namespace kv17 {

namespace {

// Marks the listed target columns from chain on as holding a symbol of the
// driving column at d.
inline void mark_target_columns(matching_state& matching, int chain, int d) {
  const int mark = matching.driver_mark;
  symbol* const* const columns = matching.holder_columns.data();
  const int* const next = matching.holder_next.data();
  for (; chain != -1; chain = next[chain]) {
    symbol* c = columns[chain];
    if (c->driver_mark != mark) {
      c->driver_mark = mark;
      c->driver_column = d;
    } else if (c->driver_column != d) {
      c->driver_column = symbol::kSeveralColumns;
    }
  }
}

// Reads the driving symbols of driving (those of the current window when
// windowed) for the targets it meets next.
void driving_symbols(sequence& driving, bool windowed) {
  matching_state& matching = kv17::matching();
  run_state_t& run = kv17::run();
  const int start = windowed ? run.window_start : -1;
  const int end = windowed ? run.window_end : -1;
  matching.drivers.clear();
  int max_id = -1;
  el_pos* dw = nullptr;
  while (element* de = driving.next_from(dw)) {
    int d = dw->int_pos;
    if (windowed && (d < start || d >= end)) continue;
    symbol* ds = de->as_symbol();
    if (!ds) continue;
    const int id = text_id(*ds);
    matching.drivers.push_back({id, d, ds});
    if (id > max_id) max_id = id;
  }
  matching.stop_id = max_id + 1;
  if (max_id >= 0) matching.drivers.push_back({matching.stop_id, -1, nullptr});
  // Every symbol the columns of a driving alignment hold is marked with the
  // column that holds it, so that a target symbol or column is told apart
  // from the driving column without a walk over its rows.
  matching.driver_mark = 0;
  matching.marked_stamp = -1;
  if (driving.sequence_depth != 1) {
    bool covered = true;
    matching.driver_mark = ++ctx().align->last_driver_mark;
    el_pos* cw = nullptr;
    while (element* ce = driving.next_from(cw)) {
      symbol* column = ce->as_symbol();
      if (!column) continue;
      for (const row_entry& r : column->rows) {
        symbol* s = r.sym;
        if (!s) continue;
        if (s->driver_mark != matching.driver_mark) {
          s->driver_mark = matching.driver_mark;
          s->driver_column = cw->int_pos;
        } else if (s->driver_column != cw->int_pos) {
          s->driver_column = symbol::kSeveralColumns;
        }
        // The listed target columns holding s are marked the same way.
        if (s->holders_stamp == matching.holders_stamp) {
          mark_target_columns(matching, s->holders_first, cw->int_pos);
        } else {
          covered = false;
        }
      }
    }
    if (covered) matching.marked_stamp = matching.holders_stamp;
  }
}

// For a symbol s that carries the mark of the driving alignment: true when
// its column ds, at position d, holds s.
bool marked_symbol_held(const symbol& ds, int d, const symbol* s) {
  if (s->driver_column == d) return true;
  if (s->driver_column != symbol::kSeveralColumns) return false;
  for (const row_entry& r : ds.rows)
    if (r.sym == s) return true;
  return false;
}
inline bool held_by_column(const symbol& ds, int d, const symbol* s, int mark) {
  return s->driver_mark == mark && marked_symbol_held(ds, d, s);
}
// share_row_symbol for the column ds at position d of the driving alignment
// whose held symbols carry mark, and the target symbol or column ts (the
// common tests inline, the rare walk over ds's rows not).
template <bool kMaybeSame = true>
inline bool driving_column_shares(symbol& ds, int d, symbol& ts, int target_depth, int mark) {
  // A symbol is the child of one sequence only: a column of the driver is
  // no symbol of another target.
  if (kMaybeSame && &ds == &ts) return true;
  if (target_depth == 1) return held_by_column(ds, d, &ts, mark);
  // A shared symbol is mostly found in one of the last rows (of the patterns
  // added last): the last row is read first.
  if (ts.rows.empty()) return false;
  const row_entry* const last = ts.rows.end() - 1;
  if (last->sym && held_by_column(ds, d, last->sym, mark)) return true;
  for (const row_entry* r = ts.rows.begin(); r != last; ++r)
    if (r->sym && held_by_column(ds, d, r->sym, mark)) return true;
  return false;
}

// driving_column_shares<false> for a target column that the driver has
// marked (as the lists of target columns stand, list_target_columns).
inline bool marked_column_shares(symbol& ds, int d, symbol& ts, int mark) {
  if (ts.driver_mark != mark) return false;
  if (ts.driver_column == d) return true;
  if (ts.driver_column != symbol::kSeveralColumns) return false;
  return driving_column_shares<false>(ds, d, ts, 2, mark);
}

// Adds a hit for every pair of a driving symbol of matching (the driver read
// last by driving_symbols) and a target symbol of its text in index, in the
// order of driving and then target positions, unless skip(ds, entry, ts, t) says
// the pair is none. REQUIRES: index's table holds every driving text number
// and the stop number, which it shows present.
// The two expectations of this walk save up to 0.8% of the instructions
// each (callgrind, release build: that a text has no target symbol
// grammar40 0.8%, heavy 0.6%; that it has one grammar80 0.7%, purge 0.6%).
template <class Skip>
inline void add_hits_by_text(const matching_state& matching, const text_index& index, Skip skip) {
  // The tables stay as they are while hits are added.
  const int* const first = index.first_of_text.data();
  const int* const next = index.next_same.data();
  symbol* const* const symbols = index.symbols.data();
  const matching_state::driving_entry* e = matching.drivers.data();
  const matching_state::driving_entry* const stop = e + matching.drivers.size() - 1;
  for (;; ++e) {
    int t;
    while (__builtin_expect((t = first[e->id]) == -1, 1)) ++e;
    if (e == stop) break;
    do {
      // (The entry is read again after each hit rather than kept.)
      symbol* const ts = symbols[t];
      const int skipped = skip(*e->ds, *e, *ts, t);
      if (skipped < 0) break;
      if (skipped == 0) add_hit_to_hit_structure(e->ds, e->d, ts, t);
      t = next[t];
    } while (__builtin_expect(t != -1, 0));
  }
}

bool pattern_too_long(const sequence& s) {
  return s.count >= kMaxColumns;
}

// This walk and the next forced into their callers, which saves up to 1.5%
// of the instructions each (callgrind, release build: purge 1.4% and 1.5%,
// long 1.2% and 1.1%, grammar40 1.0% and 0.9%, heavy 0.7% and 0.4%).
[[gnu::always_inline]] inline void match_pair_walks(const matching_state& matching, bool status,
                                                    sequence& driving, sequence& target,
                                                    text_index& index);

// Plain matching of one pair for a driver that driving_symbols has read last
// into matching, with ID_C_SYMBOL_CONSTRAINT status (read once by the
// caller for all the pairs of the driver).
[[gnu::always_inline]] inline void match_read_driver(const matching_state& matching, bool status,
                                                     sequence& driving, sequence& target) {
  const int stop_id = matching.stop_id;
  if (stop_id == 0) return;
  // Each driving symbol meets only the target symbols of its text, in the
  // order of their positions, chained in the target's index.
  text_index& index = current_index_by_text(target);
  index.reach(stop_id);
  // The stop number shows present for the time of the pair. It is put back
  // after the walks; a run ended on the way (a fatal error while a hit is
  // placed) releases the index with everything else before the stack
  // unwinds, so nothing may touch the index then.
  const int kept_stop = index.first_of_text[stop_id];
  index.first_of_text[stop_id] = 0;
  match_pair_walks(matching, status, driving, target, index);
  index.first_of_text[stop_id] = kept_stop;
}

// The walks of match_read_driver over the pair, the stop number present.
inline void match_pair_walks(const matching_state& matching, bool status, sequence& driving,
                             sequence& target, text_index& index) {
  const int target_depth = target.sequence_depth;
  // The pair of two symbols of equal texts is skipped (1) when they share a
  // symbol; 0 makes it a hit, and -1 ends the target positions of a driving
  // symbol. The common cases have walks of their own, free of the tests that
  // cannot apply; the mark of the driving columns (there is one exactly when
  // the driver has rows) is read where it is kept.
  using entry = matching_state::driving_entry;
  if (&driving == &target || status) {
    const bool same = &driving == &target;
    const int driving_depth = driving.sequence_depth;
    const bool plain_pair = driving_depth == 1 && target_depth == 1;
    const int mark = matching.driver_mark;
    add_hits_by_text(matching, index, [&](symbol& ds, const entry& e, symbol& ts, int t) {
      // A pattern against itself: only below the diagonal.
      if (same && t >= e.d) return -1;
      if (status && ds.status == ts.status) return 1;
      return (plain_pair ? &ds == &ts
              : mark     ? driving_column_shares(ds, e.d, ts, target_depth, mark)
                         : share_row_symbol(ds, driving_depth, ts, target_depth))
                 ? 1
                 : 0;
    });
  } else if (const int mark = matching.driver_mark) {
    if (target_depth == 1) {
      add_hits_by_text(matching, index, [mark](symbol& ds, const entry& e, symbol& ts, int) {
        return driving_column_shares<false>(ds, e.d, ts, 1, mark) ? 1 : 0;
      });
    } else if (target.holders_stamp == matching.marked_stamp) {
      add_hits_by_text(matching, index, [mark](symbol& ds, const entry& e, symbol& ts, int) {
        return marked_column_shares(ds, e.d, ts, mark) ? 1 : 0;
      });
    } else {
      add_hits_by_text(matching, index, [mark](symbol& ds, const entry& e, symbol& ts, int) {
        return driving_column_shares<false>(ds, e.d, ts, 2, mark) ? 1 : 0;
      });
    }
  } else if (target_depth == 1) {
    add_hits_by_text(matching, index,
                     [](symbol& ds, const entry&, symbol& ts, int) { return &ds == &ts ? 1 : 0; });
  } else {
    add_hits_by_text(matching, index, [target_depth](symbol& ds, const entry&, symbol& ts, int) {
      return share_row_symbol(ds, 1, ts, target_depth) ? 1 : 0;
    });
  }
}

inline void compare_pair(sequence& driving, sequence& target) {
  const settings_t& settings = kv17::settings();
  // The first symbols tell bracket matching only when brackets are
  // recognised.
  if (settings.RECOGNISE_BRACKETS || settings.RECOGNISE_XML_BRACKETS) {
    symbol* first_d = driving.has_children() ? driving.children->child->as_symbol() : nullptr;
    symbol* first_t = target.has_children() ? target.children->child->as_symbol() : nullptr;
    auto both_start_with = [&](int type) {
      return first_d && first_t && first_d->type == type && first_t->type == type;
    };
    if (settings.RECOGNISE_BRACKETS) {
      if (both_start_with(LB)) {
        compare_patterns_with_brackets(driving, target);
        return;
      }
    } else if (both_start_with(LXB)) {
      compare_patterns_with_xml_brackets(driving, target);
      return;
    }
  }
  match_read_driver(matching(), settings.ID_C_SYMBOL_CONSTRAINT, driving, target);
}

// Calls each(q) for every Old pattern q, then for every retained alignment
// not yet matched as a driver in this cycle, with q the current target.
template <class Each>
inline void for_each_target(hit_structure_state& hits, Each each) {
  run_state_t& run = kv17::run();
  // The drivers already matched in this cycle have been compared with this
  // one from their side (they are retained alignments; no Old pattern is
  // marked). The table covers every sequence made so far, the targets among
  // them.
  std::vector<char>& done_table = matching().done_in_cycle;
  const size_t made = static_cast<size_t>(identifiers().sequence);
  if (done_table.size() < made) done_table.resize(made, 0);
  const char* const done = done_table.data();
  el_pos* p = run.Old ? run.Old->children : nullptr;
  bool retained = false;
  for (;;) {
    if (!p) {
      if (retained || !run.retained_alignments) return;
      retained = true;
      p = run.retained_alignments->children;
      continue;
    }
    sequence* q = static_cast<sequence*>(p->child);
    if (!done[q->identifier]) {
      if (pattern_too_long(*q)) fatal_error("MCOLS is too small.");
      set_current_target(hits, q);
      each(*q);
    }
    p = p->next;
  }
}

// Marks driver as matched in the current cycle.
void mark_driver_done(const sequence& driver) {
  std::vector<char>& done = matching().done_in_cycle;
  const size_t id = static_cast<size_t>(driver.identifier);
  if (id >= done.size()) done.resize(id + 1, 0);
  done[id] = 1;
}

// Clears the marks of the drivers of list, those matched in the cycle.
void clear_drivers_done(group& list) {
  std::vector<char>& done = matching().done_in_cycle;
  for (el_pos* x = list.children; x; x = x->next) {
    const size_t id = static_cast<size_t>(static_cast<sequence*>(x->child)->identifier);
    if (id < done.size()) done[id] = 0;
  }
}

}  // namespace

// The fewest drivers of a cycle for which the target columns are listed.
constexpr int kListingDrivers = 4;

void list_target_columns(group& drivers) {
  matching_state& matching = kv17::matching();
  const int stamp = ++ctx().align->last_holders_stamp;
  matching.holders_stamp = stamp;
  // The symbols the drivers' columns hold are stamped first: only their
  // holders are listed.
  for (el_pos* x = drivers.children; x; x = x->next) {
    const sequence* driver = static_cast<const sequence*>(x->child);
    if (driver->sequence_depth == 1) continue;
    for (el_pos* p = driver->children; p; p = p->next) {
      const symbol* column = p->child->as_symbol();
      if (!column) continue;
      for (const row_entry& r : column->rows) {
        if (symbol* s = r.sym) {
          s->holders_stamp = stamp;
          s->holders_first = -1;
        }
      }
    }
  }
  group* retained = run().retained_alignments;
  matching.holder_columns.clear();
  matching.holder_next.clear();
  if (!retained) return;
  // Room is made once for every row of every column (only the pages the
  // holders are written to are used).
  size_t cells = 0;
  for (el_pos* a = retained->children; a; a = a->next) {
    const sequence* alignment = static_cast<const sequence*>(a->child);
    if (alignment->sequence_depth != 1)
      cells += static_cast<size_t>(alignment->count) * alignment->sequence_depth;
  }
  matching.holder_columns.reserve(cells);
  matching.holder_next.reserve(cells);
  for (el_pos* a = retained->children; a; a = a->next) {
    sequence* alignment = static_cast<sequence*>(a->child);
    if (alignment->sequence_depth == 1) continue;
    alignment->holders_stamp = stamp;
    for (el_pos* p = alignment->children; p; p = p->next) {
      symbol* column = p->child->as_symbol();
      // (An alignment with a child that is no column is left to the plain
      // walk.)
      if (!column) {
        alignment->holders_stamp = 0;
        break;
      }
      for (const row_entry& r : column->rows) {
        symbol* s = r.sym;
        if (!s || s->holders_stamp != stamp) continue;
        matching.holder_next.push_back(s->holders_first);
        s->holders_first = static_cast<int>(matching.holder_columns.size());
        matching.holder_columns.push_back(column);
      }
    }
  }
}

void forget_target_columns() {
  matching_state& matching = kv17::matching();
  matching.holders_stamp = -1;
  // The tables are needed only while the drivers are matched: their room
  // goes back for what the cycle makes next.
  std::vector<symbol*>().swap(matching.holder_columns);
  std::vector<int>().swap(matching.holder_next);
}

bool find_hit_sequences(run_context& c) {
  if (c.settings.AUDIT_TRAIL) {
    report_puts("DRIVING PATTERNS (");
    write_cycle_label();
    report_puts(")\n\n");
  }
  if (c.run.cycle_number == 1) {
    if (c.run.current_new_pattern) match_driving_pattern(*c.run.current_new_pattern);
  } else if (c.run.driving_alignments) {
    // The lists pay for themselves over a few drivers (made for every cycle
    // with a driver they cost long +1.1%; from kListingDrivers on, long
    // −0.3%).
    int drivers = 0;
    for (el_pos* x = c.run.driving_alignments->children; x && drivers < kListingDrivers;
         x = x->next)
      ++drivers;
    if (drivers >= kListingDrivers) list_target_columns(*c.run.driving_alignments);
    el_pos* walk = nullptr;
    while (element* e = c.run.driving_alignments->next_from(walk)) {
      stop_if_interrupted();
      sequence* p = static_cast<sequence*>(e);
      match_driving_pattern(*p);
      c.run.drivers_done_this_cycle->append(p);
      mark_driver_done(*p);
    }
  }
  forget_target_columns();
  if (c.run.drivers_done_this_cycle) {
    clear_drivers_done(*c.run.drivers_done_this_cycle);
    c.run.drivers_done_this_cycle->clear();
  }
  if (c.hits->root && c.hits->root->has_children()) {
    if (c.settings.SHOW_HIT_STRUCTURE) print_hit_structure();
    sort_leaves(0, c.hits->fe_sort - 1);
    if (c.hits->fe_sort >= 1) {
      if (c.settings.SHOW_UNSELECTED_ALIGNMENTS && c.settings.AUDIT_TRAIL) {
        report_puts("SET OF ALIGNMENTS FORMED, BEFORE SELECTION, IN ");
        write_cycle_label();
        report_puts("\n\n");
        report_flush();
      }
      return true;
    }
  }
  if (c.settings.AUDIT_TRAIL) {
    report_puts("FOR ");
    write_cycle_label();
    report_puts(", NO HIT SEQUENCES HAVE BEEN FOUND.\n\n");
  }
  return false;
}

void match_driving_pattern(sequence& driving) {
  const settings_t& settings = kv17::settings();
  run_state_t& run = kv17::run();
  if (settings.AUDIT_TRAIL) {
    report_puts("NEXT DRIVING PATTERN (");
    write_cycle_label();
    report_puts(") ID");
    report_id(id_kind::sequence, driving.identifier);
    report_puts("\n\n");
  }
  if (pattern_too_long(driving)) fatal_error("MCOLS is too small.");
  set_current_driving(&driving);
  begin_placing_hits(hits());
  // The driving symbols are read once for all the targets (the driver, its
  // window and its list stay as they are).
  driving_symbols(driving, &driving == run.current_new_pattern);
  // Plain matching of every pair goes through one loop, so that the walks
  // of a pair are made without a call of their own.
  if (settings.RECOGNISE_BRACKETS || settings.RECOGNISE_XML_BRACKETS) {
    for_each_target(hits(), [&driving](sequence& q) { compare_pair(driving, q); });
  } else {
    const matching_state& m = matching();
    const bool status = settings.ID_C_SYMBOL_CONSTRAINT;
    for_each_target(
        hits(), [&m, status, &driving](sequence& q) { match_read_driver(m, status, driving, q); });
  }
}

void compare_patterns(sequence& driving, sequence& target) {
  driving_symbols(driving, &driving == run().current_new_pattern);
  begin_placing_hits(hits());
  compare_pair(driving, target);
}

}  // namespace kv17
