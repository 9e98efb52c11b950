/*
 * Turns one results_record into a single HTML page with its styles built in. html_view_text makes
 * a page_writer, whose constructor prepares a colour for each Old pattern; page() then writes the
 * sections one after another into out_ and hands that buffer over. Alignments from the results,
 * the composites and the probabilities all go through grid, which opens each table cell and leaves
 * cell_end or inferred_cell_end to finish a filled one through chip. Colours, finished cells and
 * bit costs are kept as spans into side buffers and reused. File names, symbol texts, word
 * settings and the fatal message pass through put_escaped; keywords, figures and fixed markup are
 * put as they are.
 */
#include "results/html_view.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <unordered_map>

#include "model/symbol.h"
#include "results/json_record.h"
#include "results/number_table.h"
#include "results/text_buffer.h"

namespace kv17 {

namespace {

// The class names here are the ones page_writer writes, so the two must change together. An Old
// pattern's colour comes from the custom property --h, set in a style attribute: one hue gives the
// light fill (82% lightness) and the dark border (38%). The line that joins matched symbols is a
// 2px background of the cells of class j; the first and last cells draw only the half that faces
// the other cells, so it runs from centre to centre.
constexpr char kStyle[] = R"(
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

// The special characters of HTML as entities.
void put_escaped(text_buffer& out, std::string_view text) {
  std::size_t plain = 0;  // the start of the characters not copied yet
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char* entity;
    switch (text[i]) {
      case '&':
        entity = "&amp;";
        break;
      case '<':
        entity = "&lt;";
        break;
      case '>':
        entity = "&gt;";
        break;
      case '"':
        entity = "&quot;";
        break;
      case '\'':
        entity = "&#39;";
        break;
      // This continue belongs to the for loop, not the switch: an ordinary character only
      // lengthens the pending run, and the code below is reached with entity set.
      default:
        continue;
    }
    // Copies the run before the special character in one piece, then its entity. For "a<b", i is 1
    // here: "a" goes out, then "&lt;", and plain becomes 2, so the append after the loop adds "b".
    out.append(text.data() + plain, i - plain);
    out.put(std::string_view(entity));
    plain = i + 1;
  }
  out.append(text.data() + plain, text.size() - plain);
}

// A score with the report's two decimals ("%1.2f" into a buffer of 64), or a
// probability with its twelve significant digits ("%1.12g").
void two_decimals(text_buffer& out, double value) {
  out.fixed(value, 2, 63);
}

// One third comes out as 0.333333333333, while 0.5 stays 0.5, since the general format drops
// trailing zeros.
void twelve_digits(text_buffer& out, double value) {
  out.general(value, 12, 63);
}

// A bit cost for a tooltip, with the two decimals of the report ("?" when it
// takes more than 64 characters).
void bits_text(text_buffer& out, double value) {
  out.fixed(value, 2, std::string::npos, 64);
}

// A figure for a tooltip: six significant digits, as "%g" gives them.
void short_number(text_buffer& out, double value) {
  out.general(value, 6, std::string::npos, 64);
}

// Writes one page from one record. It keeps a reference to the record, which must outlive it, and
// page() may be called only once because it moves the output away.
class page_writer {
 public:
  explicit page_writer(const results_record& r) : r_(r), out_(1 << 16) {
    // Hues spread by the golden angle keep neighbouring patterns apart.
    for (size_t i = 0; i < r.old_patterns.size(); ++i) {
      // Degrees on the colour wheel, cut to a whole number: pattern 0 gets 20, pattern 1 gets 157
      // (157.508), pattern 2 gets 295 and pattern 3 gets 72 (432.524 less 360).
      int hue = static_cast<int>(std::fmod(i * 137.508 + 20.0, 360.0));
      text_span& style = styles_.emplace_back();
      // A span holds an offset and a length rather than a pointer, so it stays right when the
      // buffer grows while later styles are added. The text begins with a space, so that it can
      // follow a tag name or a closing quote directly.
      style.start = style_texts_.size();
      style_texts_.put(" style=\"--h:");
      style_texts_.number(hue);
      style_texts_.put('"');
      style.length = style_texts_.size() - style.start;
    }
    // One slot for each corpus symbol; cell_end indexes it with the symbol number of a cell.
    cell_ends_.resize(r.corpus_symbols);
  }

