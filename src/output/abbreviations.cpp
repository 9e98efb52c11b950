#include "output/abbreviations.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "costs/frequencies.h"
#include "ground/failure.h"
#include "ground/report.h"
#include "model/element.h"
#include "model/symbol.h"
#include "output/output_state.h"

namespace kv17 {

namespace {

// Lists in write_key hold fewer entries than this.
constexpr int kSortArrayLimit = 1000;

abbreviation_state& key_of_run() {
  return output().key;
}

// Splits text into prefix, core and suffix: "#" tags keep their "#", XML-style
// tags their "<" or "</" and their ">".
void split_text(key_entry& entry) {
  const std::string& t = entry.text;
  if (!t.empty() && t[0] == '#') {
    entry.prefix = std::string(1, '#');
    entry.core.assign(t.begin() + 1, t.end());
  } else if (!t.empty() && t[0] == '<') {
    entry.prefix = std::string((t.size() > 1 && t[1] == '/') ? "</" : "<");
    size_t begin = entry.prefix.size();
    size_t close = t.find('>', begin);
    if (close == std::string::npos) {
      // No closing mark: the core runs to the end and no ">" is added.
      entry.core.assign(t.begin() + static_cast<std::ptrdiff_t>(begin), t.end());
    } else {
      entry.suffix = std::string(1, '>');
      entry.core.assign(t.begin() + static_cast<std::ptrdiff_t>(begin),
                        t.begin() + static_cast<std::ptrdiff_t>(close));
    }
  } else {
    entry.core = t;
  }
}

// How readily the character at k of core is taken into its abbreviation
// (smaller first).
int rank_of(const std::string& core, size_t k) {
  const bool last = k + 1 == core.size();
  const char c = core[k];
  if (k == 0) return 1;
  if (core[k - 1] == '-' || core[k - 1] == '_') return 2;
  if (c >= '0' && c <= '9') return last ? 3 : 4;
  if (std::string_view("hlrswy").find(c) != std::string_view::npos) return last ? 7 : 8;
  if (std::string_view("aeiou").find(c) != std::string_view::npos) return last ? 9 : 10;
  return last ? 5 : 6;
}

// The characters of core at the taken positions, in core order.
std::string from_positions(const std::string& core, std::vector<size_t> taken) {
  std::sort(taken.begin(), taken.end());
  std::string out;
  for (size_t k : taken) out.push_back(core[k]);
  return out;
}

// A new abbreviation for core, different from every one in used.
std::string abbreviate_core(const std::string& core, const std::unordered_set<std::string>& used) {
  std::vector<size_t> order(core.size());
  for (size_t k = 0; k < core.size(); ++k) order[k] = k;
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return rank_of(core, a) < rank_of(core, b); });
  size_t taken = std::min<size_t>(2, order.size());
  std::string abbreviation =
      from_positions(core, std::vector<size_t>(order.begin(), order.begin() + taken));
  while (used.count(abbreviation) && taken < order.size()) {
    ++taken;
    abbreviation = from_positions(core, std::vector<size_t>(order.begin(), order.begin() + taken));
  }
  if (used.count(abbreviation)) {
    // Every character is taken: a number keeps the key unambiguous.
    for (int n = 2;; ++n) {
      std::string numbered = abbreviation + std::to_string(n);
      if (!used.count(numbered)) return numbered;
    }
  }
  return abbreviation;
}

// Ascending order of texts with capital letters taken as small letters.
bool folded_less(const std::string& a, const std::string& b) {
  auto fold = [](char c) {
    unsigned char u = static_cast<unsigned char>(c);
    return (u >= 'A' && u <= 'Z') ? u - 'A' + 'a' : u;
  };
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    unsigned fa = fold(a[i]);
    unsigned fb = fold(b[i]);
    if (fa != fb) return fa < fb;
  }
  return a.size() < b.size();
}

}  // namespace

void make_letter_abbreviations() {
  reset_abbreviation_state();
  std::vector<element*> entries = order_alphabet_by_length();

  key_of_run().key_array.resize(entries.size());
  std::unordered_map<std::string, int> first_by_core;
  std::unordered_set<std::string> used;
  for (size_t i = 0; i < entries.size(); ++i) {
    key_entry& entry = key_of_run().key_array[i];
    entry.text = entries[i]->as_symbol()->text;
    split_text(entry);
    auto same = first_by_core.find(entry.core);
    if (entry.core == "...") {
      entry.core_abbreviation = "...";
    } else if (same != first_by_core.end()) {
      entry.core_abbreviation = key_of_run().key_array[same->second].core_abbreviation;
    } else {
      entry.core_abbreviation = abbreviate_core(entry.core, used);
    }
    first_by_core.emplace(entry.core, static_cast<int>(i));
    used.insert(entry.core_abbreviation);
    entry.abbreviation = entry.prefix + entry.core_abbreviation + entry.suffix;
    key_of_run().first_by_text.emplace(entry.text, static_cast<int>(i));
  }
  write_key();
}

namespace {

// The entries of the key in the order it is written: by abbreviation.
std::vector<int> key_order() {
  const std::vector<key_entry>& k = key_of_run().key_array;
  std::vector<int> sort_array(k.size());
  for (size_t i = 0; i < k.size(); ++i) sort_array[i] = static_cast<int>(i);
  std::stable_sort(sort_array.begin(), sort_array.end(),
                   [&](int a, int b) { return folded_less(k[a].abbreviation, k[b].abbreviation); });
  return sort_array;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> abbreviation_key() {
  std::vector<std::pair<std::string, std::string>> entries;
  for (int i : key_order())
    entries.emplace_back(key_of_run().key_array[i].abbreviation, key_of_run().key_array[i].text);
  return entries;
}

void write_key() {
  const std::vector<key_entry>& k = key_of_run().key_array;
  if (static_cast<int>(k.size()) + 1 >= kSortArrayLimit)
    fatal_error("sort_array[] too small in write_key()");

  const std::vector<int> sort_array = key_order();
  report_puts("KEY\n\n");
  for (int i : sort_array) {
    report_printf("%s%s", k[i].abbreviation.c_str(), " = ");
    report_printf("%s%c", k[i].text.c_str(), '\n');
  }

  std::vector<int> cores;
  std::unordered_set<std::string> seen;
  for (size_t i = 0; i < k.size(); ++i) {
    if (seen.insert(k[i].core).second) cores.push_back(static_cast<int>(i));
  }
  std::stable_sort(cores.begin(), cores.end(), [&](int a, int b) {
    return folded_less(k[a].core_abbreviation, k[b].core_abbreviation);
  });
  report_puts("\nABBREVIATIONS OF SYMBOL CORES\n\n");
  for (size_t n = 0; n < cores.size(); ++n) {
    const key_entry& e = k[cores[n]];
    report_printf("%s%s", e.core_abbreviation.c_str(), " = ");
    report_printf("%s%s", e.core.c_str(), n + 1 == cores.size() ? "." : ", ");
  }
  report_puts("\n\n");
}

const std::string& abbreviation_of(const std::string& text) {
  auto found = key_of_run().first_by_text.find(text);
  if (found == key_of_run().first_by_text.end()) return text;
  return key_of_run().key_array[found->second].abbreviation;
}

void reset_abbreviation_state() {
  key_of_run().key_array.clear();
  key_of_run().key_array.shrink_to_fit();
  key_of_run().first_by_text.clear();
}

}  // namespace kv17
