#include "results/html_view.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>
#include <unordered_map>

#include "model/symbol.h"
#include "results/json_record.h"
#include "results/number_table.h"
#include "results/text_buffer.h"

namespace kv17 {

namespace {

constexpr char kStyle[] = R"(
:root{--ink:#1d1d1f;--muted:#5f5f66;--line:#d0d0d5;--hit:#333;--newbg:#dcdcdc;--newbd:#444}
*{box-sizing:border-box;-webkit-print-color-adjust:exact;print-color-adjust:exact}
body{font:14px/1.45 system-ui,-apple-system,"Segoe UI",Helvetica,Arial,sans-serif;color:var(--ink);background:#fff;margin:1.5rem auto;max-width:72rem;padding:0 1rem}
code{overflow-wrap:anywhere}
h1{font-size:1.6rem;margin:.2rem 0}h2{font-size:1.25rem;margin:2rem 0 .6rem;border-bottom:2px solid var(--line)}
h3{font-size:1.05rem;margin:1.2rem 0 .4rem}
a{color:#1a4f9c}
.status{padding:.4rem .7rem;border:1px solid #9ccc9f;border-radius:4px;display:inline-block}
.status.failed{border:2px solid #b3261e}
.where{margin:.3rem 0}
summary{cursor:pointer;font-weight:600;margin:.6rem 0}
details.fold>summary{font-size:1.1rem}
table{border-collapse:collapse}
.scrollbox{overflow-x:auto;max-width:100%}
table.overview th,table.overview td{padding:2px 8px;border-bottom:1px solid var(--line);text-align:left;vertical-align:top}
table.overview td.num{text-align:right;font-variant-numeric:tabular-nums;white-space:nowrap}
.settings{columns:2 24rem;font-size:12px;margin:0}
.settings div{break-inside:avoid;display:flex;justify-content:space-between;gap:1rem;border-bottom:1px dotted var(--line);padding:1px 4px}
.settings code{font-weight:600}
.legend{display:flex;flex-wrap:wrap;gap:.4rem 1.2rem;margin:.4rem 0}
.legend-item{display:flex;align-items:center;gap:.35rem}
.legend-pattern{padding:2px 0}
.sym{display:inline-block;font:13px/1.2 ui-monospace,"DejaVu Sans Mono",Menlo,monospace;padding:1px 5px;border-radius:3px;border:1px solid transparent;position:relative;z-index:1;background:#fff}
.sym.id{font-weight:700;text-decoration:underline dotted}
.sym sub{font:10px sans-serif;margin-left:2px}
.sr{position:absolute;width:1px;height:1px;overflow:hidden;clip:rect(0 0 0 0);white-space:nowrap}
.k0{--bg:#77aadd;--bd:#2b5c8a;--fg:#000}.k1{--bg:#ee8866;--bd:#a3431f;--fg:#000}
.k2{--bg:#eedd88;--bd:#7a6a12;--fg:#000}.k3{--bg:#ffaabb;--bd:#b03a57;--fg:#000}
.k4{--bg:#99ddff;--bd:#1e6f99;--fg:#000}.k5{--bg:#44bb99;--bd:#1d6b55;--fg:#000}
.k6{--bg:#bbcc33;--bd:#5c6618;--fg:#000}.k7{--bg:#aaaa00;--bd:#555500;--fg:#000}
.k8{--bg:#cc6677;--bd:#7a2e3b;--fg:#000}.k9{--bg:#332288;--bd:#1a1145;--fg:#fff}
.k10{--bg:#ddcc77;--bd:#7d6f26;--fg:#000}.k11{--bg:#117733;--bd:#0a4a20;--fg:#fff}
.k12{--bg:#88ccee;--bd:#2f6f94;--fg:#000}.k13{--bg:#882255;--bd:#4d1230;--fg:#fff}
.k14{--bg:#d55e00;--bd:#7a3600;--fg:#000}.k15{--bg:#aa4499;--bd:#5e2454;--fg:#fff}
.old.hit .sym{background:var(--bg);border-color:var(--bd);color:var(--fg)}
.old.miss .sym{border:1px dashed var(--bd)}
.old.code .sym{border-width:2px}
.new.hit .sym{background:var(--newbg);border-color:var(--newbd)}
.new.miss .sym{border:1px dotted var(--muted);color:var(--muted);font-style:italic}
.inferred .sym{outline:3px solid #b35000;outline-offset:1px}
.np{font:10px sans-serif;color:var(--muted);margin-right:3px;position:relative;z-index:1;background:#fff}
figure.alignment{margin:1rem 0 1.6rem;break-inside:avoid}
figcaption{margin-bottom:.35rem}
figcaption .ids{font-weight:700;font-family:ui-monospace,monospace}
.scores{display:inline-flex;flex-wrap:wrap;gap:.2rem .9rem;margin-left:.6rem}
.scores b{font-weight:600}
.cat{padding:0 .4rem;border:1px solid #999;border-radius:3px;font-weight:700;font-size:12px}
.bars{display:grid;grid-template-columns:3rem 1fr;gap:1px 6px;max-width:26rem;font-size:11px;color:var(--muted);margin:.2rem 0 .4rem}
.bar{height:0;border-top:.6rem solid;align-self:center}
.bar.nsc{border-color:#2f5fb3}.bar.ec{border-color:#c2410c}
.gridbox{overflow:auto;width:fit-content;max-width:100%;max-height:85vh;border:1px solid var(--line)}
table.grid th{font-weight:600;font-size:12px;padding:2px 8px;text-align:left;white-space:nowrap;background:#fff}
table.grid thead th{position:sticky;top:0;z-index:3;border-bottom:1px solid var(--line)}
table.grid thead th.head{background:var(--bg,#fff);color:var(--fg,#000)}
table.grid thead th.newhead{background:var(--newbg)}
table.grid th.ruler{position:sticky;left:0;z-index:2;color:var(--muted);text-align:right;font-weight:400;border-right:1px solid var(--line);padding-right:6px}
table.grid thead th.ruler{z-index:4}
table.grid tr:nth-child(5n) th.ruler{color:var(--ink);font-weight:600}
table.grid td.cell{padding:1px 6px;text-align:center;white-space:nowrap;position:relative}
table.rows th{font-weight:600;font-size:12px;padding:2px 8px;text-align:left;white-space:nowrap;background:#fff;position:sticky;left:0;z-index:2}
table.rows th.head{background:var(--bg,#fff);color:var(--fg,#000)}
table.rows th.newhead{background:var(--newbg)}
table.rows td{padding:1px 3px;text-align:center;white-space:nowrap;border-bottom:1px solid var(--line)}
table.grid td.j::before{content:"";position:absolute;left:0;right:0;top:50%;border-top:2px solid var(--hit)}
table.grid td.j.first::before{left:50%}
table.grid td.j.last::before{right:50%}
ul.tree{list-style:none;margin:.2rem 0;padding-left:0;font:12px ui-monospace,monospace}
ul.tree ul{list-style:none;margin:0;padding-left:1.4rem;border-left:1px solid var(--line)}
.search{display:flex;flex-wrap:wrap;gap:.5rem 1.5rem;margin:.4rem 0}
.search figure{margin:0}
.search figcaption{font-size:11px;color:var(--muted)}
.probs td,.probs th{padding:2px 10px;border-bottom:1px solid var(--line);text-align:left}
.probs td.num{text-align:right;font-variant-numeric:tabular-nums}
tr.inferred-row td{font-weight:700}
.note{color:var(--muted);font-size:12px}
@media print{body{max-width:none;margin:0}h2,h3,figcaption{break-after:avoid}
.gridbox{overflow:visible;max-height:none;border:0}
table.grid thead th,table.grid th.ruler{position:static}
thead{display:table-header-group}tr{break-inside:avoid}}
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

// What a cell is to the scores: a matched New symbol counts toward NSC; an
// unmatched column counts toward EC when its first symbol below row 0
// identifies its pattern.
enum cell_role { new_hit, new_miss, old_hit, old_code, old_miss, cell_roles };

constexpr std::string_view kRoleClass[cell_roles] = {" new hit", " new miss", " old hit",
                                                     " old miss code", " old miss"};
constexpr std::string_view kRoleText[cell_roles] = {
    "matched New symbol, counts toward NSC",
    "unmatched New symbol, counts toward neither NSC nor EC",
    "matched Old symbol, counts toward neither NSC nor EC",
    "unmatched identification symbol, its column counts toward EC",
    "unmatched Old symbol, counts toward neither NSC nor EC"};

// Colours of the Old rows of one grid, one per row in row order; rows past
// the named ones get a hue of their own by the golden angle.
constexpr int kNamedColours = 16;

// More New patterns than this: the best alignments after the first of each
// are folded.
constexpr size_t kFewNewPatterns = 8;

// The role of a drawn grid, which decides its anchor and derivation.
enum grid_role { best_grid, composite_grid, source_grid, alternative_grid };
constexpr std::string_view kRoleName[] = {"best", "composite", "source", "alternative"};

class page_writer {
 public:
  explicit page_writer(const results_record& r)
      : r_(r),
        out_(size_estimate(r)),
        anchored_(r.alignments.size()),
        pending_mark_(r.alignments.size()),
        node_texts_(r.alignments.size()),
        used_old_(r.old_patterns.size()),
        anchor_written_(r.alignments.size()) {
    cell_ends_.resize(static_cast<size_t>(r.corpus_symbols) * cell_roles);
    many_ = r.new_patterns.size() > kFewNewPatterns;
    plan();
  }

  // Room enough for most pages at once: a page that outgrows its buffer is
  // copied whole.
  static size_t size_estimate(const results_record& r) {
    size_t cells = 0;
    for (const alignment_record& a : r.alignments)
      cells += std::max(a.lines.size() * (a.rows() + 1), a.cells.size());
    for (const alternative_record& alt : r.probabilities.alternatives)
      cells += alt.alignment.lines.size() * (alt.alignment.rows() + 1);
    return (1 << 15) + (r.old_patterns.size() + r.new_patterns.size()) * 256 + cells * 160;
  }

  text_buffer page() {
    out_.put("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n");
    out_.put(
        "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
        "style-src 'unsafe-inline'\">\n");
    out_.put("<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n");
    out_.put("<title>KV17 results");
    if (!r_.files.empty()) {
      out_.put(" \xE2\x80\x94 ");
      put_escaped(out_, r_.files[0]);
    }
    out_.put("</title>\n<style>");
    out_.put(kStyle);
    out_.put("</style>\n</head>\n<body>\n");
    header();
    overview();
    key();
    legend();
    settings();
    for (const new_pattern_result& p : r_.results) new_pattern(p);
    composites();
    probabilities();
    sources();
    out_.put("</body>\n</html>\n");
    return std::move(out_);
  }

 private:
  // The index of an alignment in the record, or -1.
  long index_of(int id) const {
    auto it = r_.alignment_index.find(id);
    return it == r_.alignment_index.end() ? -1 : static_cast<long>(it->second);
  }

  // The ID must be present in the index. The reference points into the record, so the lists below
  // can keep pointers to it while the page is written.
  const alignment_record& alignment(int id) const {
    return r_.alignments[r_.alignment_index.at(id)];
  }

  // Before writing: which alignments get a grid of their own (the best ones
  // and the composites), which ones the derivations pass through besides
  // (drawn at the end), and which Old patterns the drawn grids use.
  void plan() {
    for (const new_pattern_result& p : r_.results)
      for (int id : p.best) mark_anchored(id);
    for (const composite_record& c : r_.composites) mark_anchored(c.alignment);
    for (const new_pattern_result& p : r_.results)
      for (int id : p.best) walk_sources(alignment(id));
    for (size_t i = 0; i < r_.alignments.size(); ++i)
      if (anchored_[i] || pending_mark_[i]) mark_used(r_.alignments[i]);
    if (r_.probabilities_computed)
      for (const alternative_record& alt : r_.probabilities.alternatives)
        if (!alt.contained) mark_used(alt.alignment);
  }

  void mark_anchored(int id) {
    const long i = index_of(id);
    if (i >= 0) anchored_[i] = 1;
  }

  void walk_sources(const alignment_record& a) {
    for (int source : {a.driving_source, a.target_source}) {
      const long i = index_of(source);
      if (i < 0 || pending_mark_[i]) continue;
      pending_mark_[i] = 1;
      if (!anchored_[i]) pending_.push_back(source);
      walk_sources(r_.alignments[i]);
    }
  }

  void mark_used(const alignment_record& a) {
    for (int id : a.row_patterns) {
      if (id <= 0 || id >= static_cast<int>(r_.pattern_slots.size())) continue;
      const int slot = r_.pattern_slots[id];
      if (slot < 0) used_old_[-slot - 1] = 1;
    }
  }

  bool is_old(int id) const {
    return id > 0 && id < static_cast<int>(r_.pattern_slots.size()) && r_.pattern_slots[id] < 0;
  }
  bool is_new(int id) const {
    return id > 0 && id < static_cast<int>(r_.pattern_slots.size()) && r_.pattern_slots[id] > 0;
  }

  // A bit cost for a tooltip, converted once per value.
  void bit_cost_text(text_buffer& out, double value) { out.put(bit_cost_view(value)); }

  // Its text, in figures_ (until figures_ grows again).
  std::string_view bit_cost_view(double value) {
    text_span& made = bit_costs_.slot(value);
    if (!made.length) {
      made.start = figures_.size();
      bits_text(figures_, value);
      made.length = figures_.size() - made.start;
    }
    return figures_.view(made);
  }

  // What a cell's title and its screen-reader text say: its role, the
  // symbol's type, status and bit cost, its pattern, and any extra.
  void describe(text_buffer& out, cell_role role, const symbol_record* s, int pattern,
                std::string_view extra) {
    out.put(kRoleText[role]);
    if (s) {
      const std::string_view type = symbol_type_name(s->type);
      const std::string_view status = symbol_status_name(s->status);
      out.put("; ");
      out.put(!type.empty() ? type : "type unset");
      out.put(", ");
      out.put(!status.empty() ? status : "status unset");
      out.put(", ");
      bit_cost_text(out, s->bit_cost);
      out.put(" bits");
    }
    if (pattern > 0) {
      out.put("; pattern ID");
      out.number(pattern);
    }
    out.put(extra);
  }

  // A symbol of a grid with its title; a screen reader gets the words the
  // title begins with (matched or not, what it counts toward, any inference).
  // Below the symbol a figure when sub is given.
  void chip(text_buffer& out, std::string_view text, cell_role role, const symbol_record* s,
            int pattern, std::string_view extra = {}, const double* sub = nullptr) {
    const bool is_id = s && s->status == ID;
    out.put(is_id ? std::string_view("<span class=\"sym id\" title=\"")
                  : std::string_view("<span class=\"sym\" title=\""));
    describe(out, role, s, pattern, extra);  // names and figures only: nothing to escape
    out.put("\">");
    put_escaped(out, text);
    if (sub) {
      out.put("<sub>");
      short_number(out, *sub);  // digits only: nothing to escape
      out.put("</sub>");
    }
    out.put("</span><span class=\"sr\"> ");
    out.put(kRoleText[role]);
    out.put(extra);
    out.put("</span>");
  }

  // What chip(out, text, role, s, pattern) writes followed by "</td>", for
  // a corpus symbol s: the room for all of it made at once and its parts
  // copied without a test for room each.
  void corpus_chip(text_buffer& out, std::string_view text, cell_role role, const symbol_record& s,
                   int pattern) {
    const std::string_view role_text = kRoleText[role];
    const std::string_view type_name = symbol_type_name(s.type);
    const std::string_view status_name = symbol_status_name(s.status);
    const std::string_view type = !type_name.empty() ? type_name : "type unset";
    const std::string_view status = !status_name.empty() ? status_name : "status unset";
    const std::string_view bits = bit_cost_view(s.bit_cost);  // figures_ stays as it is now
    // The literals take 91 characters, the pattern's id at most 11; an
    // escaped character 6.
    char* p = out.free_end(128 + 2 * role_text.size() + type.size() + status.size() + bits.size() +
                           6 * text.size());
    p = s.status == ID ? copy_literal(p, "<span class=\"sym id\" title=\"")
                       : copy_literal(p, "<span class=\"sym\" title=\"");
    p = copy_view(p, role_text);
    p = copy_literal(p, "; ");
    p = copy_view(p, type);
    p = copy_literal(p, ", ");
    p = copy_view(p, status);
    p = copy_literal(p, ", ");
    p = copy_view(p, bits);
    p = copy_literal(p, " bits");
    if (pattern > 0) {
      p = copy_literal(p, "; pattern ID");
      p = std::to_chars(p, p + 11, pattern).ptr;
    }
    p = copy_literal(p, "\">");
    p = escaped_at(p, text);
    p = copy_literal(p, "</span><span class=\"sr\"> ");
    p = copy_view(p, role_text);
    out.end_at(copy_literal(p, "</span></td>"));
  }

  // Copies at p a literal (its length known when the program is built) or
  // a text; gives the end of the copy.
  template <std::size_t N>
  static char* copy_literal(char* p, const char (&literal)[N]) {
    std::memcpy(p, literal, N - 1);
    return p + N - 1;
  }
  static char* copy_view(char* p, std::string_view text) {
    std::memcpy(p, text.data(), text.size());
    return p + text.size();
  }

  // What put_escaped() writes, at p (room for 6 characters per character of
  // text); gives its end.
  static char* escaped_at(char* p, std::string_view text) {
    for (const char c : text) {
      switch (c) {
        case '&':
          p = copy_literal(p, "&amp;");
          break;
        case '<':
          p = copy_literal(p, "&lt;");
          break;
        case '>':
          p = copy_literal(p, "&gt;");
          break;
        case '"':
          p = copy_literal(p, "&quot;");
          break;
        case '\'':
          p = copy_literal(p, "&#39;");
          break;
        default:
          *p++ = c;
      }
    }
    return p;
  }

  // The rest of a cell: its symbol and "</td>". That of a corpus symbol is
  // made once per role, as the same symbols stand in many grids.
  void cell_end(const cell_record& c, cell_role role) {
    if (c.symbol < 0) {
      chip(out_, cell_text(r_, c), role, corpus_symbol(r_, c.pattern, c.pos), c.pattern);
      out_.put("</td>");
      return;
    }
    text_span& made = cell_ends_[static_cast<size_t>(c.symbol) * cell_roles + role];
    if (!made.length) {
      made.start = made_.size();
      if (const symbol_record* s = corpus_symbol(r_, c.pattern, c.pos)) {
        corpus_chip(made_, cell_text(r_, c), role, *s, c.pattern);
      } else {
        chip(made_, cell_text(r_, c), role, nullptr, c.pattern);
        made_.put("</td>");
      }
      made.length = made_.size() - made.start;
    }
    out_.put(made_.view(made));
  }

  // Closes the class of a row's head or cell with the row's colour.
  void colour(text_buffer& out, int row) {
    static constexpr std::string_view named[kNamedColours + 1] = {
        "\"",    " k0\"", " k1\"",  " k2\"",  " k3\"",  " k4\"",  " k5\"",  " k6\"", " k7\"",
        " k8\"", " k9\"", " k10\"", " k11\"", " k12\"", " k13\"", " k14\"", " k15\""};
    if (row <= kNamedColours) {
      out.put(named[std::max(row, 0)]);
      return;
    }
    const int hue = static_cast<int>(std::fmod((row - 1) * 137.508, 360.0));
    out.put(" kx\" style=\"--bg:hsl(");
    out.number(hue);
    out.put(" 65% 75%);--bd:hsl(");
    out.number(hue);
    out.put(" 60% 28%);--fg:#000\"");
  }

  // The start tags of the cells of a line that a join line crosses: not
  // crossed, crossed, its first, its last (a cell both first and last is
  // not joined).
  static constexpr std::string_view kCellStarts[] = {"<td class=\"cell", "<td class=\"cell j",
                                                     "<td class=\"cell j first",
                                                     "<td class=\"cell j last"};
  static constexpr int kJoins = 4;

  // The start tag of a cell of that role in that row and join: its classes,
  // its colour, ">" (made once per page).
  std::string_view cell_start(int row, cell_role role, int join) {
    const size_t k = (static_cast<size_t>(row) * cell_roles + role) * kJoins + join;
    if (k >= cell_starts_.size()) cell_starts_.resize(k + 1);
    text_span& made = cell_starts_[k];
    if (!made.length) {
      made.start = class_texts_.size();
      class_texts_.put(kCellStarts[join]);
      class_texts_.put(kRoleClass[role]);
      colour(class_texts_, row);
      class_texts_.put('>');
      made.length = class_texts_.size() - made.start;
    }
    return class_texts_.view(made);
  }

  // A filled cell of a drawing, the New pattern's id before the first symbol
  // of each of its runs in row 0 (new_run: the pattern of the run so far).
  void symbol_cell(int row, cell_role cr, int join, const cell_record& c, int& new_run) {
    out_.put(cell_start(row, cr, join));
    if (row == 0 && c.pattern != new_run) {
      new_run = c.pattern;
      out_.put("<span class=\"np\">ID");
      out_.number(c.pattern);
      out_.put("</span>");
    }
    cell_end(c, cr);
  }

  // The start of a line of a grid up to its number's cell (made once per
  // number and kind).
  std::string_view line_start(int number, bool hit) {
    const size_t k = static_cast<size_t>(number) * 2 + hit;
    if (k >= line_starts_.size()) line_starts_.resize(k + 1);
    text_span& made = line_starts_[k];
    if (!made.length) {
      made.start = class_texts_.size();
      class_texts_.put(hit ? std::string_view("<tr class=\"hit\"><th class=\"ruler\">")
                           : std::string_view("<tr><th class=\"ruler\">"));
      class_texts_.number(number);
      class_texts_.put("</th>");
      made.length = class_texts_.size() - made.start;
    }
    return class_texts_.view(made);
  }

  void id_link(int id) { id_link(out_, id); }

  void id_link(text_buffer& out, int id) {
    if (is_old(id)) {
      out.put("<a href=\"#old-");
    } else if (is_new(id)) {
      out.put("<a href=\"#np-");
    } else if (index_of(id) >= 0) {
      out.put("<a href=\"#a");
    } else {
      out.put("ID");
      out.number(id);
      return;
    }
    out.number(id);
    out.put("\">ID");
    out.number(id);
    out.put("</a>");
  }

  void header() {
    out_.put("<header>\n<h1>KV17 results</h1>\n");
    if (r_.files.size() >= 2) {
      out_.put("<p>Corpus <code>");
      put_escaped(out_, r_.files[0]);
      out_.put("</code>, parameters <code>");
      put_escaped(out_, r_.files[1]);
      out_.put("</code>.</p>\n");
    }
    if (r_.status == 0) {
      out_.put("<p class=\"status\">The run ended normally.</p>\n");
    } else {
      out_.put("<p class=\"status failed\">The run ended with status ");
      out_.number(r_.status);
      if (r_.signal) {
        out_.put(", interrupted by signal ");
        out_.number(r_.signal);
      }
      if (!r_.fatal_message.empty()) {
        out_.put(": <code>");
        put_escaped(out_, r_.fatal_message);
        out_.put("</code>");
      }
      out_.put(".</p>\n<p class=\"where\">");
      if (r_.stop_pattern) {
        out_.put("It stopped in New pattern ");
        id_link(r_.stop_pattern);
        if (r_.stop_window) {
          out_.put(", window ");
          out_.number(r_.stop_window);
        }
        if (r_.stop_cycle) {
          out_.put(", cycle ");
          out_.number(r_.stop_cycle);
        }
        out_.put(". ");
      } else if (r_.processing_ended) {
        out_.put("It stopped after the New patterns were processed. ");
      } else {
        out_.put("It stopped before processing the first New pattern. ");
      }
      if (!r_.settings_read) {
        out_.put("It had not read its settings. ");
      } else if (!r_.corpus_read) {
        out_.put("It had read its settings (below), not the corpus. ");
      } else {
        out_.put("It had read its settings (below) and the corpus: ");
        out_.number(static_cast<long long>(r_.new_patterns.size()));
        out_.put(" New and ");
        out_.number(static_cast<long long>(r_.old_patterns.size()));
        out_.put(" Old patterns. ");
      }
      out_.put("What it reached is shown below.</p>\n");
    }
    out_.put("</header>\n");
  }

  // How many symbols of New pattern `id` the hit lines of a match.
  static int matched_new(const alignment_record& a, int id) {
    int n = 0;
    for (const line_record& line : a.lines) {
      if (!line.hit) continue;
      const cell_record* c = line_cell(a, line, 0);
      if (c && c->pattern == id) ++n;
    }
    return n;
  }

  // The alignments the window lists hold that `best` leaves out because
  // they do not match every New symbol.
  int left_out(const new_pattern_result& p) const {
    if (!r_.settings.MATCH_ALL_NEW_SYMBOLS) return 0;
    if (p.left_out_not_all_new) return p.left_out_not_all_new;
    std::vector<int> ids;
    for (const window_record& w : p.windows)
      for (int id : w.best)
        if (std::find(p.best.begin(), p.best.end(), id) == p.best.end()) ids.push_back(id);
    std::sort(ids.begin(), ids.end());
    return static_cast<int>(std::unique(ids.begin(), ids.end()) - ids.begin());
  }

  // Why a New pattern has no best alignment.
  void no_alignment(const new_pattern_result& p) {
    const int n = left_out(p);
    if (n == 0) {
      out_.put("No alignment was found.");
      return;
    }
    out_.put("No alignment matches every New symbol: ");
    out_.number(n);
    out_.put(n == 1 ? std::string_view(" alignment of the window lists was")
                    : std::string_view(" alignments of the window lists were"));
    out_.put(" left out, as MATCH_ALL_NEW_SYMBOLS is ON.");
  }

  void overview() {
    out_.put("<nav id=\"overview\">\n<h2>Overview</h2>\n");
    if (!r_.corpus_read && r_.new_patterns.empty()) {
      out_.put("<p>The run ended before the corpus was read.</p>\n</nav>\n");
      return;
    }
    if (r_.new_patterns.empty()) {
      out_.put("<p>The corpus holds no New pattern.</p>\n</nav>\n");
      return;
    }
    out_.put(
        "<div class=\"scrollbox\"><table class=\"overview\"><thead><tr><th>New pattern</th>"
        "<th>Best CD</th><th>Category</th><th>New symbols matched</th><th>Old patterns "
        "used</th><th>Best alignments</th></tr></thead><tbody>\n");
    std::unordered_map<int, const new_pattern_result*> results;
    for (const new_pattern_result& p : r_.results) results.emplace(p.id, &p);
    for (const pattern_record& np : r_.new_patterns) {
      out_.put("<tr><td>");
      auto it = results.find(np.id);
      if (it == results.end()) {
        out_.put("ID");
        out_.number(np.id);
        out_.put("</td><td colspan=\"5\" class=\"note\">not processed</td></tr>\n");
        continue;
      }
      const new_pattern_result& p = *it->second;
      id_link(np.id);
      if (p.best.empty()) {
        out_.put("</td><td colspan=\"5\">");
        no_alignment(p);
        out_.put("</td></tr>\n");
        continue;
      }
      const alignment_record& a = alignment(p.best.front());
      out_.put("</td><td class=\"num\">");
      two_decimals(out_, a.CD);
      out_.put("</td><td>");
      const std::string_view cat = category_word(a.category);
      out_.put(!cat.empty() ? cat : "NULL_VALUE");
      out_.put("</td><td class=\"num\">");
      const int matched = matched_new(a, np.id);
      const int total = static_cast<int>(np.symbols.size());
      out_.number(matched);
      out_.put(" of ");
      out_.number(total);
      if (total > 0) {
        out_.put(" (");
        out_.number((matched * 200 + total) / (2 * total));  // rounded
        out_.put("%)");
      }
      out_.put("</td><td>");
      bool first = true;
      for (int row = 1; row < a.rows(); ++row) {
        const int id = a.row_patterns[row];
        if (!is_old(id)) continue;
        if (std::find(a.row_patterns.begin() + 1, a.row_patterns.begin() + row, id) !=
            a.row_patterns.begin() + row)
          continue;
        if (!first) out_.put(' ');
        first = false;
        id_link(id);
      }
      out_.put("</td><td>");
      for (size_t i = 0; i < p.best.size(); ++i) {
        if (i) out_.put(' ');
        id_link(p.best[i]);
      }
      out_.put("</td></tr>\n");
    }
    out_.put("</tbody></table></div>\n</nav>\n");
  }

  void key() {
    out_.put(
        "<section id=\"key\">\n<h2>Reading a grid</h2>\n<p class=\"note\">Each column is a row "
        "of the alignment, headed by its number and pattern (row 0 the New symbols, the New "
        "pattern named beside the first symbol of each of its runs); each line is a column of "
        "it. A line drawn through a row of symbols joins the symbols matched there. The Old "
        "rows of a grid have colours of their own. Hover over a symbol for what it counts "
        "toward, its type, status and bit cost. The alignments that only the derivations pass "
        "through are drawn compactly, at the end: a line per row of the alignment, the symbols "
        "of one column one above the other.</p>\n<div class=\"legend\">\n");
    auto item = [&](std::string_view cls, bool is_id, std::string_view sample,
                    std::string_view label) {
      out_.put("<span class=\"legend-item ");
      out_.put(cls);
      out_.put("\"><span class=\"sym");
      out_.put(is_id ? " id" : "");
      out_.put("\">");
      out_.put(sample);
      out_.put("</span> ");
      out_.put(label);
      out_.put("</span>\n");
    };
    item("new hit", false, "a", "New symbol, matched (counts toward NSC)");
    item("new miss", false, "a", "New symbol, not matched");
    item("old hit k0", false, "a", "Old symbol, matched (its row's colour)");
    item("old miss k0", false, "a", "Old symbol, not matched");
    item("old miss code k0", true, "#N",
         "identification symbol (bold, underlined); unmatched first in its column, it counts "
         "toward EC (thick border)");
    item("old miss inferred k0", false, "t", "inferred symbol, with its probability");
    out_.put("</div>\n</section>\n");
  }

  void legend_entry(const pattern_record& p) {
    out_.put("<div class=\"legend-pattern\" id=\"old-");
    out_.number(p.id);
    out_.put("\" data-pattern=\"");
    out_.number(p.id);
    out_.put("\"><b>ID");
    out_.number(p.id);
    out_.put("</b> <span class=\"note\">coding cost ");
    two_decimals(out_, p.coding_cost);
    out_.put(" bits");
    if (p.frequency != 1) {
      out_.put(", frequency ");
      out_.number(p.frequency);
    }
    out_.put("</span> ");
    pattern_text(p);
    out_.put("</div>\n");
  }

  void legend() {
    const size_t used = static_cast<size_t>(std::count(used_old_.begin(), used_old_.end(), 1));
    out_.put("<details class=\"fold\" id=\"legend\"><summary>Legend: Old patterns (");
    out_.number(static_cast<long long>(used));
    out_.put(" used by the alignments drawn here, of ");
    out_.number(static_cast<long long>(r_.old_patterns.size()));
    out_.put(")</summary>\n");
    if (r_.old_patterns.empty()) out_.put("<p>None.</p>\n");
    for (size_t i = 0; i < r_.old_patterns.size(); ++i)
      if (used_old_[i]) legend_entry(r_.old_patterns[i]);
    if (used < r_.old_patterns.size()) {
      const size_t others = r_.old_patterns.size() - used;
      out_.put("<details><summary>The other ");
      if (others == 1) {
        out_.put("Old pattern</summary>\n");
      } else {
        out_.number(static_cast<long long>(others));
        out_.put(" Old patterns</summary>\n");
      }
      for (size_t i = 0; i < r_.old_patterns.size(); ++i)
        if (!used_old_[i]) legend_entry(r_.old_patterns[i]);
      out_.put("</details>\n");
    }
    out_.put("</details>\n");
  }

  void settings() {
    // Open after a failure: what was read matters then.
    out_.put(r_.status == 0 ? std::string_view("<details class=\"fold\" id=\"settings\">")
                            : std::string_view("<details class=\"fold\" id=\"settings\" open>"));
    out_.put("<summary>Settings</summary>\n");
    if (!r_.settings_read) {
      out_.put("<p>The run ended before its settings were read.</p>\n</details>\n");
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
          put_escaped(out_, item.text);
          break;
      }
      out_.put("</code></div>\n");
    }
    out_.put("</div>\n</details>\n");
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
  // with one decimal.
  void bar_width(double value, double scale) {
    out_.fixed(std::clamp(value / scale * 100.0, 0.0, 100.0), 1);
    out_.put('%');
  }

  // An empty cell, by its join. Each is a literal of its own, copied with a
  // length known when the program is built: as views into one table, copied
  // by a call, they cost 10,000 instructions more on the grammar example
  // (2027-01-04).
  void empty_cell(int join) {
    switch (join) {
      case 0:
        out_.put("<td class=\"cell empty\"></td>");
        break;
      case 1:
        out_.put("<td class=\"cell j empty\"></td>");
        break;
      case 2:
        out_.put("<td class=\"cell j first empty\"></td>");
        break;
      default:
        out_.put("<td class=\"cell j last empty\"></td>");
        break;
    }
  }

  // The start of an alignment's figure: its anchor (the first drawing of
  // it), its ids, scores, bars and, for a best alignment, its derivation.
  void caption(const alignment_record& a, double scale, grid_role role) {
    out_.put("<figure class=\"alignment\"");
    if (role != alternative_grid) {
      const long i = index_of(a.id);
      if (i >= 0 && !anchor_written_[i]) {
        anchor_written_[i] = 1;
        out_.put(" id=\"a");
        out_.number(a.id);
        out_.put('"');
      }
    }
    out_.put(" data-id=\"");
    out_.number(a.id);
    out_.put("\" data-role=\"");
    out_.put(kRoleName[role]);
    out_.put("\">\n<figcaption><span class=\"ids\">ID");
    out_.number(a.id);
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
    out_.put("<span class=\"cat\">");
    out_.put(!cat.empty() ? cat : "NULL_VALUE");
    out_.put("</span></span>\n");
    if (scale > 0 && std::isfinite(a.NSC) && std::isfinite(a.EC)) {
      out_.put(
          "<div class=\"bars\" title=\"bits of the matched New symbols (NSC) against bits of "
          "the code (EC)\"><span>NSC</span><span class=\"bar nsc\" style=\"width:");
      bar_width(a.NSC, scale);
      out_.put("\"></span><span>EC</span><span class=\"bar ec\" style=\"width:");
      bar_width(a.EC, scale);
      out_.put("\"></span></div>");
    }
    if (role == best_grid) derivation(a);
    out_.put("</figcaption>\n");
  }

  // An alignment drawn as the report draws it, one line per line of its
  // vertical drawing, one column per row of the alignment.
  void grid(const alignment_record& a, double scale, const inference_map* inferred,
            grid_role role) {
    const int rows = a.rows();
    caption(a, scale, role);
    out_.put("<div class=\"gridbox\"><table class=\"grid\" data-rows=\"");
    out_.number(rows);
    out_.put("\" data-lines=\"");
    out_.number(static_cast<long long>(a.lines.size()));
    out_.put("\">\n<thead><tr><th class=\"ruler\" scope=\"col\">line</th>");
    for (int row = 0; row < rows; ++row) {
      if (row == 0) {
        out_.put("<th class=\"newhead\" scope=\"col\">0 \xC2\xB7 New</th>");
        continue;
      }
      const int id = a.row_patterns[row];
      out_.put("<th scope=\"col\" class=\"head");
      colour(out_, row);
      out_.put('>');
      out_.number(row);
      if (id) {
        out_.put(" \xC2\xB7 ID");
        out_.number(id);
      }
      out_.put("</th>");
    }
    out_.put("</tr></thead>\n<tbody>\n");
    int number = 0;
    int new_run = 0;  // the New pattern of the last row-0 symbol
    cells_.resize(rows);
    for (const line_record& line : a.lines) {
      ++number;
      int first = -1, last = -1;
      for (int row = 0; row < rows; ++row) {
        cells_[row] = line_cell(a, line, row);
        if (cells_[row]) {
          if (first < 0) first = row;
          last = row;
        }
      }
      const bool new_matched = line.hit && cells_[0];
      const bool joined = line.hit && first >= 0 && first != last;
      // The cell of an unmatched column that EC counts.
      int code_row = -1;
      if (!line.hit && line.column >= 0) {
        for (int row = 1; row < rows; ++row) {
          if (cells_[row]) {
            const symbol_record* s = corpus_symbol(r_, cells_[row]->pattern, cells_[row]->pos);
            if (s && s->status == ID) code_row = row;
            break;
          }
        }
      }
      out_.put(line_start(number, line.hit));
      for (int row = 0; row < rows; ++row) {
        const cell_record* c = cells_[row];
        const int join = joined && row >= first && row <= last ? (row == first  ? 2
                                                                  : row == last ? 3
                                                                                : 1)
                                                               : 0;
        if (!c) {
          empty_cell(join);
          continue;
        }
        const cell_role cr = row == 0          ? (line.hit ? new_hit : new_miss)
                             : line.hit        ? old_hit
                             : row == code_row ? old_code
                                               : old_miss;
        if (inferred && row > 0 && !new_matched) {
          auto it = inferred->find(cell_text(r_, *c));
          if (it != inferred->end()) {
            out_.put(kCellStarts[join]);
            out_.put(kRoleClass[cr]);
            out_.put(" inferred");
            colour(out_, row);
            out_.put('>');
            text_buffer extra(64);
            extra.put("; inferred, p = ");
            twelve_digits(extra, it->second);
            chip(out_, cell_text(r_, *c), cr, corpus_symbol(r_, c->pattern, c->pos), c->pattern,
                 extra.text(), &it->second);
            out_.put("</td>");
            continue;
          }
        }
        symbol_cell(row, cr, join, *c, new_run);
      }
      out_.put("</tr>\n");
    }
    out_.put("</tbody></table></div>\n</figure>\n");
  }

  // The derivation of a best alignment, folded: each node its driving and
  // target sources, with CD, linked to their grids.
  void derivation(const alignment_record& a) {
    if (!a.driving_source && !a.target_source) return;
    out_.put("<details class=\"derivation\"><summary>Derivation</summary><ul class=\"tree\">");
    tree_seen_.clear();
    tree_node(a.id, {});
    out_.put("</ul></details>");
  }

  void tree_node(int id, std::string_view label) {
    out_.put("<li>");
    out_.put(label);
    const long i = index_of(id);
    if (i < 0) {
      if (id == 0) {
        out_.put("NIL");
      } else {
        id_link(id);
        if (is_old(id))
          out_.put(" (Old pattern)");
        else if (is_new(id))
          out_.put(" (New pattern)");
        else
          out_.put(" (not in the record)");
      }
      out_.put("</li>");
      return;
    }
    const alignment_record& a = r_.alignments[i];
    // The same alignments stand in many trees: the text of each node, up to
    // its branches, is made once (1,600 instructions fewer on the grammar
    // example than its CD alone made once, 2027-01-04).
    text_span& head = node_texts_[i];
    if (!head.length) {
      head.start = figures_.size();
      id_link(figures_, id);
      figures_.put(" = ");
      figures_.put(a.driving_source ? std::string_view("ID") : std::string_view("NIL"));
      if (a.driving_source) figures_.number(a.driving_source);
      figures_.put(" : ");
      figures_.put(a.target_source ? std::string_view("ID") : std::string_view("NIL"));
      if (a.target_source) figures_.number(a.target_source);
      figures_.put(", CD ");
      two_decimals(figures_, a.CD);
      head.length = figures_.size() - head.start;
    }
    out_.put(figures_.view(head));
    if (std::find(tree_seen_.begin(), tree_seen_.end(), id) != tree_seen_.end()) {
      out_.put(" (as above)</li>");
      return;
    }
    tree_seen_.push_back(id);
    if (a.driving_source || a.target_source) {
      out_.put("<ul>");
      tree_node(a.driving_source, "driving ");
      tree_node(a.target_source, "target ");
      out_.put("</ul>");
    }
    out_.put("</li>");
  }

  // A plot of the best CD after each cycle of a window.
  void search(const window_record& w) {
    double low = 0, high = 0;
    bool any = false;
    for (const cycle_record& c : w.cycles) {
      if (!c.has_best || !std::isfinite(c.best_CD)) continue;
      low = any ? std::min(low, c.best_CD) : c.best_CD;
      high = any ? std::max(high, c.best_CD) : c.best_CD;
      any = true;
    }
    const int n = static_cast<int>(w.cycles.size());
    if (n == 0) return;
    constexpr double left = 46, width = 180, top = 8, height = 50;
    const double range = high > low ? high - low : 1.0;
    auto x_of = [&](int number) { return left + (n > 1 ? (number - 1) * width / (n - 1) : 0); };
    auto y_of = [&](double cd) { return top + (high - cd) / range * height; };
    out_.put("<figure><svg width=\"240\" height=\"84\" viewBox=\"0 0 240 84\" role=\"img\">");
    out_.put("<title>Window ");
    out_.number(w.number);
    out_.put(": the best CD after each of ");
    out_.number(n);
    out_.put(n == 1 ? std::string_view(" cycle") : std::string_view(" cycles"));
    if (any) {
      out_.put(", from ");
      two_decimals(out_, low);
      out_.put(" to ");
      two_decimals(out_, high);
    }
    out_.put("</title><path d=\"M46 8V58H226\" fill=\"none\" stroke=\"#888\"/>");
    out_.put("<g font-size=\"10\" font-family=\"sans-serif\" fill=\"#444\">");
    if (any) {
      out_.put("<text x=\"42\" y=\"12\" text-anchor=\"end\">");
      two_decimals(out_, high);
      out_.put("</text>");
      if (high > low) {
        out_.put("<text x=\"42\" y=\"60\" text-anchor=\"end\">");
        two_decimals(out_, low);
        out_.put("</text>");
      }
    }
    out_.put("<text x=\"46\" y=\"72\">1</text><text x=\"226\" y=\"72\" text-anchor=\"end\">");
    out_.number(n);
    out_.put("</text><text x=\"136\" y=\"82\" text-anchor=\"middle\">cycle</text></g>");
    if (any) {
      out_.put("<polyline fill=\"none\" stroke=\"#2f5fb3\" stroke-width=\"2\" points=\"");
      bool first = true;
      for (const cycle_record& c : w.cycles) {
        if (!c.has_best || !std::isfinite(c.best_CD)) continue;
        if (!first) out_.put(' ');
        first = false;
        out_.fixed(x_of(c.number), 1);
        out_.put(',');
        out_.fixed(y_of(c.best_CD), 1);
      }
      out_.put("\"/>");
      for (const cycle_record& c : w.cycles) {
        if (!c.has_best || !std::isfinite(c.best_CD)) continue;
        out_.put("<circle r=\"3\" fill=\"#2f5fb3\" cx=\"");
        out_.fixed(x_of(c.number), 1);
        out_.put("\" cy=\"");
        out_.fixed(y_of(c.best_CD), 1);
        out_.put("\"><title>cycle ");
        out_.number(c.number);
        out_.put(": best CD ");
        two_decimals(out_, c.best_CD);
        out_.put("</title></circle>");
      }
    }
    out_.put("</svg><figcaption>Window ");
    out_.number(w.number);
    out_.put(", symbols ");
    out_.number(w.start);
    out_.put("\xE2\x80\x93");
    out_.number(w.end);
    out_.put(": best CD by cycle</figcaption></figure>\n");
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

  void new_pattern(const new_pattern_result& p) {
    out_.put("<section class=\"new-pattern\" id=\"np-");
    out_.number(p.id);
    out_.put("\" data-pattern=\"");
    out_.number(p.id);
    out_.put("\">\n<h2>New pattern ID");
    out_.number(p.id);
    out_.put("</h2>\n");
    if (const pattern_record* np = corpus_pattern(r_, p.id)) {
      out_.put("<p>");
      pattern_text(*np);
      out_.put("</p>\n");
    }
    bool cycles = false;
    for (const window_record& w : p.windows) cycles |= !w.cycles.empty();
    if (cycles) {
      out_.put("<div class=\"search\">\n");
      for (const window_record& w : p.windows) search(w);
      out_.put("</div>\n");
    }
    if (p.best.empty()) {
      out_.put("<p>");
      no_alignment(p);
      out_.put("</p>\n");
    } else if (const int n = left_out(p)) {
      out_.put("<p class=\"note\">");
      out_.number(n);
      out_.put(n == 1
                   ? std::string_view(" alignment of the window lists was left out, as it does")
                   : std::string_view(" alignments of the window lists were left out, as they do"));
      out_.put(" not match every New symbol (MATCH_ALL_NEW_SYMBOLS is ON).</p>\n");
    }
    std::vector<const alignment_record*> list;
    for (int id : p.best) list.push_back(&alignment(id));
    const double scale = scale_of(list);
    for (size_t i = 0; i < list.size(); ++i) {
      if (many_ && i == 1) {
        out_.put("<details class=\"more\"><summary>");
        out_.number(static_cast<long long>(list.size() - 1));
        out_.put(list.size() == 2 ? std::string_view(" more best alignment")
                                  : std::string_view(" more best alignments"));
        out_.put("</summary>\n");
      }
      grid(*list[i], scale, nullptr, best_grid);
    }
    if (many_ && list.size() > 1) out_.put("</details>\n");
    out_.put("</section>\n");
  }

  void composites() {
    if (r_.composites.empty()) return;
    out_.put("<section id=\"composites\">\n<h2>Composite alignments</h2>\n");
    out_.put(
        "<p class=\"note\">Alignments of stretches of the New pattern that do not overlap, "
        "joined side by side, as each cycle made them.</p>\n");
    std::vector<const alignment_record*> list;
    for (const composite_record& c : r_.composites) list.push_back(&alignment(c.alignment));
    const double scale = scale_of(list);
    for (const composite_record& c : r_.composites) {
      out_.put("<h3>Pattern ");
      out_.number(c.pattern_number);
      out_.put(", window ");
      out_.number(c.window_number);
      out_.put(", cycle ");
      out_.number(c.cycle_number);
      if (!c.accepted) out_.put(" (discarded: New symbols out of order)");
      out_.put("</h3>\n");
      grid(alignment(c.alignment), scale, nullptr, composite_grid);
    }
    out_.put("</section>\n");
  }

  void probabilities() {
    if (!r_.probabilities_computed) return;
    const probability_record& pr = r_.probabilities;
    out_.put("<section id=\"probabilities\">\n<h2>Probabilities and inferences</h2>\n");
    out_.put("<p>Total absolute P of the alternatives: ");
    twelve_digits(out_, pr.total_absolute_p);
    out_.put(".</p>\n");
    out_.put(
        "<table class=\"probs\"><thead><tr><th>Alternative</th><th>EC</th><th>Absolute "
        "P</th><th>Relative P</th><th></th></tr></thead><tbody>\n");
    for (const alternative_record& alt : pr.alternatives) {
      out_.put("<tr><td>ID");
      out_.number(alt.alignment.id);
      out_.put("</td><td class=\"num\">");
      two_decimals(out_, alt.alignment.EC);
      out_.put("</td><td class=\"num\">");
      twelve_digits(out_, alt.alignment.absolute_p);
      out_.put("</td><td class=\"num\">");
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
    inference_map inferred;
    for (const symbol_probability& s : pr.symbols)
      if (s.inferred) inferred[s.text] = s.p;  // a text listed twice: the later p
    out_.put("<h3>Alternatives, inferred symbols outlined</h3>\n");
    std::vector<const alignment_record*> list;
    for (const alternative_record& alt : pr.alternatives)
      if (!alt.contained) list.push_back(&alt.alignment);
    const double scale = scale_of(list);
    for (const alignment_record* a : list) grid(*a, scale, &inferred, alternative_grid);
    out_.put(
        "<h3>Probabilities of patterns</h3>\n<table class=\"probs\"><thead><tr><th>Pattern</th>"
        "<th>p</th></tr></thead><tbody>\n");
    for (const pattern_probability& p : pr.patterns) {
      out_.put("<tr><td>");
      id_link(p.id);
      out_.put("</td><td class=\"num\">");
      twelve_digits(out_, p.p);
      out_.put("</td></tr>\n");
    }
    out_.put(
        "</tbody></table>\n<h3>Probabilities of symbols</h3>\n<table class=\"probs\"><thead>"
        "<tr><th>Symbol</th><th>p</th><th></th></tr></thead><tbody>\n");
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

  // An alignment that only derivations pass through, drawn compactly: its
  // rows across the page, one cell per column of the alignment, so that the
  // symbols of one column stand one above the other; a run of columns a row
  // has no symbol in is one empty cell. The symbols are those of the grids
  // (the same titles and screen-reader text); the New symbols outside the
  // alignment's columns and the join lines are left out, and the lines of
  // the vertical drawing are not needed. Drawn as grids, the 8 such
  // alignments of the grammar example took 74,000 instructions and their
  // lines 25,000 more while the run collected them (2027-01-04).
  void compact(const alignment_record& a, double scale) {
    const int rows = a.rows();
    const int columns = a.columns();
    caption(a, scale, source_grid);
    out_.put("<div class=\"gridbox\"><table class=\"rows\" data-rows=\"");
    out_.number(rows);
    out_.put("\" data-columns=\"");
    out_.number(columns);
    out_.put("\">\n<tbody>\n");
    // Per column, the row whose cell EC counts (-1: none).
    code_rows_.assign(columns, -1);
    for (int c = 0; c < columns; ++c) {
      if (a.column_hit[c]) continue;
      for (int row = 1; row < rows; ++row) {
        const cell_record& cell = a.cell(c, row);
        if (cell.filled()) {
          const symbol_record* s = corpus_symbol(r_, cell.pattern, cell.pos);
          if (s && s->status == ID) code_rows_[c] = row;
          break;
        }
      }
    }
    for (int row = 0; row < rows; ++row) {
      if (row == 0) {
        out_.put("<tr><th class=\"newhead\" scope=\"row\">0 \xC2\xB7 New</th>");
      } else {
        out_.put("<tr><th scope=\"row\" class=\"head");
        colour(out_, row);
        out_.put('>');
        out_.number(row);
        if (const int id = a.row_patterns[row]) {
          out_.put(" \xC2\xB7 ID");
          out_.number(id);
        }
        out_.put("</th>");
      }
      int empty = 0;  // empty cells not written yet
      int new_run = 0;
      for (int c = 0; c <= columns; ++c) {
        const cell_record* cell =
            c < columns && a.cell(c, row).filled() ? &a.cell(c, row) : nullptr;
        if (c < columns && !cell) {
          ++empty;
          continue;
        }
        if (empty == 1) {
          out_.put("<td></td>");
        } else if (empty > 1) {
          out_.put("<td colspan=\"");
          out_.number(empty);
          out_.put("\"></td>");
        }
        empty = 0;
        if (!cell) break;
        const bool hit = a.column_hit[c];
        const cell_role cr = row == 0               ? (hit ? new_hit : new_miss)
                             : hit                  ? old_hit
                             : code_rows_[c] == row ? old_code
                                                    : old_miss;
        symbol_cell(row, cr, 0, *cell, new_run);
      }
      out_.put("</tr>\n");
    }
    out_.put("</tbody></table></div>\n</figure>\n");
  }

  // The alignments that derivations pass through and no other grid draws.
  void sources() {
    if (pending_.empty()) return;
    out_.put(
        "<details class=\"fold\" id=\"sources\"><summary>Alignments the derivations pass through "
        "(");
    out_.number(static_cast<long long>(pending_.size()));
    out_.put(")</summary>\n");
    std::vector<const alignment_record*> list;
    for (int id : pending_) list.push_back(&alignment(id));
    const double scale = scale_of(list);
    for (const alignment_record* a : list) compact(*a, scale);
    out_.put("</details>\n");
  }

  const results_record& r_;
  text_buffer out_;
  bool many_ = false;                  // more New patterns than kFewNewPatterns
  std::vector<char> anchored_;         // per alignment: a best or composite grid draws it
  std::vector<char> pending_mark_;     // per alignment: a derivation passes through it
  std::vector<int> pending_;           // those drawn at the end, in the order first met
  std::vector<text_span> node_texts_;  // per alignment: its derivation node, in figures_
  std::vector<char> used_old_;         // per Old pattern: a drawn grid uses it
  std::vector<char> anchor_written_;   // per alignment: its anchor is written
  std::vector<int> tree_seen_;         // the alignments of the derivation being written
  // Per corpus symbol and role: where its chip stands in made_ (length 0:
  // not made yet).
  std::vector<text_span> cell_ends_;
  text_buffer made_{1 << 15};
  std::vector<text_span> cell_starts_;  // per row, role and join: what cell_start gives
  std::vector<text_span> line_starts_;  // per number and kind: what line_start gives
  text_buffer class_texts_{1024};
  number_table bit_costs_;  // the text of each bit cost, in figures_
  text_buffer figures_;
  std::vector<const cell_record*> cells_;  // the cells of one drawing line
  std::vector<int> code_rows_;             // per column of a compact drawing
};

}  // namespace

// The record is only read, and must stay in place until the call returns. Each call builds its own
// writer, so no cached text passes from one page to another.
text_buffer html_view_text(const results_record& record) {
  return page_writer(record).page();
}

}  // namespace kv17