  text_buffer page() {
    out_.put("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n");
    // The policy forbids every load and every script and allows only inline styles, which the
    // style element and the --h attributes need. A script, font or image added to the page would
    // be blocked until this line allows it.
    out_.put(
        "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
        "style-src 'unsafe-inline'\">\n");
    out_.put("<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n");
    out_.put("<title>KV17 results");
    if (!r_.files.empty()) {
      // An em dash in UTF-8, in keeping with the charset declared above.
      out_.put(" \xE2\x80\x94 ");
      put_escaped(out_, r_.files[0]);
    }
    out_.put("</title>\n<style>");
    out_.put(kStyle);
    out_.put("</style>\n</head>\n<body>\n");
    header();
    legend();
    settings();
    corpus_new();
    for (const new_pattern_result& p : r_.results) new_pattern(p);
    composites();
    probabilities();
    out_.put("</body>\n</html>\n");
    // out_ is a member, so a plain return would copy it; the move hands over the whole page and
    // leaves the writer without it.
    return std::move(out_);
  }

 private:
  // The colour of an Old pattern's cells (nothing for New patterns).
  std::string_view hue_style(int id) const {
    // Row 0 of an alignment or a row without a known pattern may bring an ID with no slot; the
    // range test gives these no colour instead of reading outside the table.
    if (id <= 0 || id >= static_cast<int>(r_.pattern_slots.size())) return {};
    const int slot = r_.pattern_slots[id];
    // A negative slot marks an Old pattern and holds its index as -index - 1, which keeps index 0
    // apart from zero: slot -3 leads to styles_[2]. The view stays valid because style_texts_ is
    // not changed after the constructor.
    return slot < 0 ? style_texts_.view(styles_[-slot - 1]) : std::string_view();
  }

  // The tooltip of a symbol: its type, status and bit cost.
  // A bit cost for a tooltip, converted once per value.
  void bit_cost_text(text_buffer& out, double value) {
    // The slot is shared by all symbols with this cost. A length of zero means that the text has
    // not been made, so the first request formats it into figures_ and later ones copy it from
    // there.
    text_span& made = bit_costs_.slot(value);
    if (!made.length) {
      made.start = figures_.size();
      bits_text(figures_, value);
      made.length = figures_.size() - made.start;
    }
    out.put(figures_.view(made));
  }

  void title_of(text_buffer& out, const symbol_record* s, int pattern) {
    // Either part may be missing: without a symbol record only the pattern is named, and with a
    // pattern of 0 or less only the symbol is described. The "; " is written only when both are
    // there.
    if (s) {
      const std::string_view type = symbol_type_name(s->type);
      const std::string_view status = symbol_status_name(s->status);
      out.put(!type.empty() ? type : "type unset");
      out.put(", ");
      out.put(!status.empty() ? status : "status unset");
      out.put(", ");
      bit_cost_text(out, s->bit_cost);
      out.put(" bits");
    }
    if (pattern > 0) {
      if (s) out.put("; ");
      out.put("pattern ID");
      out.number(pattern);
    }
  }

  // A symbol with its tooltip, and below it a figure when sub is given.
  void chip(text_buffer& out, std::string_view text, const symbol_record* s, int pattern,
            std::string_view extra_title = {}, double* sub = nullptr) {
    // Without a symbol record the text is shown as contents, since its status is not known.
    const bool is_id = s && s->status == ID;
    out.put(is_id ? std::string_view("<span class=\"sym id\" title=\"")
                  : std::string_view("<span class=\"sym contents\" title=\""));
    title_of(out, s, pattern);  // names and figures only: nothing to escape
    // Goes into the title attribute unescaped, so a caller must pass text without quotes or
    // markup; inferred_cell_end passes fixed words and a figure.
    out.put(extra_title);
    out.put("\">");
    put_escaped(out, text);
    if (sub) {
      out.put("<sub>");
      short_number(out, *sub);  // digits only: nothing to escape
      out.put("</sub>");
    }
    out.put("</span>");
  }

