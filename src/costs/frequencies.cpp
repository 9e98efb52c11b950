#include "costs/frequencies.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "ground/failure.h"
#include "ground/report.h"
#include "ground/report_format.h"
#include "ground/run_context.h"
#include "ground/run_state.h"
#include "ground/settings.h"
#include "model/element.h"
#include "model/sequence.h"
#include "model/symbol.h"
#include "model/text_ids.h"

namespace kv17 {

namespace {

// Calls f on every symbol of every pattern of the group, in order.
template <typename F>
void for_each_pattern_symbol(group* patterns, F f) {
  if (!patterns) return;
  el_pos* walk = nullptr;
  while (element* e = patterns->next_from(walk)) {
    compound* pattern = e->as_compound();
    if (!pattern) continue;
    el_pos* inner = nullptr;
    while (element* c = pattern->next_from(inner))
      if (symbol* s = c->as_symbol()) f(*static_cast<sequence*>(pattern), *s);
  }
}

bool begins_with(const std::string& text, const char* prefix) {
  return text.rfind(prefix, 0) == 0;
}

bool is_opening_tag(const std::string& text) {
  return !text.empty() && text[0] == '<' && (text.size() < 2 || text[1] != '/');
}

bool is_closing_tag(const std::string& text) {
  return begins_with(text, "</");
}

// Alphabet entries by text; the first entry of a text answers, as a linear
// search from the front would.
std::unordered_map<std::string, symbol*> index_by_text(group& alphabet) {
  std::unordered_map<std::string, symbol*> index;
  el_pos* walk = nullptr;
  while (element* e = alphabet.next_from(walk))
    if (symbol* s = e->as_symbol()) index.emplace(s->text, s);
  return index;
}

const char* type_label(int type) {
  switch (type) {
    case CODE_SYMBOL:
      return "CDS";
    case DATA_SYMBOL:
      return "DS";
    case LB:
      return "LB";
    case RB:
      return "RB";
    default:
      return "";
  }
}

// One entry of the table the bit costs are worked out in.
struct sfe_entry {
  symbol* type = nullptr;  // the alphabet entry
  double probability = 0.0;
  double bit_cost = 0.0;
};
constexpr int kSfeArraySize = 1000;

}  // namespace

namespace {

// The symbols of a pattern of size symbols after its identifying prefix,
// which ends at unique_at: CONTENTS, but for a last symbol that closes the
// pattern ("#..." or ">" after a leading "<"), which is ID.
void mark_after_prefix(symbol* const* P, size_t size, size_t unique_at) {
  for (size_t i = unique_at + 1; i < size; ++i) {
    bool last = i + 1 == size;
    bool id_at_end =
        last && (begins_with(P[i]->text, "#") || (P[i]->text == ">" && P[0]->text == "<"));
    P[i]->set_status(id_at_end ? ID : CONTENTS);
  }
}

// Gives each Old pattern the shortest prefix that no other Old pattern
// shares, marking the symbols of that prefix ID. Old patterns that agree
// with P on a prefix are the only ones that can agree on a longer one, so
// the rivals of P are narrowed step by step instead of being compared anew
// for every prefix; the first rival left is the pattern named on failure.
void assign_id_symbols_by_rivals() {
  // The symbols of every pattern, one pattern after another: those of
  // pattern p from starts[p] to starts[p + 1].
  std::vector<sequence*> patterns;
  std::vector<symbol*> all_symbols;
  std::vector<size_t> starts;
  {
    el_pos* walk = nullptr;
    while (element* e = run().Old ? run().Old->next_from(walk) : nullptr) {
      patterns.push_back(static_cast<sequence*>(e->as_compound()));
      starts.push_back(all_symbols.size());
      el_pos* inner = nullptr;
      while (element* c = patterns.back()->next_from(inner))
        if (symbol* s = c->as_symbol()) all_symbols.push_back(s);
    }
    starts.push_back(all_symbols.size());
  }
  // The symbols of a pattern as a row to index.
  struct row {
    symbol* const* first;
    size_t count;
    size_t size() const { return count; }
    bool empty() const { return count == 0; }
    symbol* operator[](size_t i) const { return first[i]; }
  };
  auto row_of = [&](size_t p) {
    return row{all_symbols.data() + starts[p], starts[p + 1] - starts[p]};
  };
  // The patterns with symbols grouped by their first texts, each group in
  // pattern order: the patterns sharing P's first text are the stretch from
  // class_begin[P] to class_end[P] of that order. With the patterns without
  // symbols (which agree with every prefix) they are P's rivals after its
  // first symbol. Texts are told apart by their numbers throughout.
  const size_t n = patterns.size();
  std::vector<size_t> order;
  std::vector<size_t> empties;
  std::vector<size_t> class_begin(n, 0);
  std::vector<size_t> class_end(n, 0);
  {
    std::vector<int> first_id(n, -1);
    int max_id = -1;
    for (size_t p = 0; p < n; ++p) {
      if (starts[p + 1] > starts[p]) {
        first_id[p] = text_id(*all_symbols[starts[p]]);
        if (first_id[p] > max_id) max_id = first_id[p];
      } else {
        empties.push_back(p);
      }
    }
    // Counted out by first text: where each text's stretch begins, then
    // the patterns placed in order.
    std::vector<size_t> begin(static_cast<size_t>(max_id + 1), 0);
    for (size_t p = 0; p < n; ++p)
      if (first_id[p] >= 0) ++begin[first_id[p]];
    size_t placed = 0;
    for (size_t& b : begin) {
      const size_t count = b;
      b = placed;
      placed += count;
    }
    order.resize(placed);
    std::vector<size_t> fill = begin;
    for (size_t p = 0; p < n; ++p) {
      if (first_id[p] < 0) continue;
      order[fill[first_id[p]]++] = p;
    }
    for (size_t p = 0; p < n; ++p) {
      if (first_id[p] < 0) continue;
      class_begin[p] = begin[first_id[p]];
      class_end[p] = fill[first_id[p]];
    }
  }
  std::vector<size_t> rivals;
  for (size_t p = 0; p < n; ++p) {
    const row P = row_of(p);
    // (A pattern without symbols is never compared with another.)
    rivals.clear();
    size_t unique_at = P.size();
    for (size_t k = 0; k < P.size(); ++k) {
      P[k]->set_status(ID);
      // A rival that has run out of symbols conflicts with every longer
      // prefix; one that has a symbol at k stays a rival when the texts agree.
      if (k == 0) {
        // Both lists are in pattern order: merged, they stay in it.
        size_t e = 0;
        size_t c = class_begin[p];
        while (e < empties.size() || c < class_end[p]) {
          size_t q = c == class_end[p] || (e < empties.size() && empties[e] < order[c])
                         ? empties[e++]
                         : order[c++];
          if (q != p) rivals.push_back(q);
        }
      } else {
        size_t kept = 0;
        for (size_t q : rivals) {
          const row Q = row_of(q);
          if (Q.size() <= k || text_id(*Q[k]) == text_id(*P[k])) rivals[kept++] = q;
        }
        rivals.resize(kept);
      }
      if (rivals.empty()) {
        unique_at = k;
        break;
      }
    }
    if (unique_at == P.size()) {
      if (settings().AUDIT_TRAIL) {
        report_puts("FIRST PATTERN: ");
        patterns[p]->write_id();
        report_puts("\n");
        report_puts("SECOND PATTERN: ");
        // A pattern without symbols was never compared with another.
        if (!P.empty() && !rivals.empty()) patterns[rivals.front()]->write_id();
        report_puts("\n\n");
      }
      fatal_error("Non-unique pattern found in old_patterns");
    }
    mark_after_prefix(P.first, P.size(), unique_at);
  }
}

}  // namespace

// The same shortest prefixes, found from the Old patterns in the order of
// their texts (told apart by their numbers): the longest prefix P shares
// with another pattern is the longer of those it shares with the patterns
// next to it in that order. Where one pattern begins with the whole of
// another (or a pattern has no symbols) the run ends: the step-by-step
// search then works out which pattern it ends at, and with what message.
void assign_id_symbols() {
  // The symbols of every pattern and the numbers of their texts, one
  // pattern after another: those of pattern p from starts[p] to
  // starts[p + 1].
  std::vector<symbol*> all_symbols;
  std::vector<int> ids;
  std::vector<size_t> starts;
  {
    el_pos* walk = nullptr;
    while (element* e = run().Old ? run().Old->next_from(walk) : nullptr) {
      starts.push_back(all_symbols.size());
      el_pos* inner = nullptr;
      compound* pattern = e->as_compound();
      while (element* c = pattern->next_from(inner))
        if (symbol* s = c->as_symbol()) {
          all_symbols.push_back(s);
          ids.push_back(text_id(*s));
        }
      if (all_symbols.size() == starts.back()) return assign_id_symbols_by_rivals();
    }
    starts.push_back(all_symbols.size());
  }
  const size_t n = starts.size() - 1;
  auto length = [&](size_t p) { return starts[p + 1] - starts[p]; };
  // The number of leading texts patterns a and b share.
  auto shared = [&](size_t a, size_t b) {
    const int* x = ids.data() + starts[a];
    const int* y = ids.data() + starts[b];
    const size_t most = std::min(length(a), length(b));
    size_t i = 0;
    while (i < most && x[i] == y[i]) ++i;
    return i;
  };
  // The patterns in the order of their texts, a pattern that begins with
  // the whole of another after it.
  struct texts_of {
    const int* first;
    const int* end;
    size_t pattern;
  };
  std::vector<texts_of> in_order(n);
  for (size_t p = 0; p < n; ++p)
    in_order[p] = {ids.data() + starts[p], ids.data() + starts[p + 1], p};
  std::sort(in_order.begin(), in_order.end(), [](const texts_of& a, const texts_of& b) {
    if (*a.first != *b.first) return *a.first < *b.first;
    return std::lexicographical_compare(a.first + 1, a.end, b.first + 1, b.end);
  });
  std::vector<size_t> sorted(n);
  for (size_t i = 0; i < n; ++i) sorted[i] = in_order[i].pattern;
  // unique_at[p]: the length of the longest prefix p shares with another.
  std::vector<size_t> unique_at(n, 0);
  for (size_t i = 1; i < n; ++i) {
    const size_t a = sorted[i - 1];
    const size_t b = sorted[i];
    const size_t m = shared(a, b);
    if (m == std::min(length(a), length(b))) return assign_id_symbols_by_rivals();
    unique_at[a] = std::max(unique_at[a], m);
    unique_at[b] = std::max(unique_at[b], m);
  }
  for (size_t p = 0; p < n; ++p) {
    symbol* const* P = all_symbols.data() + starts[p];
    const size_t size = length(p);
    for (size_t k = 0; k <= unique_at[p]; ++k) P[k]->set_status(ID);
    mark_after_prefix(P, size, unique_at[p]);
  }
}

// The outermost brackets of each bracketed stretch get BM, nested ones
// CONTENTS; other symbols keep their status.
void set_bracket_status(sequence& s) {
  // Without a bracket notation no symbol is a bracket.
  if (!settings().RECOGNISE_BRACKETS && !settings().RECOGNISE_XML_BRACKETS) return;
  int depth = -1;
  el_pos* walk = nullptr;
  while (element* e = s.next_from(walk)) {
    symbol* sym = e->as_symbol();
    if (!sym) continue;
    const std::string& t = sym->text;
    bool opening = false;
    bool closing = false;
    if (settings().RECOGNISE_BRACKETS) {
      opening = t == "<";
      closing = t == ">";
    } else if (settings().RECOGNISE_XML_BRACKETS) {
      opening = is_opening_tag(t);
      closing = is_closing_tag(t);
    }
    if (opening) {
      sym->set_status(depth == -1 ? BM : CONTENTS);
      depth += 1;
    } else if (closing) {
      sym->set_status(depth == 0 ? BM : CONTENTS);
      depth -= 1;
    }
  }
}

namespace {

// Whether s, a symbol of Old, makes its text a code text.
bool makes_code_text(const symbol& s) {
  const std::string& t = s.text;
  bool qualifies = s.status == ID || begins_with(t, "%") || begins_with(t, "#");
  if (settings().RECOGNISE_BRACKETS && (t == "<" || t == ">")) qualifies = false;
  if (settings().RECOGNISE_XML_BRACKETS && begins_with(t, "<")) qualifies = false;
  return qualifies;
}

// Sets the type of s, a symbol of New or Old; code_text tells whether its
// text is a code text.
void set_symbol_type(symbol& s, bool code_text) {
  const std::string& t = s.text;
  if (settings().RECOGNISE_BRACKETS && t == "<") {
    s.set_type(LB);
  } else if (settings().RECOGNISE_BRACKETS && t == ">") {
    s.set_type(RB);
  } else if (!settings().RECOGNISE_BRACKETS && settings().RECOGNISE_XML_BRACKETS &&
             begins_with(t, "<")) {
    s.set_type(is_closing_tag(t) ? RXB : LXB);
  } else {
    s.set_type(code_text ? CODE_SYMBOL : DATA_SYMBOL);
  }
}

}  // namespace

// Code symbols are the texts that Old patterns use as identifiers (or that
// begin with "%" or "#"); everything else is data, apart from brackets.
void assign_symbol_types() {
  // The code texts, as one-row copies in a list of their own.
  auto code_list = std::make_unique<group>();
  std::unordered_set<std::string> code_texts;
  for_each_pattern_symbol(run().Old, [&](sequence&, symbol& s) {
    if (makes_code_text(s) && code_texts.insert(s.text).second)
      code_list->append(s.single_row_copy());
  });
  auto set_type = [&](sequence&, symbol& s) { set_symbol_type(s, code_texts.count(s.text) != 0); };
  for_each_pattern_symbol(run().New, set_type);
  for_each_pattern_symbol(run().Old, set_type);
}

namespace {

// The alphabet as make_alphabet builds it, with what prepare_costs takes
// from the building.
struct alphabet_build {
  std::vector<int> entry_of_text;  // entry number by text number, -1 for none
  std::vector<symbol*> entries;    // by number, in the order they were made
  std::vector<symbol*> sources;    // by number: the symbol each entry copies
  // Every symbol of the corpus in walk order with its entry number (kept
  // when asked for).
  std::vector<std::pair<const symbol*, int>> seen;
};

int build_alphabet(group& corpus, alphabet_build& built, bool keep_seen) {
  delete costs().alphabet;
  costs().alphabet = new group();
  group& alphabet = *costs().alphabet;
  // Sized for the texts numbered so far (the symbols of the corpus have
  // their numbers from the start) and a corpus of the usual size.
  if (built.entry_of_text.size() < static_cast<size_t>(text_id_count()))
    built.entry_of_text.resize(static_cast<size_t>(text_id_count()), -1);
  built.entries.reserve(128);
  built.sources.reserve(128);
  if (keep_seen) built.seen.reserve(1024);
  std::vector<el_pos*> stack;
  stack.push_back(corpus.children);
  while (!stack.empty()) {
    el_pos* node = stack.back();
    if (!node) {
      stack.pop_back();
      continue;
    }
    stack.back() = node->next;
    element* e = node->child;
    if (symbol* s = e->as_symbol()) {
      // Texts are told apart by their numbers, which the symbols keep.
      const int id = text_id(*s);
      if (id >= static_cast<int>(built.entry_of_text.size()))
        built.entry_of_text.resize(static_cast<size_t>(id) + 1, -1);
      int entry = built.entry_of_text[id];
      if (entry < 0) {
        entry = static_cast<int>(built.entries.size());
        built.entry_of_text[id] = entry;
        symbol* copy = s->clone();
        copy->frequency = 1;
        alphabet.append(copy);
        built.entries.push_back(copy);
        built.sources.push_back(s);
      } else {
        built.entries[entry]->frequency += 1;
      }
      if (keep_seen) built.seen.emplace_back(s, entry);
    } else if (compound* c = e->as_compound()) {
      stack.push_back(c->children);
    }
  }
  alphabet.sort_by_name();
  return alphabet.count_children();
}

// Adds the frequency of pattern to entry.
void add_frequency(symbol& entry, const sequence& pattern) {
  long long sum = static_cast<long long>(entry.frequency) + pattern.frequency;
  if (sum > INT_MAX) {
    std::string message = format_text(
        "Frequency of symbol type %s is more than 2147483647 in group::compile_frequencies",
        entry.text.c_str());
    fatal_error(message.c_str());
  }
  entry.frequency = static_cast<int>(sum);
}

[[noreturn]] void no_symbol_type() {
  fatal_error("symbol_type not found in \t\t\t\t\tgroup::compile_frequencies");
}

// The costs of the alphabet and their table (report_frequencies_and_costs
// without distribute_costs).
void write_frequencies_and_costs(group& alphabet);

}  // namespace

// Every symbol of the corpus, in corpus order, gives its text one entry (a
// copy of its first occurrence); the entries are then sorted by text. The
// corpus is walked with an explicit stack, whatever its nesting.
int make_alphabet(group& corpus) {
  alphabet_build built;
  return build_alphabet(corpus, built, false);
}

void compile_frequencies(group& patterns, group& alphabet) {
  std::unordered_map<std::string, symbol*> index = index_by_text(alphabet);
  for_each_pattern_symbol(&patterns, [&](sequence& pattern, symbol& s) {
    auto found = index.find(s.text);
    if (found == index.end()) no_symbol_type();
    add_frequency(*found->second, pattern);
  });
}

void count_frequencies(group& alphabet, bool include_new, bool include_old) {
  el_pos* walk = nullptr;
  while (element* e = alphabet.next_from(walk)) e->frequency = 0;
  if (include_new && run().New) compile_frequencies(*run().New, alphabet);
  if (include_old && run().Old) compile_frequencies(*run().Old, alphabet);
}

void compute_bit_costs(group& alphabet) {
  std::vector<sfe_entry> sfe_array;
  int count = 0;
  el_pos* walk = nullptr;
  while (element* e = alphabet.next_from(walk)) {
    checked_increment(count, kSfeArraySize, "sfe_array[] is too small");
    sfe_array.push_back({e->as_symbol(), 0.0, 0.0});
  }
  double total = 0.0;
  for (const sfe_entry& entry : sfe_array) total += entry.type->frequency;
  for (sfe_entry& entry : sfe_array)
    entry.probability = entry.type->frequency != 0 ? entry.type->frequency / total : 0.0;
  for (sfe_entry& entry : sfe_array)
    entry.bit_cost = entry.probability != 0.0 ? std::log2(1.0 / entry.probability) : 0.0;
  for (sfe_entry& entry : sfe_array) entry.type->set_cost(entry.bit_cost);
}

void distribute_costs(group& alphabet) {
  std::unordered_map<std::string, symbol*> index = index_by_text(alphabet);
  auto copy_cost = [&](sequence&, symbol& s) {
    auto found = index.find(s.text);
    if (found == index.end()) return;
    s.frequency = found->second->frequency;
    s.bit_cost = found->second->bit_cost;
  };
  for_each_pattern_symbol(run().New, copy_cost);
  for_each_pattern_symbol(run().Old, copy_cost);
}

void report_frequencies_and_costs(group& alphabet) {
  write_frequencies_and_costs(alphabet);
  distribute_costs(alphabet);
}

namespace {

void write_frequencies_and_costs(group& alphabet) {
  compute_bit_costs(alphabet);
  el_pos* walk = nullptr;
  while (element* e = alphabet.next_from(walk)) {
    symbol* s = e->as_symbol();
    if (s->type == DATA_SYMBOL) s->bit_cost *= settings().COST_FACTOR;
  }
  report_puts("FREQUENCIES OF SYMBOL TYPES\n");
  report_puts("AND INFORMATION COSTS (IN BITS)\n\n");
  double sum = 0.0;
  int entries = 0;
  walk = nullptr;
  while (element* e = alphabet.next_from(walk)) {
    symbol* s = e->as_symbol();
    report_puts(s->text);
    report_puts(" type = ");
    report_puts(type_label(s->type));
    report_write(", fr = ", 7);
    report_int(s->frequency);
    report_write(", bit_cost = ", 13);
    report_fixed(s->bit_cost, 2);
    report_write("\n", 1);
    sum += s->bit_cost;
    entries += 1;
  }
  report_puts("\n");
  if (settings().AUDIT_TRAIL)
    report_printf("Average of bit_costs for symbol types = %1.2f\n\n", sum / entries);
}

}  // namespace

void prepare_costs() {
  if (run().id_marks_seen) {
    el_pos* walk = nullptr;
    while (element* e = run().Old ? run().Old->next_from(walk) : nullptr)
      set_bracket_status(*static_cast<sequence*>(e->as_compound()));
  } else {
    assign_id_symbols();
  }
  // The steps of assign_symbol_types, make_alphabet, count_frequencies and
  // report_frequencies_and_costs, with the text of every symbol looked up
  // once: the walk of the corpus that makes the alphabet notes the entry of
  // each symbol, and the walk of New and Old (in the same order when the
  // corpus is New and Old) takes it from there. The types are given after
  // the alphabet is made, and each entry then takes the type of the symbol
  // it copies.
  alphabet_build built;
  costs().original_alphabet_size = build_alphabet(*run().corpus, built, true);
  struct pattern_symbol {
    sequence* pattern;
    symbol* s;
    int entry;  // -1 when no entry has its text
  };
  std::vector<pattern_symbol> symbols;
  symbols.reserve(built.seen.size());
  size_t next = 0;
  bool all_found = true;
  auto note = [&](sequence& pattern, symbol& s) {
    int entry = -1;
    if (next < built.seen.size() && built.seen[next].first == &s) {
      entry = built.seen[next++].second;
    } else {
      const int id = text_id(s);
      if (id < static_cast<int>(built.entry_of_text.size())) entry = built.entry_of_text[id];
    }
    all_found = all_found && entry >= 0;
    symbols.push_back({&pattern, &s, entry});
  };
  for_each_pattern_symbol(run().New, note);
  const size_t new_count = symbols.size();
  for_each_pattern_symbol(run().Old, note);
  if (all_found) {
    auto code_list = std::make_unique<group>();
    std::vector<char> code_text(built.entries.size(), 0);
    for (size_t i = new_count; i < symbols.size(); ++i) {
      symbol& s = *symbols[i].s;
      if (makes_code_text(s) && !code_text[symbols[i].entry]) {
        code_text[symbols[i].entry] = 1;
        code_list->append(s.single_row_copy());
      }
    }
    for (const pattern_symbol& p : symbols) set_symbol_type(*p.s, code_text[p.entry] != 0);
  } else {
    assign_symbol_types();
  }
  for (size_t n = 0; n < built.entries.size(); ++n) built.entries[n]->type = built.sources[n]->type;
  if (settings().AUDIT_TRAIL)
    report_printf("Original alphabet size = %d\n\n", costs().original_alphabet_size);
  for (symbol* entry : built.entries) entry->frequency = 0;
  for (const pattern_symbol& p : symbols) {
    if (p.entry < 0) no_symbol_type();
    add_frequency(*built.entries[p.entry], *p.pattern);
  }
  write_frequencies_and_costs(*costs().alphabet);
  for (const pattern_symbol& p : symbols) {
    const symbol& entry = *built.entries[p.entry];
    p.s->frequency = entry.frequency;
    p.s->bit_cost = entry.bit_cost;
  }
}

void compute_coding_cost(sequence& old_pattern) {
  double sum = 0.0;
  el_pos* walk = nullptr;
  while (element* e = old_pattern.next_from(walk)) {
    symbol* s = e->as_symbol();
    if (s && s->status == ID) sum += s->bit_cost;
  }
  old_pattern.set_cost(sum);
}

// How the chance that a given symbol type turns up among n symbols drawn
// from an alphabet of equally likely types shrinks with n, relative to one
// symbol: the sum of the binomial terms for 1 to n hits, taken as the
// printed figures require (running products, terms left to right).
void compute_scaling_factors() {
  const double A = costs().original_alphabet_size;
  const double p = 1 / A;
  const double q = (A - 1) / A;
  constexpr int kN = 100;
  double factorial[kN + 1];
  double p_power[kN + 1];
  double q_power[kN + 1];
  factorial[0] = 1.0;
  p_power[0] = 1.0;
  q_power[0] = 1.0;
  for (int i = 1; i <= kN; ++i) {
    factorial[i] = factorial[i - 1] * i;
    p_power[i] = p_power[i - 1] * p;
    q_power[i] = q_power[i - 1] * q;
  }
  // sum[n] adds the terms of k = 1 to n in that order; the terms of one k
  // are added to every sum at once, each sum taking its terms in the same
  // order as a sum made one n at a time would.
  double sum[kN + 1];
  for (int n = 0; n <= kN; ++n) sum[n] = 0.0;
  for (int k = 1; k <= kN; ++k) {
    const double fk = factorial[k];
    const double pk = p_power[k];
    for (int n = k; n <= kN; ++n)
      sum[n] += factorial[n] / (fk * factorial[n - k]) * pk * q_power[n - k];
  }
  double d = 0.0;
  for (int n = 1; n <= kN; ++n) {
    const double s = sum[n];
    double f = std::log2(1 / s);
    if (n == 1) d = f;
    double ratio = f / d;
    costs().scaling_factors[n - 1] = ratio > 4.8e-15 ? ratio : 0.0;
  }
  if (settings().AUDIT_TRAIL) {
    report_puts("SCALING FACTORS:\n\n");
    for (int j = 0; j < kN; ++j) report_printf("%d %g\n", j, costs().scaling_factors[j]);
    report_puts("\n");
  }
}

std::vector<element*> order_alphabet_by_length() {
  std::vector<element*> entries;
  if (!costs().alphabet) return entries;
  el_pos* walk = nullptr;
  for (element* e = costs().alphabet->next_from(walk); e; e = costs().alphabet->next_from(walk))
    entries.push_back(e);
  std::stable_sort(entries.begin(), entries.end(), [](element* a, element* b) {
    return a->as_symbol()->text.size() < b->as_symbol()->text.size();
  });
  costs().alphabet->clear();
  for (element* e : entries) costs().alphabet->append(e);
  return entries;
}

void reset_cost_state() {
  delete costs().alphabet;
  costs().alphabet = nullptr;
  costs().original_alphabet_size = 0;
  for (double& f : costs().scaling_factors) f = 0.0;
}

}  // namespace kv17
