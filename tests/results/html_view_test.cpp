// The HTML view of small records made by hand, each showing one thing the
// view must say: row 0 of New symbols from two New patterns, a symbol with an
// apostrophe, an Old pattern of frequency 0, alignments left out because they
// do not match every New symbol, the way a failed run stopped, the derivation
// of an alignment and the search of a window. And the cells of corpus
// symbols, put together once per symbol and role, against those of cells
// written part by part.
#include "results/html_view.h"

#include <gtest/gtest.h>

#include <random>
#include <regex>
#include <string>
#include <vector>

#include "model/sequence.h"
#include "model/symbol.h"

namespace kv17::testing {
namespace {

// New patterns ID1 (a b) and ID2 (c); Old pattern ID3 (X a b c #X), of
// frequency 0, and ID4 (it's).
results_record small_record() {
  results_record r;
  r.files = {"c.txt", "p.txt", "o.txt", "o.tex"};
  r.settings_read = r.corpus_read = r.costs_prepared = true;
  r.status = 0;
  auto add = [&](std::vector<pattern_record>& list, int id, std::vector<std::string> texts,
                 int frequency) {
    pattern_record p;
    p.id = id;
    p.frequency = frequency;
    p.first_symbol = r.corpus_symbols;
    for (size_t i = 0; i < texts.size(); ++i) {
      symbol_record s;
      s.text = texts[i];
      s.status = (texts[i] == "X" || texts[i] == "#X") ? ID : CONTENTS;
      s.bit_cost = 2.0;
      p.symbols.push_back(s);
    }
    r.corpus_symbols += static_cast<int>(texts.size());
    list.push_back(p);
  };
  add(r.new_patterns, 1, {"a", "b"}, 1);
  add(r.new_patterns, 2, {"c"}, 1);
  add(r.old_patterns, 3, {"X", "a", "b", "c", "#X"}, 0);
  add(r.old_patterns, 4, {"it's"}, 1);
  r.pattern_slots = {0, 1, 2, -1, -2};
  return r;
}

cell_record cell(const results_record& r, int pattern, int pos) {
  const pattern_record* p = corpus_pattern(r, pattern);
  return {pattern, pos, p->first_symbol + pos, -1};
}

// ID20 = ID10 : ID3, of rows (New symbols of ID1 and ID2) and ID3: X a b c
// #X, all but X and #X matched.
void add_alignment(results_record& r) {
  alignment_record a;
  a.id = 20;
  a.driving_source = 10;
  a.target_source = 3;
  a.NSC = 6;
  a.EC = 4;
  a.CR = 1.5;
  a.CD = 2;
  a.absolute_p = 0.0625;
  a.category = FULL_A;
  a.row_patterns = {1, 3};
  const cell_record none;
  const std::vector<std::pair<cell_record, cell_record>> columns = {{none, cell(r, 3, 0)},
                                                                    {cell(r, 1, 0), cell(r, 3, 1)},
                                                                    {cell(r, 1, 1), cell(r, 3, 2)},
                                                                    {cell(r, 2, 0), cell(r, 3, 3)},
                                                                    {none, cell(r, 3, 4)}};
  for (const auto& [top, bottom] : columns) {
    a.column_hit.push_back(top.filled());
    a.cells.push_back(top);
    a.cells.push_back(bottom);
    line_record line;
    line.column = static_cast<int>(a.lines.size());
    line.hit = top.filled();
    a.lines.push_back(line);
  }
  r.alignment_index[a.id] = r.alignments.size();
  r.alignments.push_back(a);
  alignment_record source = a;  // the driving source, as a record of its own
  source.id = 10;
  source.driving_source = 1;
  source.target_source = 3;
  r.alignment_index[source.id] = r.alignments.size();
  r.alignments.push_back(source);
  new_pattern_result result;
  result.id = 1;
  result.best = {20};
  window_record w;
  w.number = 1;
  w.end = 2;
  w.best = {20};
  for (int n = 1; n <= 3; ++n) {
    cycle_record c;
    c.number = n;
    c.has_best = n > 1;
    c.best_CD = n;
    w.cycles.push_back(c);
  }
  result.windows.push_back(w);
  r.results.push_back(result);
}

int count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(HtmlView, SaysWhatEachPartOfASmallRecordHolds) {
  results_record r = small_record();
  add_alignment(r);
  r.settings.MATCH_ALL_NEW_SYMBOLS = true;
  r.results[0].left_out_not_all_new = 3;
  const std::string page(html_view_text(r).text());
  struct {
    const char* what;
    const char* needle;
    int times;
  } cases[] = {
      // Row 0 is headed New; its first symbol and the first of ID2 are marked,
      // and no other (two grids: ID20 and its source ID10).
      {"row 0 head", "0 \xC2\xB7 New</th>", 2},
      {"mark of New pattern ID1", "<span class=\"np\">ID1</span>", 2},
      {"mark of New pattern ID2", "<span class=\"np\">ID2</span>", 2},
      // What each cell counts toward, in its title and for a screen reader.
      {"X unmatched, counts toward EC",
       "<span class=\"sr\"> unmatched identification symbol, its column counts toward EC</span>",
       4},
      {"matched New symbols", "<span class=\"sr\"> matched New symbol, counts toward NSC</span>",
       6},
      // The legend gives frequency 0 and escapes the apostrophe.
      {"frequency 0", "coding cost 0.00 bits, frequency 0</span>", 1},
      {"apostrophe escaped", "it&#39;s", 1},
      {"apostrophe raw", "it's", 0},
      // The overview: the share of ID1's symbols matched, and links.
      {"share matched", "2 of 2 (100%)", 1},
      {"links to the grid (overview, derivation)", "<a href=\"#a20\">ID20</a>", 2},
      // The derivation: ID20 = ID10 : ID3, its nodes linked; ID10 drawn at
      // the end, as no other grid draws it.
      {"derivation root", "<a href=\"#a20\">ID20</a> = ID10 : ID3, CD 2.00", 1},
      {"derivation driving", "driving <a href=\"#a10\">ID10</a> = ID1 : ID3", 1},
      {"derivation leaf", "target <a href=\"#old-3\">ID3</a> (Old pattern)", 2},
      {"source grid", "id=\"a10\" data-id=\"10\" data-role=\"source\"", 1},
      // ID10 drawn compactly, its rows across: row 0 empty in its first and
      // last columns, each a cell of its own.
      {"compact drawing", "<table class=\"rows\" data-rows=\"2\" data-columns=\"5\">", 1},
      {"compact empty cells", "<td></td>", 2},
      // Alignments left out beside the one kept.
      {"left out", "3 alignments of the window lists were left out, as they do not match", 1},
      // The search: the cycles that had a best alignment, plotted.
      {"search points", "<circle r=\"3\"", 2},
      {"search title", "the best CD after each of 3 cycles, from 2.00 to 3.00", 1},
  };
  for (const auto& c : cases) EXPECT_EQ(count(page, c.needle), c.times) << c.what;
}

TEST(HtmlView, SaysWhyANewPatternHasNoAlignment) {
  struct {
    bool match_all;
    int left_out;
    const char* says;
  } cases[] = {
      {false, 0, "No alignment was found."},
      {true, 0, "No alignment was found."},
      {true, 2,
       "No alignment matches every New symbol: 2 alignments of the window lists were left out, "
       "as MATCH_ALL_NEW_SYMBOLS is ON."},
  };
  for (const auto& c : cases) {
    results_record r = small_record();
    r.settings.MATCH_ALL_NEW_SYMBOLS = c.match_all;
    new_pattern_result result;
    result.id = 1;
    result.left_out_not_all_new = c.left_out;
    r.results.push_back(result);
    const std::string page(html_view_text(r).text());
    EXPECT_EQ(count(page, c.says), 2) << c.says;  // the overview and the section
    if (c.left_out) {
      EXPECT_EQ(count(page, "No alignment was found."), 0);
    }
  }
}

TEST(HtmlView, AfterAFailureSaysWhereTheRunStoppedAndWhatItRead) {
  results_record r = small_record();
  r.status = 1;
  r.fatal_message = "Array overflow in 'x'";
  r.stop_pattern = 2;
  r.stop_window = 1;
  r.stop_cycle = 3;
  const std::string page(html_view_text(r).text());
  for (const char* says :
       {"The run ended with status 1: <code>Array overflow in &#39;x&#39;</code>.",
        "It stopped in New pattern <a href=\"#np-2\">ID2</a>, window 1, cycle 3.",
        "It had read its settings (below) and the corpus: 2 New and 2 Old patterns.",
        "<details class=\"fold\" id=\"settings\" open>",
        "<td colspan=\"5\" class=\"note\">not processed</td>"})
    EXPECT_NE(page.find(says), std::string::npos) << says;
  EXPECT_EQ(page.find("None."), std::string::npos);
}

// The cells of corpus symbols are made once per symbol and role, their parts
// copied into room made at once; a cell that names the same symbol with a
// text of its own is written part by part. On random symbols (every type and
// status, set or not, texts with the characters HTML escapes, random bit
// costs), in every role, the two give the same cell.
TEST(HtmlView, CellsOfCorpusSymbolsAreThoseWrittenPartByPart) {
  std::mt19937_64 random(19);
  results_record r = small_record();
  pattern_record& old = r.old_patterns[0];  // ID3
  static const std::vector<std::string> pieces = {"a", "Z", "&", "<", ">", "\"", "'", "\xC3\xA9"};
  for (int i = 0; i < 60; ++i) {
    symbol_record s;
    for (int n = 1 + static_cast<int>(random() % 3); n > 0; --n)
      s.text += pieces[random() % pieces.size()];
    s.type = static_cast<int>(random() % 8) - 1;    // unset, every type, unknown
    s.status = static_cast<int>(random() % 5) - 1;  // unset, every status, unknown
    s.bit_cost = std::uniform_real_distribution<double>(0.0, 40.0)(random);
    old.symbols.push_back(s);
  }
  old.first_symbol = 2 + 1;  // after ID1 and ID2
  r.old_patterns[1].first_symbol = old.first_symbol + static_cast<int>(old.symbols.size());
  r.corpus_symbols = r.old_patterns[1].first_symbol + 1;
  // ID20, rows ID1 and ID3: a first line with ID1's first symbol alone (its
  // run's mark out of the way), then each symbol of ID3 twice, as a corpus
  // symbol and as a text of its own, matched with ID1's second symbol or
  // not.
  alignment_record a;
  a.id = 20;
  a.row_patterns = {1, 3};
  auto add_column = [&](bool hit, cell_record top, cell_record bottom) {
    line_record line;
    line.column = a.columns();
    line.hit = hit;
    a.lines.push_back(line);
    a.column_hit.push_back(hit);
    a.cells.push_back(top);
    a.cells.push_back(bottom);
  };
  add_column(false, cell(r, 1, 0), cell_record{});
  for (int pos = 0; pos < static_cast<int>(old.symbols.size()); ++pos) {
    const bool hit = random() % 2;
    const cell_record top = hit ? cell(r, 1, 1) : cell_record{};
    cell_record copy{3, pos, -1, static_cast<int>(r.own_texts.size())};
    r.own_texts.push_back(old.symbols[pos].text);
    add_column(hit, top, cell(r, 3, pos));
    add_column(hit, top, copy);
  }
  r.alignment_index[a.id] = 0;
  r.alignments.push_back(a);
  new_pattern_result result;
  result.id = 1;
  result.best = {20};
  r.results.push_back(result);
  const std::string page(html_view_text(r).text());
  const std::regex line("<tr(?: class=\"hit\")?><th class=\"ruler\">[0-9]+</th>(.*)</tr>");
  std::vector<std::string> lines;
  for (auto it = std::sregex_iterator(page.begin(), page.end(), line); it != std::sregex_iterator();
       ++it)
    lines.push_back((*it)[1].str());
  ASSERT_EQ(lines.size(), 1 + 2 * old.symbols.size());
  for (size_t i = 1; i < lines.size(); i += 2) EXPECT_EQ(lines[i], lines[i + 1]) << "line " << i;
}

}  // namespace
}  // namespace kv17::testing