  // The end of a cell that holds a symbol, from the closing quote of its
  // class on: its colour, the symbol with its tooltip, "</td>". That of a
  // corpus symbol is made once, as the same symbols stand in many grids.
  void cell_end(const results_record& r, const cell_record& c) {
    // A negative number means that the cell has no corpus symbol to cache under, so its end is
    // written straight to the page, with the text taken from the cell itself.
    if (c.symbol < 0) {
      make_cell_end(out_, cell_text(r, c), corpus_symbol(r, c.pattern, c.pos), c.pattern);
      return;
    }
    // Everything in the cached piece depends on the corpus symbol and its pattern alone. What
    // differs from line to line, such as hit, miss or the joining line, stands in the class that
    // grid has already written, so one piece serves all grids. Anything added to make_cell_end
    // that depends on the line would break this.
    text_span& made = cell_ends_[c.symbol];
    if (!made.length) {
      const symbol_record* s = corpus_symbol(r, c.pattern, c.pos);
      made.start = made_.size();
      make_cell_end(made_, s->text, s, c.pattern);
      made.length = made_.size() - made.start;
    }
    out_.put(made_.view(made));
  }

  // Begins with the quote that closes the class attribute left open by grid. The colour goes on
  // the td, from which the symbol inside inherits --h.
  void make_cell_end(text_buffer& out, std::string_view text, const symbol_record* s, int pattern) {
    out.put('"');
    out.put(hue_style(pattern));
    out.put('>');
    chip(out, text, s, pattern);
    out.put("</td>");
  }

  void header() {
    out_.put("<header>\n<h1>KV17 results</h1>\n");
    // The paragraph names both the corpus and the parameter file, so it is left out unless both
    // names were recorded; the title needs only the first.
    if (r_.files.size() >= 2) {
      out_.put("<p>Corpus <code>");
      put_escaped(out_, r_.files[0]);
      out_.put("</code>, parameters <code>");
      put_escaped(out_, r_.files[1]);
      out_.put("</code>.</p>\n");
    }
    // A failed run still gets the full page: the status and any message are shown here, and the
    // sections that follow present whatever the record holds.
    if (r_.status == 0) {
      out_.put("<p class=\"status\">The run ended normally.</p>\n");
    } else {
      out_.put("<p class=\"status failed\">The run ended with status ");
      out_.number(r_.status);
      if (!r_.fatal_message.empty()) {
        out_.put(": <code>");
        put_escaped(out_, r_.fatal_message);
        out_.put("</code>");
      }
      out_.put(". What it reached is shown below.</p>\n");
    }
    out_.put("</header>\n");
  }

  void legend() {
    out_.put("<section id=\"legend\">\n<h2>Legend</h2>\n<div class=\"legend\">\n");
    // Each sample carries the same class words as a grid cell, so it is drawn by the same style
    // rules. It uses the fixed hue 200, as it stands for no particular pattern. The sample and
    // label are put unescaped and must stay plain literals.
    auto item = [&](std::string_view cls, bool is_id, std::string_view sample,
                    std::string_view label) {
      out_.put("<span class=\"legend-item ");
      out_.put(cls);
      out_.put("\" style=\"--h:200\"><span class=\"sym ");
      out_.put(is_id ? "id" : "contents");
      out_.put("\">");
      out_.put(sample);
      out_.put("</span> ");
      out_.put(label);
      out_.put("</span>\n");
    };
    item("new hit", false, "a", "New symbol, matched");
    item("new miss", false, "a", "New symbol, not matched");
    item("old hit", false, "a", "Old symbol, matched (pattern colour)");
    item("old miss", false, "a", "Old symbol, not matched");
    item("old miss", true, "#N", "identification symbol (bold, underlined)");
    item("old miss inferred", false, "t", "inferred symbol, with its probability");
    out_.put(
        "</div>\n<p class=\"note\">In a grid, each column is a row of the alignment (row 0 the "
        "New pattern) and each line a column of it; a line drawn through a row of symbols joins "
        "the symbols matched there. Hover over a symbol for its type, status and bit "
        "cost.</p>\n");
    out_.put("<h3>Old patterns</h3>\n");
    if (r_.old_patterns.empty()) out_.put("<p>None.</p>\n");
    for (const pattern_record& p : r_.old_patterns) {
      out_.put("<div class=\"legend-pattern\" data-pattern=\"");
      out_.number(p.id);
      out_.put('"');
      out_.put(hue_style(p.id));
      out_.put("><span class=\"swatch\"></span><b>ID");
      out_.number(p.id);
      out_.put("</b> <span class=\"note\">coding cost ");
      two_decimals(out_, p.coding_cost);
      out_.put(" bits");
      // A frequency of 1 is taken as the ordinary case and not mentioned.
      if (p.frequency != 1) {
        out_.put(", frequency ");
        out_.number(p.frequency);
      }
      out_.put("</span> <span class=\"chips\">");
      pattern_text(p);
      out_.put("</span></div>\n");
    }
    out_.put("</section>\n");
  }

