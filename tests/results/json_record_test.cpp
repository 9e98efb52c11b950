// The shortcuts the record's writer takes against the plain forms they
// replace: numbers converted straight into the buffer give the text of
// RapidJSON's own Writer::Double, on many random doubles; the objects of
// corpus symbols, of the places in rows and of cells, put together by hand
// from pieces made once per corpus symbol, are those the writer makes of the
// same values, on random symbols; and a whole record, put together by hand,
// is what the writer writes of the values it holds.
#include "results/json_record.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "model/symbol.h"

namespace kv17::testing {
namespace {

// The text RapidJSON's writer gives a double, as a value of its own.
std::string writer_double(double value) {
  rapidjson::StringBuffer text;
  rapidjson::Writer<rapidjson::StringBuffer> writer(text);
  writer.Double(value);
  return text.GetString();
}

// Doubles of every kind the record meets and more: random bit patterns
// (every exponent), short decimals as costs are, integers, tiny and huge
// magnitudes, and the edges (zeros, the smallest subnormal, the largest).
std::vector<double> random_doubles(int n) {
  std::mt19937_64 random(20270104);
  std::vector<double> values = {0.0, -0.0, 5e-324, -5e-324, 1.7976931348623157e308,
                                1.0, 0.1,  1e21,   1e-7,    123456789012345678.0};
  std::uniform_real_distribution<double> costs(-500.0, 500.0);
  std::uniform_int_distribution<int> exponents(-320, 308);
  while (static_cast<int>(values.size()) < n) {
    double v;
    switch (values.size() % 4) {
      case 0: {
        const std::uint64_t bits = random();
        std::memcpy(&v, &bits, sizeof v);
        break;
      }
      case 1:
        v = costs(random);
        break;
      case 2:
        v = std::round(costs(random) * 100.0) / 100.0;
        break;
      default:
        v = costs(random) * std::pow(10.0, exponents(random));
        break;
    }
    if (std::isfinite(v)) values.push_back(v);
  }
  return values;
}

TEST(RecordNumbers, AreTheTextsOfTheWritersOwnConversion) {
  const std::vector<double> values = random_doubles(20000);
  results_record r;
  r.corpus_read = true;
  pattern_record p;
  p.id = 1;
  for (double v : values) p.symbols.push_back({"a", DATA_SYMBOL, CONTENTS, v});
  r.corpus_symbols = static_cast<int>(p.symbols.size());
  r.old_patterns.push_back(p);
  r.pattern_slots = {0, -1};
  const text_buffer record = json_record_text(r);
  const std::string text(record.text());
  const std::regex bit_cost("\"bit_cost\":([^}]*)\\}");
  size_t i = 0;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), bit_cost);
       it != std::sregex_iterator(); ++it, ++i) {
    ASSERT_LT(i, values.size());
    ASSERT_EQ((*it)[1].str(), writer_double(values[i])) << "value " << i;
  }
  EXPECT_EQ(i, values.size());
}

// A random text of letters, characters JSON escapes, a slash, DEL (which it
// does not escape) and a two-byte UTF-8 letter.
std::string random_text(std::mt19937_64& random) {
  static const std::vector<std::string> pieces = {
      "a", "Z", "7", "\"", "\\", "/", "\n", "\t", "\x01", "\x1f", "\x7f", "\xC3\xA9", "<"};
  std::string t;
  const int n = 1 + static_cast<int>(random() % 4);
  for (int i = 0; i < n; ++i) t += pieces[random() % pieces.size()];
  return t;
}

