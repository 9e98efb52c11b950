#include "results/html_view.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>

#include "model/symbol.h"
#include "results/json_record.h"

namespace kv17 {

namespace {

const char* const kStyle = R"(
:root{--ink:#1d1d1f;--muted:#6b6b70;--line:#d0d0d5;--new:#2f5fb3;--hit:#333}
*{box-sizing:border-box}
body{font:14px/1.45 system-ui,-apple-system,"Segoe UI",Helvetica,Arial,sans-serif;color:var(--ink);margin:1.5rem auto;max-width:72rem;padding:0 1rem}
h1{font-size:1.6rem;margin:.2rem 0}h2{font-size:1.25rem;margin:2rem 0 .6rem;border-bottom:2px solid var(--line)}
h3{font-size:1.05rem;margin:1.2rem 0 .4rem}
.status{padding:.4rem .7rem;border-radius:4px;background:#e7f4e8;display:inline-block}
.status.failed{background:#fde8e8}
table{border-collapse:collapse}
.settings{columns:2 24rem;font-size:12px;margin:0}
.settings div{break-inside:avoid;display:flex;justify-content:space-between;gap:1rem;border-bottom:1px dotted var(--line);padding:1px 4px}
.settings code{font-weight:600}
.legend{display:flex;flex-wrap:wrap;gap:.4rem 1.2rem;margin:.4rem 0}
.legend-item{display:flex;align-items:center;gap:.35rem}
.legend-pattern{display:flex;align-items:center;gap:.5rem;padding:2px 0;flex-wrap:wrap}
.swatch{display:inline-block;width:1.1rem;height:1.1rem;border-radius:3px;background:hsl(var(--h) 70% 82%);border:2px solid hsl(var(--h) 55% 38%)}
.chips{display:inline-flex;flex-wrap:wrap;gap:2px}
.sym{display:inline-block;font:13px/1.2 ui-monospace,"DejaVu Sans Mono",Menlo,monospace;padding:1px 5px;border-radius:3px;border:1px solid transparent;position:relative;background:#fff}
.sym.id{font-weight:700;text-decoration:underline dotted}
.sym sub{font:10px sans-serif;color:var(--muted);margin-left:2px}
.old .sym{background:hsl(var(--h) 70% 82%);border-color:hsl(var(--h) 55% 38%)}
.old.miss .sym{background:#fff;border:1px dashed hsl(var(--h) 55% 38%);color:hsl(var(--h) 60% 28%)}
.new .sym{background:#dfe8fb;border-color:var(--new)}
.new.miss .sym{background:#fff;border:1px dotted var(--muted);color:var(--muted);font-style:italic}
.inferred .sym{outline:3px solid #f08c00;outline-offset:1px}
figure.alignment{margin:1rem 0 1.6rem;page-break-inside:avoid}
figcaption{margin-bottom:.35rem}
figcaption .ids{font-weight:700;font-family:ui-monospace,monospace}
.scores{display:inline-flex;flex-wrap:wrap;gap:.2rem .9rem;margin-left:.6rem}
.scores b{font-weight:600}
.cat{padding:0 .4rem;border-radius:3px;background:#eee;font-weight:700;font-size:12px}
.cat.FULL_A{background:#cdebd0}.cat.PARTIAL{background:#f6e0c4}
.bars{display:grid;grid-template-columns:3rem 1fr;gap:1px 6px;max-width:26rem;font-size:11px;color:var(--muted);margin:.2rem 0 .4rem}
.bar{height:.6rem;border-radius:2px;align-self:center}
.bar.nsc{background:var(--new)}.bar.ec{background:#c2410c}
table.grid th{font-weight:600;font-size:12px;padding:2px 8px;text-align:left;white-space:nowrap}
table.grid th.ruler{color:var(--muted);text-align:right;font-weight:400;border-right:1px solid var(--line);padding-right:6px}
table.grid tr:nth-child(5n) th.ruler{color:var(--ink);font-weight:600}
table.grid td.cell{padding:1px 6px;text-align:center;white-space:nowrap}
table.grid tr.hit td.j{background:linear-gradient(var(--hit),var(--hit)) center/100% 2px no-repeat}
table.grid tr.hit td.j.first{background-position:right center;background-size:50% 2px}
table.grid tr.hit td.j.last{background-position:left center;background-size:50% 2px}
table.grid tr.hit td.j.first.last{background:none}
table.grid thead th .swatch{width:.8rem;height:.8rem;vertical-align:-2px;margin-right:3px}
.probs td,.probs th{padding:2px 10px;border-bottom:1px solid var(--line);text-align:left}
.probs td.num{text-align:right;font-variant-numeric:tabular-nums}
tr.inferred-row td{background:#fff1db}
.note{color:var(--muted);font-size:12px}
@media print{body{max-width:none;margin:0}h2{page-break-after:avoid}}
)";

bool needs_escape(const std::string& text) {
  for (char c : text)
    if (c == '&' || c == '<' || c == '>' || c == '"' || c == '\'') return true;
  return false;
}

std::string escape(const std::string& text) {
  if (!needs_escape(text)) return text;
  std::string out;
  out.reserve(text.size() + 8);
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// A score with the report's two decimals, or a probability with its twelve
// significant digits.
std::string two_decimals(double value) {
  char buffer[64];
  snprintf(buffer, sizeof buffer, "%1.2f", value);
  return buffer;
}

std::string twelve_digits(double value) {
  char buffer[64];
  snprintf(buffer, sizeof buffer, "%1.12g", value);
  return buffer;
}

// A bit cost for a tooltip, with the two decimals of the report.
std::string bits_text(double value) {
  char buffer[64];
  auto [end, error] =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
  return error == std::errc() ? std::string(buffer, end) : std::string("?");
}

// A figure for a tooltip: six significant digits, as "%g" gives them.
std::string short_number(double value) {
  char buffer[64];
  auto [end, error] =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
  return error == std::errc() ? std::string(buffer, end) : std::string("?");
}

class page_writer {
 public:
  explicit page_writer(const results_record& r) : r_(r) {
    // Patterns are looked up by identifier, which the corpus numbers from 1.
    int largest = 0;
    for (const auto* list : {&r.new_patterns, &r.old_patterns})
      for (const pattern_record& p : *list) largest = std::max(largest, p.id);
    patterns_.resize(largest + 1);
    chips_.resize(largest + 1);
    for (size_t i = 0; i < r.new_patterns.size(); ++i)
      patterns_[r.new_patterns[i].id] = {&r.new_patterns[i], true, 0, ""};
    for (size_t i = 0; i < r.old_patterns.size(); ++i) {
      // Hues spread by the golden angle keep neighbouring patterns apart.
      int hue = static_cast<int>(std::fmod(i * 137.508 + 20.0, 360.0));
      patterns_[r.old_patterns[i].id] = {&r.old_patterns[i], false, hue,
                                         " style=\"--h:" + std::to_string(hue) + "\""};
    }
    for (const pattern_info& p : patterns_)
      if (p.record) chips_[p.record->id].resize(p.record->symbols.size());
  }

  std::string page() {
    out_.reserve(1 << 16);
    out_ += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
    out_ +=
        "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
        "style-src 'unsafe-inline'\">\n";
    out_ += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
    out_ += "<title>KV17 results";
    if (!r_.files.empty()) out_ += " \xE2\x80\x94 " + escape(r_.files[0]);
    out_ += "</title>\n<style>";
    out_ += kStyle;
    out_ += "</style>\n</head>\n<body>\n";
    header();
    legend();
    settings();
    corpus_new();
    for (const new_pattern_result& p : r_.results) new_pattern(p);
    composites();
    probabilities();
    out_ += "</body>\n</html>\n";
    return std::move(out_);
  }

 private:
  struct pattern_info {
    const pattern_record* record = nullptr;
    bool is_new = false;
    int hue = 0;
    std::string style;  // the style attribute giving the hue
  };

  const pattern_info* info(int id) const {
    if (id <= 0 || id >= static_cast<int>(patterns_.size()) || !patterns_[id].record)
      return nullptr;
    return &patterns_[id];
  }

  const symbol_record* symbol_of(const cell_record& c) const {
    const pattern_info* p = info(c.pattern);
    if (!p || c.pos < 0 || c.pos >= static_cast<int>(p->record->symbols.size())) return nullptr;
    return &p->record->symbols[c.pos];
  }

  // The colour of an Old pattern's cells (nothing for New patterns).
  const std::string& hue_style(int id) const {
    static const std::string none;
    const pattern_info* p = info(id);
    return p ? p->style : none;
  }

  // The tooltip of a symbol: its type, status and bit cost.
  std::string title_of(const symbol_record* s, int pattern) const {
    std::string t;
    t.reserve(64);
    if (s) {
      const char* type = symbol_type_name(s->type);
      const char* status = symbol_status_name(s->status);
      t += type ? type : "type unset";
      t += ", ";
      t += status ? status : "status unset";
      t += ", ";
      t += bits_text(s->bit_cost);
      t += " bits";
    }
    if (pattern > 0) {
      if (!t.empty()) t += "; ";
      t += "pattern ID";
      t += std::to_string(pattern);
    }
    return t;
  }

  std::string chip(const std::string& text, const symbol_record* s, int pattern,
                   const std::string& extra_title = "", const std::string& sub = "") const {
    bool is_id = s && s->status == ID;
    std::string title = title_of(s, pattern);
    title += extra_title;
    std::string h;
    h.reserve(64 + title.size() + text.size());
    h += is_id ? "<span class=\"sym id\" title=\"" : "<span class=\"sym contents\" title=\"";
    h += title;  // names and figures only: nothing to escape
    h += "\">";
    h += needs_escape(text) ? escape(text) : text;
    if (!sub.empty()) {
      h += "<sub>";
      h += escape(sub);
      h += "</sub>";
    }
    h += "</span>";
    return h;
  }

  // The chip of a symbol of a corpus pattern, made once: the same symbols
  // stand in the legend and in many grids.
  const std::string& symbol_chip(const std::string& text, int pattern, int pos) {
    cell_record c;
    c.pattern = pattern;
    c.pos = pos;
    const symbol_record* s = symbol_of(c);
    if (!s) {  // a symbol of no corpus pattern: drawn, but not kept
      spare_chip_ = chip(text, nullptr, pattern);
      return spare_chip_;
    }
    std::string& made = chips_[pattern][pos];
    if (made.empty()) made = chip(text, s, pattern);
    return made;
  }

  void header() {
    out_ += "<header>\n<h1>KV17 results</h1>\n";
    if (r_.files.size() >= 2)
      out_ += "<p>Corpus <code>" + escape(r_.files[0]) + "</code>, parameters <code>" +
              escape(r_.files[1]) + "</code>.</p>\n";
    if (r_.status == 0) {
      out_ += "<p class=\"status\">The run ended normally.</p>\n";
    } else {
      out_ += "<p class=\"status failed\">The run ended with status " + std::to_string(r_.status);
      if (!r_.fatal_message.empty()) out_ += ": <code>" + escape(r_.fatal_message) + "</code>";
      out_ += ". What it reached is shown below.</p>\n";
    }
    out_ += "</header>\n";
  }

  void legend() {
    out_ += "<section id=\"legend\">\n<h2>Legend</h2>\n<div class=\"legend\">\n";
    auto item = [&](const char* cls, bool is_id, const char* sample, const char* label) {
      out_ += std::string("<span class=\"legend-item ") + cls + "\" style=\"--h:200\">" +
              "<span class=\"sym " + (is_id ? "id" : "contents") + "\">" + sample + "</span> " +
              label + "</span>\n";
    };
    item("new hit", false, "a", "New symbol, matched");
    item("new miss", false, "a", "New symbol, not matched");
    item("old hit", false, "a", "Old symbol, matched (pattern colour)");
    item("old miss", false, "a", "Old symbol, not matched");
    item("old miss", true, "#N", "identification symbol (bold, underlined)");
    item("old miss inferred", false, "t", "inferred symbol, with its probability");
    out_ +=
        "</div>\n<p class=\"note\">In a grid, each column is a row of the alignment (row 0 the "
        "New pattern) and each line a column of it; a line drawn through a row of symbols joins "
        "the symbols matched there. Hover over a symbol for its type, status and bit "
        "cost.</p>\n";
    out_ += "<h3>Old patterns</h3>\n";
    if (r_.old_patterns.empty()) out_ += "<p>None.</p>\n";
    for (const pattern_record& p : r_.old_patterns) {
      out_ += "<div class=\"legend-pattern\" data-pattern=\"" + std::to_string(p.id) + "\"" +
              hue_style(p.id) + "><span class=\"swatch\"></span><b>ID" + std::to_string(p.id) +
              "</b>";
      out_ += " <span class=\"note\">coding cost " + two_decimals(p.coding_cost) + " bits";
      if (p.frequency != 1) out_ += ", frequency " + std::to_string(p.frequency);
      out_ += "</span> <span class=\"chips\">";
      pattern_text(p);
      out_ += "</span></div>\n";
    }
    out_ += "</section>\n";
  }

  void settings() {
    out_ += "<section id=\"settings\">\n<h2>Settings</h2>\n";
    if (!r_.settings_read) {
      out_ += "<p>The run ended before its settings were read.</p>\n</section>\n";
      return;
    }
    out_ += "<div class=\"settings\">\n";
    for (const setting_item& item : setting_items(r_.settings)) {
      // As the report echoes them: switches ON or OFF, reals with two
      // decimals.
      std::string shown = item.kind == setting_item::on_off    ? (item.on ? "ON" : "OFF")
                          : item.kind == setting_item::integer ? std::to_string(item.number)
                          : item.kind == setting_item::real    ? two_decimals(item.value)
                                                               : escape(item.text);
      out_ += "<div><span>";
      out_ += item.name;  // a keyword: nothing to escape
      out_ += "</span><code>";
      out_ += shown;
      out_ += "</code></div>\n";
    }
    out_ += "</div>\n</section>\n";
  }

  void corpus_new() {
    out_ += "<section id=\"new-patterns\">\n<h2>New patterns</h2>\n";
    if (r_.new_patterns.empty()) out_ += "<p>None.</p>\n";
    for (const pattern_record& p : r_.new_patterns) {
      out_ +=
          "<div class=\"legend-new\"><b>ID" + std::to_string(p.id) + "</b> <span class=\"chips\">";
      pattern_text(p);
      out_ += "</span></div>\n";
    }
    out_ += "</section>\n";
  }

  // A pattern's symbols in corpus notation; identification symbols bold.
  void pattern_text(const pattern_record& p) {
    out_ += "<code>(";
    for (size_t i = 0; i < p.symbols.size(); ++i) {
      if (i) out_ += ' ';
      const symbol_record& s = p.symbols[i];
      if (s.status == ID) out_ += "<b>";
      out_ += needs_escape(s.text) ? escape(s.text) : s.text;
      if (s.status == ID) out_ += "</b>";
    }
    out_ += ")</code>";
  }

  // The probability of each symbol text flagged as an inference.
  using inference_map = std::map<std::string, double>;

  void grid(const alignment_record& a, double scale, const inference_map* inferred) {
    const int rows = static_cast<int>(a.row_patterns.size());
    out_ += "<figure class=\"alignment\" data-id=\"" + std::to_string(a.id) + "\">\n<figcaption>";
    out_ += "<span class=\"ids\">ID" + std::to_string(a.id);
    for (int source : {a.driving_source, a.target_source})
      out_ += source ? " : ID" + std::to_string(source) : std::string(" : NIL");
    out_ += "</span><span class=\"scores\"><span><b>NSC</b> " + two_decimals(a.NSC) +
            "</span><span><b>EC</b> " + two_decimals(a.EC) + "</span><span><b>CR</b> " +
            two_decimals(a.CR) + "</span><span><b>CD</b> " + two_decimals(a.CD) +
            "</span><span><b>Absolute P</b> " + twelve_digits(a.absolute_p) + "</span>";
    const char* cat = category_word(a.category);
    out_ += std::string("<span class=\"cat ") + (cat ? cat : "none") + "\">" +
            (cat ? cat : "NULL_VALUE") + "</span></span>\n";
    if (scale > 0 && std::isfinite(a.NSC) && std::isfinite(a.EC)) {
      auto width = [&](double v) {
        return std::to_string(std::clamp(v / scale * 100.0, 0.0, 100.0)) + "%";
      };
      out_ +=
          "<div class=\"bars\" title=\"bits of the matched New symbols (NSC) against bits of "
          "the code (EC)\"><span>NSC</span><span class=\"bar nsc\" style=\"width:" +
          width(a.NSC) +
          "\"></span><span>EC</span><span class=\"bar ec\" style=\"width:" + width(a.EC) +
          "\"></span></div>";
    }
    out_ += "</figcaption>\n";
    out_ += "<table class=\"grid\" data-rows=\"" + std::to_string(rows) + "\" data-lines=\"" +
            std::to_string(a.lines.size()) + "\">\n<thead><tr><th class=\"ruler\">line</th>";
    for (int row = 0; row < rows; ++row) {
      int id = a.row_patterns[row];
      out_ += "<th" + hue_style(id) + ">";
      const pattern_info* p = info(id);
      if (p && !p->is_new) out_ += "<span class=\"swatch\"></span>";
      out_ += std::to_string(row) + (id ? " \xC2\xB7 ID" + std::to_string(id) : std::string());
      if (p && p->is_new) out_ += " (New)";
      out_ += "</th>";
    }
    out_ += "</tr></thead>\n<tbody>\n";
    int number = 0;
    std::vector<const cell_record*> cells(rows);
    for (const line_record& line : a.lines) {
      ++number;
      int first = -1, last = -1;
      for (int row = 0; row < rows; ++row) {
        cells[row] = line_cell(a, line, row);
        if (cells[row]) {
          if (first < 0) first = row;
          last = row;
        }
      }
      bool new_matched = line.hit && cells[0];
      out_ += line.hit ? "<tr class=\"hit\">" : "<tr>";
      out_ += "<th class=\"ruler\">";
      out_ += std::to_string(number);
      out_ += "</th>";
      for (int row = 0; row < rows; ++row) {
        const cell_record* c = cells[row];
        out_ += "<td class=\"cell";
        if (line.hit && first >= 0 && row >= first && row <= last && first != last) {
          out_ += " j";
          if (row == first) out_ += " first";
          if (row == last) out_ += " last";
        }
        if (!c) {
          out_ += " empty\"></td>";
          continue;
        }
        bool is_new_row = row == 0;
        out_ += is_new_row ? " new" : " old";
        out_ += line.hit ? " hit" : " miss";
        std::string extra, sub;
        if (inferred && !is_new_row && !new_matched) {
          auto it = inferred->find(c->text);
          if (it != inferred->end()) {
            out_ += " inferred";
            extra = "; inferred, p = " + twelve_digits(it->second);
            sub = short_number(it->second);
          }
        }
        out_ += '"';
        out_ += hue_style(c->pattern);
        out_ += '>';
        out_ += extra.empty() ? symbol_chip(c->text, c->pattern, c->pos)
                              : chip(c->text, symbol_of(*c), c->pattern, extra, sub);
        out_ += "</td>";
      }
      out_ += "</tr>\n";
    }
    out_ += "</tbody></table>\n</figure>\n";
  }

  static double scale_of(const std::vector<const alignment_record*>& list) {
    double m = 0.0;
    for (const alignment_record* a : list) {
      if (std::isfinite(a->NSC)) m = std::max(m, a->NSC);
      if (std::isfinite(a->EC)) m = std::max(m, a->EC);
    }
    return m;
  }

  const alignment_record& alignment(int id) const {
    return r_.alignments[r_.alignment_index.at(id)];
  }

  void new_pattern(const new_pattern_result& p) {
    out_ += "<section class=\"new-pattern\" data-pattern=\"" + std::to_string(p.id) +
            "\">\n<h2>Best alignments for New pattern ID" + std::to_string(p.id) + "</h2>\n";
    if (p.best.empty()) out_ += "<p>No alignment was found.</p>\n";
    std::vector<const alignment_record*> list;
    for (int id : p.best) list.push_back(&alignment(id));
    double scale = scale_of(list);
    for (const alignment_record* a : list) grid(*a, scale, nullptr);
    out_ += "</section>\n";
  }

  void composites() {
    if (r_.composites.empty()) return;
    out_ += "<section id=\"composites\">\n<h2>Composite alignments</h2>\n";
    out_ +=
        "<p class=\"note\">Alignments of stretches of the New pattern that do not overlap, "
        "joined side by side, as each cycle made them.</p>\n";
    std::vector<const alignment_record*> list;
    for (const composite_record& c : r_.composites) list.push_back(&alignment(c.alignment));
    double scale = scale_of(list);
    for (const composite_record& c : r_.composites) {
      out_ += "<h3>Pattern " + std::to_string(c.pattern_number) + ", window " +
              std::to_string(c.window_number) + ", cycle " + std::to_string(c.cycle_number) +
              (c.accepted ? "" : " (discarded: New symbols out of order)") + "</h3>\n";
      grid(alignment(c.alignment), scale, nullptr);
    }
    out_ += "</section>\n";
  }

  void probabilities() {
    if (!r_.probabilities_computed) return;
    const probability_record& pr = r_.probabilities;
    out_ += "<section id=\"probabilities\">\n<h2>Probabilities and inferences</h2>\n";
    out_ += "<p>Total absolute P of the alternatives: " + twelve_digits(pr.total_absolute_p) +
            ".</p>\n";
    out_ +=
        "<table class=\"probs\"><thead><tr><th>Alternative</th><th>EC</th><th>Absolute "
        "P</th><th>Relative P</th><th></th></tr></thead><tbody>\n";
    for (const alternative_record& alt : pr.alternatives) {
      out_ += "<tr><td>ID" + std::to_string(alt.alignment.id) + "</td><td class=\"num\">" +
              two_decimals(alt.alignment.EC) + "</td><td class=\"num\">" +
              twelve_digits(alt.alignment.absolute_p) + "</td><td class=\"num\">" +
              (alt.contained ? std::string("&mdash;") : twelve_digits(alt.relative_p)) +
              "</td><td>" + (alt.contained ? "contained in another alternative" : "") +
              (alt.edited ? "edited: redundant rows removed" : "") + "</td></tr>\n";
    }
    out_ += "</tbody></table>\n";
    inference_map inferred;
    for (const symbol_probability& s : pr.symbols)
      if (s.inferred) inferred[s.text] = s.p;
    out_ += "<h3>Alternatives, inferred symbols highlighted</h3>\n";
    std::vector<const alignment_record*> list;
    for (const alternative_record& alt : pr.alternatives)
      if (!alt.contained) list.push_back(&alt.alignment);
    double scale = scale_of(list);
    for (const alignment_record* a : list) grid(*a, scale, &inferred);
    out_ +=
        "<h3>Probabilities of patterns</h3>\n<table class=\"probs\"><thead><tr><th>Pattern</th>"
        "<th>p</th></tr></thead><tbody>\n";
    for (const pattern_probability& p : pr.patterns)
      out_ += "<tr><td" + hue_style(p.id) + "><span class=\"swatch\"></span> ID" +
              std::to_string(p.id) + "</td><td class=\"num\">" + twelve_digits(p.p) +
              "</td></tr>\n";
    out_ +=
        "</tbody></table>\n<h3>Probabilities of symbols</h3>\n<table class=\"probs\"><thead>"
        "<tr><th>Symbol</th><th>p</th><th></th></tr></thead><tbody>\n";
    for (const symbol_probability& s : pr.symbols)
      out_ += std::string(s.inferred ? "<tr class=\"inferred-row\">" : "<tr>") + "<td><code>" +
              escape(s.text) + "</code></td><td class=\"num\">" + twelve_digits(s.p) + "</td><td>" +
              (s.inferred ? "inferred: no New symbol matched it" : "matched") + "</td></tr>\n";
    out_ += "</tbody></table>\n</section>\n";
  }

  const results_record& r_;
  std::vector<pattern_info> patterns_;           // by identifier
  std::vector<std::vector<std::string>> chips_;  // by identifier and position
  std::string spare_chip_;
  std::string out_;
};

}  // namespace

std::string html_view_text(const results_record& record) {
  return page_writer(record).page();
}

}  // namespace kv17