  void settings() {
    out_.put("<section id=\"settings\">\n<h2>Settings</h2>\n");
    // Without this return the section would show values that were not read from the parameters; it
    // closes its own section before leaving.
    if (!r_.settings_read) {
      out_.put("<p>The run ended before its settings were read.</p>\n</section>\n");
      return;
    }
    out_.put("<div class=\"settings\">\n");
    for (const setting_item& item : setting_items(r_.settings)) {
      out_.put("<div><span>");
      out_.put(std::string_view(item.name));  // a keyword: nothing to escape
      out_.put("</span><code>");
      // As the report echoes them: switches ON or OFF, reals with two
      // decimals.
      switch (item.kind) {
        case setting_item::on_off:
          out_.put(item.on ? std::string_view("ON") : std::string_view("OFF"));
          break;
        case setting_item::integer:
          out_.number(item.number);
          break;
        case setting_item::real:
          two_decimals(out_, item.value);
          break;
        case setting_item::word:
          // Unlike the other kinds, a word is free text and has to be escaped.
          put_escaped(out_, item.text);
          break;
      }
      out_.put("</code></div>\n");
    }
    out_.put("</div>\n</section>\n");
  }

  void corpus_new() {
    out_.put("<section id=\"new-patterns\">\n<h2>New patterns</h2>\n");
    if (r_.new_patterns.empty()) out_.put("<p>None.</p>\n");
    for (const pattern_record& p : r_.new_patterns) {
      out_.put("<div class=\"legend-new\"><b>ID");
      out_.number(p.id);
      out_.put("</b> <span class=\"chips\">");
      pattern_text(p);
      out_.put("</span></div>\n");
    }
    out_.put("</section>\n");
  }

  // A pattern's symbols in corpus notation; identification symbols bold.
  void pattern_text(const pattern_record& p) {
    // Symbols are separated by single spaces, with none before the first, so a pattern of two
    // symbols reads "(a b)" and an empty one "()".
    out_.put("<code>(");
    for (size_t i = 0; i < p.symbols.size(); ++i) {
      if (i) out_.put(' ');
      const symbol_record& s = p.symbols[i];
      if (s.status == ID) out_.put("<b>");
      put_escaped(out_, s.text);
      if (s.status == ID) out_.put("</b>");
    }
    out_.put(")</code>");
  }

  // The probability of each symbol text flagged as an inference.
  using inference_map = std::unordered_map<std::string_view, double>;

  // The bar of a score against the largest of its list, as a percentage
  // ("%f", as std::to_string writes it).
  void bar_width(double value, double scale) {
    // With a scale of 40, an NSC of 30 gives 75.000000% and an EC of 12 gives 30.000000%. Negative
    // scores are held at 0. The scale must be above zero and the value finite, which grid checks
    // before it calls.
    out_.fixed(std::clamp(value / scale * 100.0, 0.0, 100.0), 6);
    out_.put('%');
  }

