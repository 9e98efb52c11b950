#include "reference/matching_reference.h"

#include "model/sequence.h"
#include "model/symbol.h"

namespace kv17::testing {

namespace {

// The symbols of a pattern by position.
std::vector<symbol*> symbols_of(sequence& s) {
  std::vector<symbol*> out;
  for (int i = 0; i < s.count; ++i) out.push_back(s.child_at(i)->as_symbol());
  return out;
}

bool holds(const symbol& column, const symbol* s) {
  for (const row_entry& r : column.rows)
    if (r.sym && r.sym == s) return true;
  return false;
}

}  // namespace

bool share_a_row_symbol(const symbol& a, int depth_a, const symbol& b, int depth_b) {
  if (&a == &b) return true;
  if (depth_a == 1 && depth_b == 1) return false;
  if (depth_a == 1) return holds(b, &a);
  if (depth_b == 1) return holds(a, &b);
  for (const row_entry& r : a.rows)
    if (r.sym && holds(b, r.sym)) return true;
  return false;
}

bool texts_match(const sequence& driving, const symbol& ds, const sequence& target,
                 const symbol& ts) {
  return ds.text == ts.text &&
         !share_a_row_symbol(ds, driving.sequence_depth, ts, target.sequence_depth);
}

std::vector<hit_positions> plain_matching_hits(sequence& driving, sequence& target,
                                               driving_window window, bool status_constraint) {
  std::vector<hit_positions> out;
  std::vector<symbol*> ds = symbols_of(driving);
  std::vector<symbol*> ts = symbols_of(target);
  for (int d = 0; d < static_cast<int>(ds.size()); ++d) {
    if (window.windowed && (d < window.start || d >= window.end)) continue;
    for (int t = 0; t < static_cast<int>(ts.size()); ++t) {
      if (&driving == &target && t >= d) break;
      if (status_constraint && ds[d]->status == ts[t]->status) continue;
      if (!texts_match(driving, *ds[d], target, *ts[t])) continue;
      out.push_back({d, t});
    }
  }
  return out;
}

std::vector<hit_positions> xml_matching_hits(sequence& driving, sequence& target) {
  std::vector<symbol*> ds = symbols_of(driving);
  std::vector<symbol*> ts = symbols_of(target);
  auto tag = [](const symbol* s) { return s->type == LXB || s->type == RXB; };
  std::vector<hit_positions> tags;
  int next = 0;
  for (int d = 0; d < static_cast<int>(ds.size()); ++d) {
    if (!tag(ds[d])) continue;
    for (int t = next; t < static_cast<int>(ts.size()); ++t)
      if (tag(ts[t]) && texts_match(driving, *ds[d], target, *ts[t])) {
        tags.push_back({d, t});
        next = t + 1;
        break;
      }
  }
  std::vector<hit_positions> out;
  for (size_t k = 0; k < tags.size(); ++k) {
    out.push_back(tags[k]);
    if (k + 1 == tags.size()) break;
    int c = tags[k].t + 1;
    for (int d = tags[k].d + 1; d < tags[k + 1].d; ++d)
      for (int t = c; t < tags[k + 1].t; ++t)
        if (texts_match(driving, *ds[d], target, *ts[t])) {
          out.push_back({d, t});
          c = t + 1;
          break;
        }
  }
  return out;
}

namespace {

// Bracket matching of one pair, each hit sequence a table of records.
class bracket_matching {
 public:
  bracket_matching(sequence& driving, sequence& target)
      : ds_(symbols_of(driving)), ts_(symbols_of(target)) {}

  struct record {
    int d, t;
    bool bracket;  // its driving symbol is a left bracket
  };
  using chain = std::vector<record>;

  record make(int a, int b) const { return {a, b, ds_[a]->type == LB}; }
  bool in_driving(int a) const { return a >= 0 && a < static_cast<int>(ds_.size()); }
  bool in_target(int b) const { return b >= 0 && b < static_cast<int>(ts_.size()); }

  // The hit of the partners of the brackets of record k, right after it
  // (none when either has no partner).
  void add_closing_hit(chain& c, size_t k) const {
    int a = ds_[c[k].d]->bracket_partner;
    int b = ts_[c[k].t]->bracket_partner;
    if (!in_driving(a) || !in_target(b)) return;
    c.insert(c.begin() + static_cast<long>(k) + 1, make(a, b));
  }