TEST(RecordObjects, OfSymbolsAndCellsAreThoseTheWriterMakes) {
  std::mt19937_64 random(4);
  const std::vector<double> costs = random_doubles(400);
  results_record r;
  r.corpus_read = true;
  pattern_record p;
  p.id = 7;
  for (double cost : costs) {
    const int type = static_cast<int>(random() % 8) - 1;    // unset, every type, unknown
    const int status = static_cast<int>(random() % 5) - 1;  // unset, every status, unknown
    p.symbols.push_back({random_text(random), type, status, cost});
  }
  r.corpus_symbols = static_cast<int>(p.symbols.size());
  r.old_patterns.push_back(p);
  r.pattern_slots.assign(8, 0);
  r.pattern_slots[7] = -1;
  // One alignment of three rows whose cells name the symbols at random, in
  // runs of consecutive ones (as the row of an Old pattern holds them) or
  // alone, some twice, some cells empty and some texts of their own (not
  // the corpus symbol at their place, their pattern named or not).
  alignment_record a;
  a.id = 9;
  a.row_patterns = {7, 0, 7};
  const int rows = a.rows();
  std::vector<int> next(rows, 0);  // per row, the position that continues its run
  for (int c = 0; c < 300; ++c) {
    a.column_hit.push_back(static_cast<char>(random() % 2));
    for (int row = 0; row < rows; ++row) {
      const int kind = static_cast<int>(random() % 10);
      cell_record cell;
      if (kind < 4) {
        const int pos = kind < 2 ? next[row] : static_cast<int>(random() % p.symbols.size());
        if (pos < static_cast<int>(p.symbols.size())) cell = {7, pos, pos, -1};
        next[row] = pos + 1;
      } else if (kind == 4) {
        cell.pattern = random() % 2 ? 7 : -1;
        cell.pos = static_cast<int>(random() % 50);
        cell.own_text = static_cast<int>(r.own_texts.size());
        r.own_texts.push_back(random_text(random));
      }
      a.cells.push_back(cell);
    }
  }
  r.alignment_index[a.id] = 0;
  r.alignments.push_back(a);

  rapidjson::StringBuffer symbols, rows_text, columns;
  rapidjson::Writer<rapidjson::StringBuffer> ws(symbols), wr(rows_text), wc(columns);
  using writer = rapidjson::Writer<rapidjson::StringBuffer>;
  auto name = [](writer& w, std::string_view n) {
    n.empty() ? w.Null() : w.String(n.data(), static_cast<rapidjson::SizeType>(n.size()));
  };
  auto id_or_null = [](writer& w, int id) { id > 0 ? w.Int(id) : w.Null(); };
  ws.StartArray();
  for (const symbol_record& s : p.symbols) {
    ws.StartObject();
    ws.Key("text");
    ws.String(s.text.c_str());
    ws.Key("type");
    name(ws, symbol_type_name(s.type));
    ws.Key("status");
    name(ws, symbol_status_name(s.status));
    ws.Key("bit_cost");
    ws.Double(s.bit_cost);
    ws.EndObject();
  }
  ws.EndArray();
  wr.StartArray();
  for (int row = 0; row < rows; ++row) {
    wr.StartObject();
    wr.Key("pattern");
    id_or_null(wr, a.row_patterns[row]);
    wr.Key("symbols");
    wr.StartArray();
    for (int c = 0; c < a.columns(); ++c) {
      const cell_record& cell = a.cell(c, row);
      if (!cell.filled()) continue;
      wr.StartObject();
      wr.Key("pattern");
      id_or_null(wr, cell.pattern);
      wr.Key("pos");
      wr.Int(cell.pos);
      wr.EndObject();
    }
    wr.EndArray();
    wr.EndObject();
  }
  wr.EndArray();
  wc.StartArray();
  for (int c = 0; c < a.columns(); ++c) {
    wc.StartObject();
    wc.Key("hit");
    wc.Bool(a.column_hit[c]);
    wc.Key("cells");
    wc.StartArray();
    for (int row = 0; row < rows; ++row) {
      const cell_record& cell = a.cell(c, row);
      if (!cell.filled()) {
        wc.Null();
        continue;
      }
      wc.StartObject();
      wc.Key("text");
      wc.String(cell_text(r, cell).c_str());
      wc.Key("pattern");
      id_or_null(wc, cell.pattern);
      wc.Key("pos");
      wc.Int(cell.pos);
      wc.EndObject();
    }
    wc.EndArray();
    wc.EndObject();
  }
  wc.EndArray();
  const text_buffer record = json_record_text(r);
  const std::string_view text = record.text();
  EXPECT_NE(text.find("\"symbols\":" + std::string(symbols.GetString()) + "}"),
            std::string_view::npos);
  EXPECT_NE(text.find("\"rows\":" + std::string(rows_text.GetString()) + ",\"columns\":"),
            std::string_view::npos);
  EXPECT_NE(text.find("\"columns\":" + std::string(columns.GetString()) + "}"),
            std::string_view::npos);
}

