#include "align/bracket_matching.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "align/hit_structure.h"
#include "align/matching_common.h"
#include "align/purge.h"
#include "ground/failure.h"
#include "ground/run_state.h"
#include "ground/settings.h"
#include "model/sequence.h"
#include "model/symbol.h"

namespace kv17 {

namespace {

symbol* driving_at(int pos) {
  return pos >= 0 && pos < matching().dp_count ? matching().dp_array[pos] : nullptr;
}
symbol* target_at(int pos) {
  return pos >= 0 && pos < matching().tp_count ? matching().tp_array[pos] : nullptr;
}

hit_record* make_record(symbol* ds, symbol* ts, int a, int b) {
  hit_record* r = new hit_record();
  r->bracket = ds->type == LB;
  r->driving_symbol = ds;
  r->target_symbol = ts;
  r->d_pos = a;
  r->t_pos = b;
  return r;
}

// The heads held by a group of hit sequences, in list order.
std::vector<hit_record*> heads_of(group& g) {
  std::vector<hit_record*> heads;
  el_pos* walk = nullptr;
  while (element* e = g.next_from(walk)) heads.push_back(static_cast<hit_record*>(e));
  return heads;
}

// Empties a group of hit sequences, deleting every chain.
void delete_all_sequences(group* g) {
  if (!g) return;
  std::vector<hit_record*> heads = heads_of(*g);
  g->clear();
  for (hit_record* h : heads) delete_hit_chain(h);
}

}  // namespace

void delete_hit_chain(hit_record* head) {
  while (head) {
    hit_record* after = head->next;
    delete head;
    head = after;
  }
}

void compare_patterns_with_brackets(sequence& driving, sequence& target) {
  fill_pair(driving, target);
  for (int j = 0; j < matching().dp_count; ++j) {
    symbol* ds = matching().dp_array[j];
    if (!ds || ds->type == RB) continue;
    for (int i = 0; i < matching().tp_count; ++i) {
      symbol* ts = matching().tp_array[i];
      if (!ts || ts->type == RB) continue;
      if (!symbols_match(driving, *ds, target, *ts)) continue;
      if (ts->type == LB) {
        // A top-level bracket of the target pairs only with a nested one of
        // the driving pattern, and the other way round.
        if (ts->status == BM && ds->status != CONTENTS) continue;
        if (ts->status == CONTENTS && ds->status != BM) continue;
        add_hit_to_hit_sequences(driving, *ds, j, target, *ts, i, true);
      } else {
        add_hit_to_hit_sequences(driving, *ds, j, target, *ts, i, false);
      }
    }
  }
  set_current_driving(&driving);
  set_current_target(&target);
  el_pos* walk = nullptr;
  while (element* e = run().hit_sequences->next_from(walk)) {
    hit_record* h = static_cast<hit_record*>(e);
    if (hits().fe_sort + 3 >= hits().rows) purge_hit_structure();
    if (!settings().BRACKETS_ID_SYMBOL_CONSTRAINT || bracket_id_symbols_matched(h))
      add_sequence_to_hit_structure(h);
    delete_hit_chain(h->next);
    h->next = nullptr;
  }
  delete_all_sequences(run().hit_sequences);
}

void add_hit_to_hit_sequences(sequence& driving, symbol& ds, int a, sequence& target, symbol& ts,
                              int b, bool closing) {
  run_state_t& run = kv17::run();
  bool any = false;
  el_pos* walk = nullptr;
  while (element* e = run.hit_sequences->next_from(walk)) {
    hit_record* p = static_cast<hit_record*>(e);
    hit_record* q = p;
    while (q) {
      if (q->d_pos >= a || q->t_pos >= b) {
        q = q->next;
        continue;
      }
      hit_record* n = q->next;
      if (!n) {
        hit_record* r = make_record(&ds, &ts, a, b);
        q->next = r;
        if (closing) add_closing_bracket_hit(driving, target, r);
        any = true;
        break;
      }
      if (n->d_pos < a && n->t_pos < b) {
        q = n;
        continue;
      }
      if (a < n->d_pos && b < n->t_pos) {
        // Linked in; the walk then goes on to make the branch below.
        hit_record* r = make_record(&ds, &ts, a, b);
        r->next = n;
        q->next = r;
        continue;
      }
      // The hit cannot follow q here without a clash with n: a new sequence
      // copies the records up to q and ends with the hit.
      hit_record* head = nullptr;
      hit_record* last = nullptr;
      for (hit_record* x = p;; x = x->next) {
        hit_record* c = make_record(x->driving_symbol, x->target_symbol, x->d_pos, x->t_pos);
        c->bracket = x->bracket;
        if (last) {
          last->next = c;
        } else {
          head = c;
        }
        last = c;
        if (x == q) break;
      }
      hit_record* r = make_record(&ds, &ts, a, b);
      last->next = r;
      if (complete_bracket_pairs(driving, target, head, r)) run.new_hit_sequences->append(head);
      any = true;
      break;
    }
  }
  if (any) {
    run.hit_sequences->take_all_from(*run.new_hit_sequences);
  } else {
    hit_record* r = make_record(&ds, &ts, a, b);
    run.hit_sequences->append(r);
    if (closing) add_closing_bracket_hit(driving, target, r);
  }
  remove_duplicate_hit_sequences();
  if (run.new_hit_sequences->has_children()) fatal_error("new_hit_sequences is not empty.");
}

void add_closing_bracket_hit(sequence&, sequence&, hit_record* r) {
  // A bracket without a partner gets no closing hit.
  symbol* ds = driving_at(r->driving_symbol->bracket_partner);
  symbol* ts = target_at(r->target_symbol->bracket_partner);
  if (!ds || !ts) return;
  hit_record* c =
      make_record(ds, ts, r->driving_symbol->bracket_partner, r->target_symbol->bracket_partner);
  c->next = r->next;
  r->next = c;
}

bool complete_bracket_pairs(sequence&, sequence&, hit_record* head, hit_record* last) {
  for (hit_record* r = head; r; r = r->next) {
    if (r->bracket) {
      int a = r->driving_symbol->bracket_partner;
      int b = r->target_symbol->bracket_partner;
      symbol* ds = driving_at(a);
      symbol* ts = target_at(b);
      bool present = false;
      for (hit_record* x = head; x != last; x = x->next)
        if (x->d_pos == a && x->t_pos == b) present = true;
      if (!present && (!ds || !ts)) {
        // A bracket without a partner (position -1) can be neither linked in
        // nor appended after the last record: the sequence cannot be
        // completed.
        delete_hit_chain(head);
        return false;
      }
      if (!present) {
        hit_record* s = last;
        bool linked = false;
        while (s->next) {
          hit_record* n = s->next;
          if (s->d_pos < a && s->t_pos < b && a < n->d_pos && b < n->t_pos) {
            hit_record* c = make_record(ds, ts, a, b);
            c->next = n;
            s->next = c;
            linked = true;
            break;
          }
          s = n;
        }
        if (!linked) {
          if (a > s->d_pos && b > s->t_pos) {
            s->next = make_record(ds, ts, a, b);
          } else {
            delete_hit_chain(head);
            return false;
          }
        }
      }
    }
    if (r == last) break;
  }
  return true;
}

void remove_duplicate_hit_sequences() {
  // A sequence equal to an earlier one goes; equal sequences are found
  // through a hash of their positions.
  std::vector<hit_record*> heads = heads_of(*run().hit_sequences);
  auto hash_of = [](const hit_record* h) {
    uint64_t v = 1469598103934665603ull;
    for (; h; h = h->next) {
      v = (v ^ static_cast<uint32_t>(h->d_pos)) * 1099511628211ull;
      v = (v ^ static_cast<uint32_t>(h->t_pos)) * 1099511628211ull;
    }
    return v;
  };
  auto equal = [](const hit_record* x, const hit_record* y) {
    for (; x && y; x = x->next, y = y->next)
      if (x->d_pos != y->d_pos || x->t_pos != y->t_pos) return false;
    return !x && !y;
  };
  std::unordered_map<uint64_t, std::vector<hit_record*>> kept_by_hash;
  std::vector<hit_record*> kept;
  std::vector<hit_record*> removed;
  for (hit_record* s : heads) {
    std::vector<hit_record*>& bucket = kept_by_hash[hash_of(s)];
    bool duplicate = false;
    for (hit_record* e : bucket)
      if (equal(e, s)) {
        duplicate = true;
        break;
      }
    if (duplicate) {
      removed.push_back(s);
    } else {
      bucket.push_back(s);
      kept.push_back(s);
    }
  }
  if (removed.empty()) return;
  run().hit_sequences->clear();
  for (hit_record* s : kept) run().hit_sequences->append(s);
  for (hit_record* s : removed) delete_hit_chain(s);
}

bool bracket_id_symbols_matched(hit_record* head) {
  for (hit_record* r = head; r; r = r->next) {
    symbol* ds = driving_at(r->d_pos);
    if (ds && ds->type == LB) {
      hit_record* n = r->next;
      if (!n || n->d_pos != r->d_pos + 1 || n->t_pos != r->t_pos + 1) return false;
    }
  }
  return true;
}

void release_hit_sequences() {
  delete_all_sequences(run().hit_sequences);
  delete_all_sequences(run().new_hit_sequences);
}

}  // namespace kv17
