#include "probability/redundant_rows.h"

#include <memory>
#include <unordered_map>
#include <vector>

#include "ground/failure.h"
#include "model/sequence.h"
#include "model/symbol.h"

namespace kv17 {

namespace {

constexpr int kRowLimit = 100;      // rows an alignment may have here
constexpr int kColumnLimit = 1000;  // columns an alignment may have here

// The position of each symbol in its pattern, found with one walk of the
// pattern the first time one of its symbols is asked for.
class pattern_positions {
 public:
  int position_of(sequence* pattern, symbol* s) {
    auto found = tables_.find(pattern);
    if (found == tables_.end()) {
      std::unordered_map<const element*, int>& table = tables_[pattern];
      el_pos* walk = nullptr;
      while (pattern->next_from(walk)) table.emplace(walk->child, walk->int_pos);
      found = tables_.find(pattern);
    }
    auto it = found->second.find(s);
    // A symbol that is not in its row's pattern ends the run with the list's
    // own message.
    if (it == found->second.end()) return pattern->get_int_pos_by_child(s);
    return it->second;
  }

 private:
  std::unordered_map<const sequence*, std::unordered_map<const element*, int>> tables_;
};

// What the test of one row found: whether it is redundant and which rows
// cover it.
struct row_verdict {
  bool redundant = false;
  std::vector<int> covered_by;
};

// The row test, on the unedited alignment: row i must begin with the first
// symbol of its pattern, and some other row, from a pattern at least as long,
// must hold a symbol in every column where row i has one, as far as row i
// runs through its pattern without skipping a position.
row_verdict test_row(const std::vector<symbol*>& columns, const std::vector<sequence*>& patterns,
                     int i, pattern_positions& positions) {
  row_verdict verdict;
  sequence* pattern = patterns[i];
  if (!pattern) return verdict;
  const int length = pattern->count;
  const int column_count = static_cast<int>(columns.size());

  int c0 = 0;
  while (c0 < column_count && !columns[c0]->get_al_el(i).sym) ++c0;
  if (c0 == column_count) return verdict;
  if (positions.position_of(pattern, columns[c0]->get_al_el(i).sym) != 0) return verdict;

  std::vector<int> candidates;
  const int rows = static_cast<int>(patterns.size());
  for (int r = 1; r < rows; ++r) {
    if (r == i || !patterns[r] || patterns[r]->count < length) continue;
    if (columns[c0]->get_al_el(r).sym) candidates.push_back(r);
  }

  int prev = 0;
  for (int c = c0 + 1; c < column_count && !candidates.empty(); ++c) {
    symbol* s = columns[c]->get_al_el(i).sym;
    if (!s) continue;
    int p = positions.position_of(pattern, s);
    if (p - prev > 1) break;
    prev = p;
    std::vector<int> still;
    for (int r : candidates)
      if (columns[c]->get_al_el(r).sym) still.push_back(r);
    candidates.swap(still);
  }
  verdict.redundant = !candidates.empty();
  verdict.covered_by = std::move(candidates);
  return verdict;
}

// Which redundant rows are removed. A redundant row goes when a row that
// covers it stays. The rows that are not redundant stay; a redundant row
// covered by one of them goes, and so on. The rows still undecided are then
// covered only by undecided or removed rows; among them, each group of rows
// that cover only each other (every row the group's members cover, directly
// or in a chain, covers them back) keeps its lowest-numbered member, after
// which the rows it covers can go in turn. A row whose covers have all gone
// is such a group on its own and stays. So every removed row has a covering
// row that stays, at least one row below row 0 stays, and the result does
// not depend on the order of the rows.
std::vector<bool> rows_to_remove(const std::vector<row_verdict>& verdicts) {
  const int rows = static_cast<int>(verdicts.size());
  enum class fate { undecided, kept, removed };
  std::vector<fate> fates(rows, fate::kept);
  for (int i = 1; i < rows; ++i)
    if (verdicts[i].redundant) fates[i] = fate::undecided;

  for (;;) {
    bool changed = true;
    while (changed) {
      changed = false;
      for (int i = 1; i < rows; ++i) {
        if (fates[i] != fate::undecided) continue;
        for (int r : verdicts[i].covered_by) {
          if (fates[r] == fate::kept) {
            fates[i] = fate::removed;
            changed = true;
            break;
          }
        }
      }
    }

    // reach[i]: the undecided rows that cover row i, directly or through a
    // chain of undecided rows.
    std::vector<std::vector<bool>> reach(rows);
    bool any = false;
    for (int i = 1; i < rows; ++i) {
      if (fates[i] != fate::undecided) continue;
      any = true;
      std::vector<bool>& seen = reach[i];
      seen.assign(rows, false);
      std::vector<int> pending{i};
      while (!pending.empty()) {
        int at = pending.back();
        pending.pop_back();
        for (int r : verdicts[at].covered_by)
          if (fates[r] == fate::undecided && !seen[r]) {
            seen[r] = true;
            pending.push_back(r);
          }
      }
    }
    if (!any) break;

    // A row stays when every row reached from it reaches it back and none of
    // them has a lower number. Every round settles at least one group.
    std::vector<int> staying;
    for (int i = 1; i < rows; ++i) {
      if (fates[i] != fate::undecided) continue;
      bool stays = true;
      for (int j = 1; j < rows && stays; ++j)
        if (j != i && reach[i][j] && (j < i || !reach[j][i])) stays = false;
      if (stays) staying.push_back(i);
    }
    for (int i : staying) fates[i] = fate::kept;
  }

  std::vector<bool> removed(rows, false);
  for (int i = 1; i < rows; ++i) removed[i] = fates[i] == fate::removed;
  return removed;
}

// Links the filled rows of a rebuilt column to their nearest filled
// neighbours above and below, and marks the column a hit when two or more
// rows hold a symbol.
void relink_column(symbol& column) {
  int filled = 0;
  int previous = -1;
  for (row_entry& e : column.rows) {
    e.same_column_above = -1;
    e.same_column_below = -1;
  }
  for (int r = 0; r < static_cast<int>(column.rows.size()); ++r) {
    row_entry& e = column.rows[r];
    if (!e.sym) continue;
    ++filled;
    if (previous != -1) {
      column.rows[previous].same_column_below = r;
      e.same_column_above = previous;
    }
    previous = r;
  }
  column.is_a_hit = filled >= 2;
}

}  // namespace

bool check_for_redundant_rows(sequence& alignment) {
  const int rows = alignment.sequence_depth;
  if (rows >= kRowLimit)
    fatal_error("redundant_rows_array[] is too small in \tcheck_for_redundant_rows");
  std::vector<symbol*> columns;
  {
    el_pos* walk = nullptr;
    while (element* e = alignment.next_from(walk)) {
      if (static_cast<int>(columns.size()) + 1 >= kColumnLimit)
        fatal_error("new_alignment_array[] is too short in \t\tcheck_for_redundant_row");
      columns.push_back(static_cast<symbol*>(e));
    }
  }
  if (columns.empty() || rows < 2) return false;

  // Every column records the pattern of each row; the first one is read.
  std::vector<sequence*> patterns(rows, nullptr);
  for (int r = 0; r < rows; ++r) patterns[r] = columns[0]->get_al_el(r).original_pattern;

  pattern_positions positions;
  std::vector<row_verdict> verdicts(rows);
  for (int i = 1; i < rows; ++i) verdicts[i] = test_row(columns, patterns, i, positions);

  const std::vector<bool> removed = rows_to_remove(verdicts);
  int kept_rows = 0;
  for (int r = 0; r < rows; ++r)
    if (!removed[r]) ++kept_rows;
  if (kept_rows == rows) return false;

  // The new columns are held here until they replace the old ones, so that a
  // failed row check on the way leaves nothing behind.
  std::vector<std::unique_ptr<symbol>> new_columns;
  new_columns.reserve(columns.size());
  for (symbol* old_column : columns) {
    auto column = std::make_unique<symbol>(old_column->text, kept_rows, 0);
    column->bit_cost = old_column->bit_cost;
    column->type = old_column->type;
    column->status = old_column->status;
    int to = 0;
    for (int r = 0; r < rows; ++r)
      if (!removed[r]) column->rows[to++] = old_column->get_al_el(r);
    new_columns.push_back(std::move(column));
  }

  alignment.clear();
  for (symbol* old_column : columns) delete old_column;
  for (auto& column : new_columns) {
    relink_column(*column);
    alignment.append(column.release());
  }
  alignment.sequence_depth = kept_rows;
  return true;
}

}  // namespace kv17