// What RapidJSON's writer writes of the values of a JSON text (read at full
// precision, the order of the keys kept).
std::string rewritten(std::string_view json) {
  rapidjson::Document d;
  d.Parse<rapidjson::kParseFullPrecisionFlag>(json.data(), json.size());
  EXPECT_FALSE(d.HasParseError()) << d.GetErrorOffset();
  rapidjson::StringBuffer text;
  rapidjson::Writer<rapidjson::StringBuffer> writer(text);
  d.Accept(writer);
  return text.GetString();
}

// A record with every part filled at random: the settings, a corpus,
// alignments (composite ones, with probabilities and their alternatives),
// New patterns with windows and cycles, notes, statistics, the key and the
// provenance of a run that failed, texts with characters JSON escapes. Each
// is what the writer writes of its values, and its cells are those of its
// alignments, also when the corpus symbols are numbered in another order than
// the record lists them (the pieces made per corpus symbol are then not used).
TEST(RecordText, IsWhatTheWriterWritesOfItsValues) {
  std::mt19937_64 random(1904);
  const std::vector<double> figures = random_doubles(200);
  auto figure = [&] { return figures[random() % figures.size()]; };
  auto pick = [&](int n) { return static_cast<int>(random() % n); };
  int renumbered_cells = 0;  // cells checked of corpora numbered from the end
  for (int round = 0; round < 20; ++round) {
    results_record r;
    r.files = {random_text(random), "p.txt", "o.txt", "o.tex"};
    r.provenance.known = true;
    r.provenance.command_line = {"KV17", "--json", random_text(random)};
    r.provenance.corpus_sha256 = round % 2 ? "ab12" : "";
    r.provenance.date = random_text(random);
    r.provenance.source_date_epoch = round % 3 == 0;
    r.settings_read = round % 4 != 0;
    r.settings.COST_FACTOR = figure();
    std::snprintf(r.settings.FIGURE_ID, sizeof r.settings.FIGURE_ID, "%s",
                  random_text(random).c_str());
    r.corpus_read = round % 5 != 0;
    r.costs_prepared = round % 2 == 0;
    r.status = pick(3) - 1;
    r.fatal_message = r.status > 0 ? random_text(random) : "";
    r.signal = r.status > 0 ? pick(3) : 0;
    r.stop_pattern = pick(3);
    r.processing_ended = round % 2;
    for (int id = 1; id <= 4; ++id) {
      pattern_record p;
      p.id = id;
      p.frequency = pick(4);
      p.coding_cost = figure();
      p.first_symbol = r.corpus_symbols;
      for (int n = 1 + pick(5); n > 0; --n)
        p.symbols.push_back({random_text(random), pick(8) - 1, pick(5) - 1, figure()});
      r.corpus_symbols += static_cast<int>(p.symbols.size());
      (id == 1 ? r.new_patterns : r.old_patterns).push_back(p);
    }
    r.pattern_slots = {0, 1, -1, -2, -3};
    if (round % 3 == 1) {  // the symbols numbered from the last pattern on
      int first = 0;
      for (auto* list : {&r.old_patterns, &r.new_patterns})
        for (auto p = list->rbegin(); p != list->rend(); ++p) {
          p->first_symbol = first;
          first += static_cast<int>(p->symbols.size());
        }
    }
    for (int id = 10; id < 11 + pick(4); ++id) {
      alignment_record a;
      a.id = id;
      a.driving_source = pick(3) ? id - 1 : 0;
      a.target_source = pick(5);
      a.NSC = figure();
      a.EC = figure();
      a.CR = pick(4) ? figure() : INFINITY;
      a.CD = figure();
      a.absolute_p = figure();
      a.category = pick(6) - 1;
      if (pick(2)) a.parts = {id - 1, id + 1};
      a.new_symbols = pick(9);
      a.row_patterns = {1, pick(5)};
      for (int c = pick(8); c > 0; --c) {
        a.column_hit.push_back(static_cast<char>(pick(2)));
        for (int row = 0; row < 2; ++row) {
          const pattern_record* p = corpus_pattern(r, a.row_patterns[row]);
          cell_record cell;
          if (p && !p->symbols.empty() && pick(3)) {
            const int pos = pick(static_cast<int>(p->symbols.size()));
            cell = {p->id, pos, r.corpus_read ? p->first_symbol + pos : -1, -1};
            if (!r.corpus_read) {
              cell.own_text = static_cast<int>(r.own_texts.size());
              r.own_texts.push_back(p->symbols[pos].text);
            }
          }
          a.cells.push_back(cell);
        }
      }
      r.alignment_index[a.id] = r.alignments.size();
      r.alignments.push_back(a);
      if (pick(2)) r.composites.push_back({1, 2, 3, pick(2) == 0, id});
    }
    for (int k = pick(3); k > 0; --k) {
      new_pattern_result np;
      np.id = 1;
      np.best = {10, 11};
      np.left_out_not_all_new = pick(3);
      window_record w;
      w.number = 1;
      w.end = 4;
      w.best = {10};
      for (int n = 1; n <= pick(4); ++n) {
        cycle_record c;
        c.number = n;
        if (n > 1) c.driving = {10 + n};
        c.hits_added = pick(100);
        c.purges = pick(3);
        if (pick(2)) c.refused = {{"mismatch", pick(5)}, {"fail_score", pick(5)}};
        c.has_best = pick(2);
        c.best_CD = figure();
        w.cycles.push_back(c);
      }
      np.windows.push_back(w);
      r.results.push_back(np);
    }
    r.probabilities_computed = pick(2);
    if (r.probabilities_computed) {
      r.probabilities.total_absolute_p = figure();
      alternative_record alt;
      alt.alignment = r.alignments.empty() ? alignment_record{} : r.alignments[0];
      alt.contained = pick(2);
      alt.relative_p = figure();
      r.probabilities.alternatives = {alt, alt};
      r.probabilities.patterns = {{2, figure()}, {3, figure()}};
      r.probabilities.symbols = {{random_text(random), figure(), true}};
    }
    r.notes = {{random_text(random), 1, 2, 3}};
    r.statistics.known = pick(2);
    r.statistics.old_patterns = pick(9);
    if (pick(2)) r.key = {{"NP", random_text(random)}};
    r.symbol_frequencies = {{random_text(random), pick(9)}, {"a", 2}};

    const text_buffer record = json_record_text(r);
    std::string_view text = record.text();
    ASSERT_FALSE(text.empty());
    ASSERT_EQ(text.back(), '\n');
    text.remove_suffix(1);
    EXPECT_EQ(text, rewritten(text)) << "round " << round;
    // Every cell is the one the alignment holds: its text, pattern and
    // position.
    rapidjson::Document d;
    d.Parse<rapidjson::kParseFullPrecisionFlag>(text.data(), text.size());
    const auto& alignments = d["alignments"].GetArray();
    ASSERT_EQ(alignments.Size(), r.alignments.size());
    for (rapidjson::SizeType k = 0; k < alignments.Size(); ++k) {
      const alignment_record& a = r.alignments[k];
      const auto& columns = alignments[k]["columns"].GetArray();
      for (rapidjson::SizeType c = 0; c < columns.Size(); ++c) {
        const auto& cells = columns[c]["cells"].GetArray();
        for (rapidjson::SizeType row = 0; row < cells.Size(); ++row) {
          const cell_record& cell = a.cell(static_cast<int>(c), static_cast<int>(row));
          ASSERT_EQ(cells[row].IsNull(), !cell.filled()) << "round " << round;
          if (!cell.filled()) continue;
          EXPECT_EQ(cells[row]["text"].GetString(), cell_text(r, cell)) << "round " << round;
          EXPECT_EQ(cells[row]["pattern"].GetInt(), cell.pattern) << "round " << round;
          EXPECT_EQ(cells[row]["pos"].GetInt(), cell.pos) << "round " << round;
          if (round % 3 == 1) ++renumbered_cells;
        }
      }
    }
  }
  EXPECT_GT(renumbered_cells, 20);
}

}  // namespace
}  // namespace kv17::testing