  // Draws one alignment turned on its side: a table column for each row of the alignment, a table
  // line for each of its columns. scale is the score that fills a whole bar, shared by the grids
  // of one list so that their bars can be compared. inferred is null where no inferences are to be
  // highlighted.
  void grid(const alignment_record& a, double scale, const inference_map* inferred) {
    const int rows = a.rows();
    out_.put("<figure class=\"alignment\" data-id=\"");
    out_.number(a.id);
    out_.put("\">\n<figcaption><span class=\"ids\">ID");
    out_.number(a.id);
    // Shows the two sources the alignment was formed from, driving first; an ID of 0 stands for no
    // source and is written as NIL.
    for (int source : {a.driving_source, a.target_source}) {
      if (source) {
        out_.put(" : ID");
        out_.number(source);
      } else {
        out_.put(" : NIL");
      }
    }
    out_.put("</span><span class=\"scores\"><span><b>NSC</b> ");
    two_decimals(out_, a.NSC);
    out_.put("</span><span><b>EC</b> ");
    two_decimals(out_, a.EC);
    out_.put("</span><span><b>CR</b> ");
    two_decimals(out_, a.CR);
    out_.put("</span><span><b>CD</b> ");
    two_decimals(out_, a.CD);
    out_.put("</span><span><b>Absolute P</b> ");
    twelve_digits(out_, a.absolute_p);
    out_.put("</span>");
    const std::string_view cat = category_word(a.category);
    out_.put("<span class=\"cat ");
    // An alignment without a category gets the class "none", which has no colour rule of its own,
    // and is labelled NULL_VALUE.
    out_.put(!cat.empty() ? cat : "none");
    out_.put("\">");
    out_.put(!cat.empty() ? cat : "NULL_VALUE");
    out_.put("</span></span>\n");
    // scale is 0 when no score in the list is finite and positive; the bars are then left out,
    // which also avoids a division by zero. One non-finite score leaves out both bars, as a single
    // one would have nothing to be compared with.
    if (scale > 0 && std::isfinite(a.NSC) && std::isfinite(a.EC)) {
      out_.put(
          "<div class=\"bars\" title=\"bits of the matched New symbols (NSC) against bits of "
          "the code (EC)\"><span>NSC</span><span class=\"bar nsc\" style=\"width:");
      bar_width(a.NSC, scale);
      out_.put("\"></span><span>EC</span><span class=\"bar ec\" style=\"width:");
      bar_width(a.EC, scale);
      out_.put("\"></span></div>");
    }
    out_.put("</figcaption>\n<table class=\"grid\" data-rows=\"");
    out_.number(rows);
    out_.put("\" data-lines=\"");
    out_.number(static_cast<long long>(a.lines.size()));
    out_.put("\">\n<thead><tr><th class=\"ruler\">line</th>");
    for (int row = 0; row < rows; ++row) {
      const int id = a.row_patterns[row];
      const pattern_record* p = corpus_pattern(r_, id);
      // The slot is read only after the pattern was found, so an ID that belongs to no corpus
      // pattern is not used as an index. A positive slot marks a New pattern, which gets the word
      // (New) instead of a swatch.
      const bool is_new = p && r_.pattern_slots[id] > 0;
      out_.put("<th");
      out_.put(hue_style(id));
      out_.put('>');
      if (p && !is_new) out_.put("<span class=\"swatch\"></span>");
      out_.number(row);
      if (id) {
        out_.put(" \xC2\xB7 ID");
        out_.number(id);
      }
      if (is_new) out_.put(" (New)");
      out_.put("</th>");
    }
    out_.put("</tr></thead>\n<tbody>\n");
    int number = 0;
    // The vector is reused from grid to grid; each line below overwrites all of its entries, so
    // nothing is left from the line before.
    cells_.resize(rows);
    for (const line_record& line : a.lines) {
      ++number;
      // The first and last rows that hold a symbol on this line, or -1 when none does. They must
      // be known before any cell is written, because a cell's class depends on the filled cells on
      // both sides of it.
      int first = -1, last = -1;
      for (int row = 0; row < rows; ++row) {
        cells_[row] = line_cell(a, line, row);
        if (cells_[row]) {
          if (first < 0) first = row;
          last = row;
        }
      }
      // True only when row 0 takes part in the match. A hit between Old patterns alone leaves it
      // false, so its symbols can still be highlighted as inferred.
      const bool new_matched = line.hit && cells_[0];
      // A joining line needs two different ends. A hit with a single filled cell gets none, so no
      // cell is ever both first and last.
      const bool joined = line.hit && first >= 0 && first != last;
      if (line.hit) {
        out_.put("<tr class=\"hit\">");
      } else {
        out_.put("<tr>");
      }
      out_.put("<th class=\"ruler\">");
      out_.number(number);
      out_.put("</th>");
      for (int row = 0; row < rows; ++row) {
        const cell_record* c = cells_[row];
        out_.put("<td class=\"cell");
        // Empty cells between the ends are included, so that the line runs through them. With
        // symbols in rows 0 and 3 of five, rows 0 to 3 get j, row 0 also gets first, row 3 gets
        // last, and row 4 gets nothing.
        if (joined && row >= first && row <= last) {
          out_.put(" j");
          if (row == first) out_.put(" first");
          if (row == last) out_.put(" last");
        }
        if (!c) {
          // An empty cell closes its own class attribute and tag; a filled one leaves the quote
          // open for cell_end or inferred_cell_end.
          out_.put(" empty\"></td>");
          continue;
        }
        const bool is_new_row = row == 0;
        if (is_new_row) {
          out_.put(" new");
        } else {
          out_.put(" old");
        }
        if (line.hit) {
          out_.put(" hit");
        } else {
          out_.put(" miss");
        }
        // Inferences are known by symbol text, not by position, so each Old symbol with that text
        // is highlighted unless a New symbol is matched on its line.
        if (inferred && !is_new_row && !new_matched) {
          auto it = inferred->find(cell_text(r_, *c));
          if (it != inferred->end()) {
            // Bypasses the cache of cell_end, since the probability and the extra class must not
            // end up in other grids that show the same symbol.
            inferred_cell_end(*c, it->second);
            continue;
          }
        }
        cell_end(r_, *c);
      }
      out_.put("</tr>\n");
    }
    out_.put("</tbody></table>\n</figure>\n");
  }