  // Adds the partners of the matched left brackets of records 0 .. last;
  // false when they cannot all be added.
  bool complete_pairs(chain& c, size_t last) const {
    for (size_t k = 0; k <= last; ++k) {
      if (!c[k].bracket) continue;
      int a = ds_[c[k].d]->bracket_partner;
      int b = ts_[c[k].t]->bracket_partner;
      bool present = false;
      for (size_t x = 0; x < last; ++x)
        if (c[x].d == a && c[x].t == b) present = true;
      if (present) continue;
      if (!in_driving(a) || !in_target(b)) return false;
      size_t s = last;
      bool linked = false;
      for (; s + 1 < c.size(); ++s)
        if (c[s].d < a && c[s].t < b && a < c[s + 1].d && b < c[s + 1].t) {
          c.insert(c.begin() + static_cast<long>(s) + 1, make(a, b));
          linked = true;
          break;
        }
      if (linked) continue;
      if (!(a > c[s].d && b > c[s].t)) return false;
      c.push_back(make(a, b));
    }
    return true;
  }

  void add_hit(int a, int b, bool closing) {
    bool any = false;
    std::vector<chain> made;
    for (chain& p : sequences_) {
      size_t q = 0;
      while (q < p.size()) {
        if (p[q].d >= a || p[q].t >= b) {
          ++q;
          continue;
        }
        if (q + 1 == p.size()) {
          p.push_back(make(a, b));
          if (closing) add_closing_hit(p, p.size() - 1);
          any = true;
          break;
        }
        const record n = p[q + 1];
        if (n.d < a && n.t < b) {
          ++q;
          continue;
        }
        if (a < n.d && b < n.t) {
          p.insert(p.begin() + static_cast<long>(q) + 1, make(a, b));
          continue;
        }
        chain copy(p.begin(), p.begin() + static_cast<long>(q) + 1);
        copy.push_back(make(a, b));
        if (complete_pairs(copy, copy.size() - 1)) made.push_back(copy);
        any = true;
        break;
      }
    }
    if (any) {
      for (chain& c : made) sequences_.push_back(c);
    } else {
      sequences_.push_back({make(a, b)});
      if (closing) add_closing_hit(sequences_.back(), 0);
    }
    // A sequence equal to an earlier one goes.
    std::vector<chain> kept;
    for (const chain& s : sequences_) {
      bool repeated = false;
      for (const chain& e : kept) {
        bool same = e.size() == s.size();
        for (size_t k = 0; same && k < s.size(); ++k) same = e[k].d == s[k].d && e[k].t == s[k].t;
        repeated = repeated || same;
      }
      if (!repeated) kept.push_back(s);
    }
    sequences_ = kept;
  }

  std::vector<bracket_sequence> run(const sequence& driving, const sequence& target,
                                    bool id_constraint) {
    for (int j = 0; j < static_cast<int>(ds_.size()); ++j) {
      const symbol& d = *ds_[j];
      if (d.type == RB) continue;
      for (int i = 0; i < static_cast<int>(ts_.size()); ++i) {
        const symbol& t = *ts_[i];
        if (t.type == RB || !texts_match(driving, d, target, t)) continue;
        if (t.type == LB) {
          if (t.status == BM && d.status != CONTENTS) continue;
          if (t.status == CONTENTS && d.status != BM) continue;
          add_hit(j, i, true);
        } else {
          add_hit(j, i, false);
        }
      }
    }
    std::vector<bracket_sequence> out;
    for (const chain& c : sequences_) {
      bracket_sequence s{{}, true};
      for (size_t k = 0; k < c.size(); ++k) {
        s.hits.push_back({c[k].d, c[k].t});
        if (id_constraint && ds_[c[k].d]->type == LB &&
            (k + 1 == c.size() || c[k + 1].d != c[k].d + 1 || c[k + 1].t != c[k].t + 1))
          s.added = false;
      }
      out.push_back(s);
    }
    return out;
  }

 private:
  std::vector<symbol*> ds_;
  std::vector<symbol*> ts_;
  std::vector<chain> sequences_;
};

}  // namespace

std::vector<bracket_sequence> bracket_hit_sequences(sequence& driving, sequence& target,
                                                    bool id_symbol_constraint) {
  return bracket_matching(driving, target).run(driving, target, id_symbol_constraint);
}

}  // namespace kv17::testing
