#include "reference/checks_reference.h"

#include "model/sequence.h"
#include "model/symbol.h"

namespace kv17::testing {

namespace {

// The position of the row's symbol in the row's pattern, -1 for an empty row.
int position(const reference_cell& cell) {
  if (!cell.sym || !cell.pattern) return -1;
  sequence& p = const_cast<sequence&>(*cell.pattern);
  for (int i = 0; i < p.count; ++i)
    if (p.child_at(i) == cell.sym) return i;
  return -1;
}

}  // namespace

std::vector<reference_column> columns_of_chain(sequence& D, sequence& T,
                                               const std::vector<std::pair<int, int>>& chain,
                                               const sequence* new_pattern) {
  const int dd = D.sequence_depth;
  std::vector<reference_column> out;
  auto target_column = [&](int t) {
    reference_column c(dd + 1);
    c[dd] = {T.child_at(t)->as_symbol(), &T};
    return c;
  };
  size_t k = 0;
  int next_t = 0;
  // The unmatched target symbols before target position t.
  auto targets_before = [&](int t) {
    for (; next_t < t; ++next_t) out.push_back(target_column(next_t));
  };
  if (&D == new_pattern) {
    for (auto [d, t] : chain) {
      targets_before(t);
      reference_column c = target_column(t);
      c[0] = {D.child_at(d)->as_symbol(), &D};
      out.push_back(c);
      next_t = t + 1;
    }
  } else {
    for (int j = 0; j < D.count; ++j) {
      const symbol* column = D.child_at(j)->as_symbol();
      reference_column c(dd + 1);
      for (int r = 0; r < dd; ++r) c[r] = {column->rows[r].sym, column->rows[r].original_pattern};
      if (k < chain.size() && chain[k].first == j) {
        targets_before(chain[k].second);
        c[dd] = {T.child_at(chain[k].second)->as_symbol(), &T};
        next_t = chain[k].second + 1;
        ++k;
      }
      out.push_back(c);
    }
  }
  targets_before(T.count);
  return out;
}

bool new_symbols_in_order(const std::vector<reference_column>& columns,
                          const sequence* new_pattern) {
  int previous = -1;
  for (const reference_column& c : columns) {
    if (c[0].pattern != new_pattern) continue;
    int p = position(c[0]);
    if (p == -1) continue;
    if (previous != -1 && previous >= p) return false;
    previous = p;
  }
  return true;
}

bool gaps_within_limits(const std::vector<reference_column>& columns, int max_new_gap,
                        int max_old_gap) {
  int last_new = -1;
  std::vector<int> last(columns.empty() ? 0 : columns[0].size(), -1);
  for (const reference_column& c : columns) {
    if (!c[0].sym) continue;
    int p = position(c[0]);
    if (last_new != -1 && p - last_new - 1 > max_new_gap) return false;
    last_new = p;
    for (size_t r = 1; r < c.size(); ++r) {
      if (!c[r].sym || c[r].sym->status != CONTENTS) continue;
      int q = position(c[r]);
      if (last[r] != -1 && q - last[r] - 1 > max_old_gap) return false;
      last[r] = q;
    }
  }
  return true;
}

}  // namespace kv17::testing