  // The end of a cell of an inferred symbol: highlighted, its probability
  // in the tooltip and below the symbol.
  void inferred_cell_end(const cell_record& c, double p) {
    text_buffer extra(64);
    extra.put("; inferred, p = ");
    twelve_digits(extra, p);
    // Adds one more word to the class attribute that grid left open, then closes it.
    out_.put(" inferred\"");
    out_.put(hue_style(c.pattern));
    out_.put('>');
    // The probability appears twice: with twelve digits in the tooltip and with six below the
    // symbol. For one third these are 0.333333333333 and 0.333333.
    chip(out_, cell_text(r_, c), corpus_symbol(r_, c.pattern, c.pos), c.pattern, extra.text(), &p);
    out_.put("</td>");
  }

  // The largest finite NSC or EC of the list, so that the longest bar fills the full width. The
  // result is 0 for an empty list or one without a positive score, and grid then draws no bars.
  static double scale_of(const std::vector<const alignment_record*>& list) {
    double m = 0.0;
    for (const alignment_record* a : list) {
      if (std::isfinite(a->NSC)) m = std::max(m, a->NSC);
      if (std::isfinite(a->EC)) m = std::max(m, a->EC);
    }
    return m;
  }

  // The ID must be present in the index. The reference points into the record, so the lists below
  // can keep pointers to it while the page is written.
  const alignment_record& alignment(int id) const {
    return r_.alignments[r_.alignment_index.at(id)];
  }

  void new_pattern(const new_pattern_result& p) {
    out_.put("<section class=\"new-pattern\" data-pattern=\"");
    out_.number(p.id);
    out_.put("\">\n<h2>Best alignments for New pattern ID");
    out_.number(p.id);
    out_.put("</h2>\n");
    if (p.best.empty()) out_.put("<p>No alignment was found.</p>\n");
    // All the alignments are gathered before the first is drawn, because the common scale depends
    // on every one of them.
    std::vector<const alignment_record*> list;
    for (int id : p.best) list.push_back(&alignment(id));
    double scale = scale_of(list);
    for (const alignment_record* a : list) grid(*a, scale, nullptr);
    out_.put("</section>\n");
  }

  void composites() {
    if (r_.composites.empty()) return;
    out_.put("<section id=\"composites\">\n<h2>Composite alignments</h2>\n");
    out_.put(
        "<p class=\"note\">Alignments of stretches of the New pattern that do not overlap, "
        "joined side by side, as each cycle made them.</p>\n");
    std::vector<const alignment_record*> list;
    // Discarded composites count towards the scale too, as they are drawn below with the rest.
    for (const composite_record& c : r_.composites) list.push_back(&alignment(c.alignment));
    double scale = scale_of(list);
    for (const composite_record& c : r_.composites) {
      out_.put("<h3>Pattern ");
      out_.number(c.pattern_number);
      out_.put(", window ");
      out_.number(c.window_number);
      out_.put(", cycle ");
      out_.number(c.cycle_number);
      // A composite that was not accepted keeps its grid; only its heading tells it apart.
      if (!c.accepted) out_.put(" (discarded: New symbols out of order)");
      out_.put("</h3>\n");
      grid(alignment(c.alignment), scale, nullptr);
    }
    out_.put("</section>\n");
  }

  void probabilities() {
    // Leaves out the section altogether when no probabilities were computed, so empty tables are
    // not mistaken for a result.
    if (!r_.probabilities_computed) return;
    const probability_record& pr = r_.probabilities;
    out_.put("<section id=\"probabilities\">\n<h2>Probabilities and inferences</h2>\n");
    out_.put("<p>Total absolute P of the alternatives: ");
    twelve_digits(out_, pr.total_absolute_p);
    out_.put(".</p>\n");
    out_.put(
        "<table class=\"probs\"><thead><tr><th>Alternative</th><th>EC</th><th>Absolute "
        "P</th><th>Relative P</th><th></th></tr></thead><tbody>\n");
    // Each alternative holds its own alignment record, which is used here instead of a lookup by
    // ID in r_.alignments. The table lists the contained alternatives as well.
    for (const alternative_record& alt : pr.alternatives) {
      out_.put("<tr><td>ID");
      out_.number(alt.alignment.id);
      out_.put("</td><td class=\"num\">");
      two_decimals(out_, alt.alignment.EC);
      out_.put("</td><td class=\"num\">");
      twelve_digits(out_, alt.alignment.absolute_p);
      out_.put("</td><td class=\"num\">");
      // A contained alternative shows a dash in place of a relative probability, so that it is not
      // read as a value of zero.
      if (alt.contained) {
        out_.put("&mdash;");
      } else {
        twelve_digits(out_, alt.relative_p);
      }
      out_.put("</td><td>");
      if (alt.contained) out_.put("contained in another alternative");
      if (alt.edited) out_.put("edited: redundant rows removed");
      out_.put("</td></tr>\n");
    }
    out_.put("</tbody></table>\n");
    // The keys are views of the texts in the record, which stays unchanged while the map is in
    // use.
    inference_map inferred;
    for (const symbol_probability& s : pr.symbols)
      if (s.inferred) inferred[s.text] = s.p;  // a text listed twice: the later p
    out_.put("<h3>Alternatives, inferred symbols highlighted</h3>\n");
    std::vector<const alignment_record*> list;
    // Contained alternatives get no grid, and their scores do not affect the scale of the bars.
    for (const alternative_record& alt : pr.alternatives)
      if (!alt.contained) list.push_back(&alt.alignment);
    double scale = scale_of(list);
    // The one place where grid receives the map, so highlighted symbols appear only in this
    // section.
    for (const alignment_record* a : list) grid(*a, scale, &inferred);
    out_.put(
        "<h3>Probabilities of patterns</h3>\n<table class=\"probs\"><thead><tr><th>Pattern</th>"
        "<th>p</th></tr></thead><tbody>\n");
    for (const pattern_probability& p : pr.patterns) {
      out_.put("<tr><td");
      out_.put(hue_style(p.id));
      out_.put("><span class=\"swatch\"></span> ID");
      out_.number(p.id);
      out_.put("</td><td class=\"num\">");
      twelve_digits(out_, p.p);
      out_.put("</td></tr>\n");
    }
    out_.put(
        "</tbody></table>\n<h3>Probabilities of symbols</h3>\n<table class=\"probs\"><thead>"
        "<tr><th>Symbol</th><th>p</th><th></th></tr></thead><tbody>\n");
    // Goes through the list itself, not the map, so a text that is listed twice gets two lines
    // here, each with its own p, though the grids above show one p for it.
    for (const symbol_probability& s : pr.symbols) {
      out_.put(s.inferred ? std::string_view("<tr class=\"inferred-row\">")
                          : std::string_view("<tr>"));
      out_.put("<td><code>");
      put_escaped(out_, s.text);
      out_.put("</code></td><td class=\"num\">");
      twelve_digits(out_, s.p);
      out_.put("</td><td>");
      out_.put(s.inferred ? std::string_view("inferred: no New symbol matched it")
                          : std::string_view("matched"));
      out_.put("</td></tr>\n");
    }
    out_.put("</tbody></table>\n</section>\n");
  }

  const results_record& r_;
  // The page so far. Most methods append to it directly, so the order of the calls is the order of
  // the page.
  text_buffer out_;
  std::vector<text_span> styles_;  // per Old pattern, in corpus order, in style_texts_
  text_buffer style_texts_;
  // Per corpus symbol: where the end of its cells stands in made_ (length 0:
  // not made yet).
  std::vector<text_span> cell_ends_;
  // The finished cell ends, one after another, addressed by the spans of cell_ends_; kept apart
  // from out_ so that they can be copied into it again and again.
  text_buffer made_;
  number_table bit_costs_;  // the text of each bit cost, in figures_
  text_buffer figures_;
  // Null where a row has no symbol on the line.
  std::vector<const cell_record*> cells_;  // the cells of one drawing line
};

}  // namespace

// The record is only read, and must stay in place until the call returns. Each call builds its own
// writer, so no cached text passes from one page to another.
text_buffer html_view_text(const results_record& record) {
  return page_writer(record).page();
}

}  // namespace kv17
