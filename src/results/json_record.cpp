#include "results/json_record.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cmath>

#include "model/sequence.h"
#include "model/symbol.h"

#ifndef KV17_VERSION
#define KV17_VERSION "unknown"
#endif

namespace kv17 {

namespace {

// The version KV17 --version prints.
constexpr const char* kProgramVersion = KV17_VERSION;

// The length of the UTF-8 sequence that starts at text[i], or 0 when the
// bytes there are not one (a stray continuation byte, a cut or overlong
// sequence, a surrogate, or a code point past U+10FFFF).
std::size_t utf8_length(const std::string& text, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char b = byte(i);
  std::size_t n = b < 0x80           ? 1
                  : (b >> 5) == 0x6  ? 2
                  : (b >> 4) == 0xE  ? 3
                  : (b >> 3) == 0x1E ? 4
                                     : 0;
  if (n == 0 || i + n > text.size()) return 0;
  for (std::size_t k = 1; k < n; ++k)
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
  if (n == 2 && b < 0xC2) return 0;
  if (n == 3) {
    const unsigned char c = byte(i + 1);
    if ((b == 0xE0 && c < 0xA0) || (b == 0xED && c >= 0xA0)) return 0;
  }
  if (n == 4) {
    const unsigned char c = byte(i + 1);
    if ((b == 0xF0 && c < 0x90) || b > 0xF4 || (b == 0xF4 && c >= 0x90)) return 0;
  }
  return n;
}

// Writes the record with the library's streaming writer: one pass, no
// document built in memory.
class record_writer {
 public:
  explicit record_writer(std::string& out) : buffer_(), w_(buffer_), out_(out) {}

  void write(const results_record& r) {
    w_.StartObject();
    key("format");
    w_.String(kResultsFormat);
    key("version");
    w_.String(kProgramVersion);
    run(r);
    key("settings");
    if (r.settings_read) {
      settings(r.settings);
    } else {
      w_.Null();
    }
    key("corpus");
    if (r.corpus_read) {
      w_.StartObject();
      key("costs_prepared");
      w_.Bool(r.costs_prepared);
      key("new");
      patterns(r.new_patterns, false);
      key("old");
      patterns(r.old_patterns, true);
      w_.EndObject();
    } else {
      w_.Null();
    }
    key("alignments");
    w_.StartArray();
    for (const alignment_record& a : r.alignments) alignment(a);
    w_.EndArray();
    key("new_patterns");
    new_patterns(r);
    key("composite_alignments");
    composites(r);
    key("probabilities");
    if (r.probabilities_computed) {
      probabilities(r.probabilities);
    } else {
      w_.Null();
    }
    w_.EndObject();
    out_.assign(buffer_.GetString(), buffer_.GetSize());
    out_ += '\n';
  }

 private:
  void key(const char* name) { w_.Key(name); }

  void text(const std::string& t) {
    std::size_t i = 0;
    while (i < t.size() && static_cast<unsigned char>(t[i]) < 0x80) ++i;
    if (i == t.size()) {
      w_.String(t.data(), static_cast<rapidjson::SizeType>(t.size()));
      return;
    }
    // Not plain ASCII: keep the well-formed sequences, replace the rest.
    std::string valid;
    for (i = 0; i < t.size();) {
      std::size_t n = utf8_length(t, i);
      if (n == 0) {
        valid += "\xEF\xBF\xBD";
        ++i;
      } else {
        valid.append(t, i, n);
        i += n;
      }
    }
    w_.String(valid.data(), static_cast<rapidjson::SizeType>(valid.size()));
  }

  void name_or_null(const char* name) {
    if (name) {
      w_.String(name);
    } else {
      w_.Null();
    }
  }

  void number(double value) {
    if (std::isfinite(value)) {
      w_.Double(value);
    } else {
      w_.Null();
    }
  }

  void id_or_null(int id) {
    if (id > 0) {
      w_.Int(id);
    } else {
      w_.Null();
    }
  }

  void run(const results_record& r) {
    key("run");
    w_.StartObject();
    key("status");
    if (r.status < 0) {
      w_.Null();
    } else {
      w_.Int(r.status);
    }
    key("complete");
    w_.Bool(r.status == 0);
    key("ended_by");
    if (r.fatal_message.empty()) {
      w_.Null();
    } else {
      text(r.fatal_message);
    }
    key("files");
    w_.StartObject();
    static const char* const kRoles[] = {"in_file", "parameters_file", "out_file", "latex_file"};
    for (std::size_t i = 0; i < r.files.size() && i < 4; ++i) {
      key(kRoles[i]);
      text(r.files[i]);
    }
    w_.EndObject();
    key("processing_ended");
    w_.Bool(r.processing_ended);
    w_.EndObject();
  }

  void settings(const settings_t& s) {
    w_.StartObject();
    for (const setting_item& item : setting_items(s)) {
      key(item.name);
      switch (item.kind) {
        case setting_item::on_off:
          w_.Bool(item.on);
          break;
        case setting_item::integer:
          w_.Int64(item.number);
          break;
        case setting_item::real:
          number(item.value);
          break;
        case setting_item::word:
          text(item.text);
          break;
      }
    }
    w_.EndObject();
  }

  void patterns(const std::vector<pattern_record>& list, bool is_old) {
    w_.StartArray();
    for (const pattern_record& p : list) {
      w_.StartObject();
      key("id");
      w_.Int(p.id);
      key("frequency");
      w_.Int(p.frequency);
      if (is_old) {
        key("coding_cost");
        number(p.coding_cost);
      }
      key("symbols");
      w_.StartArray();
      for (const symbol_record& s : p.symbols) {
        w_.StartObject();
        key("text");
        text(s.text);
        key("type");
        name_or_null(symbol_type_name(s.type));
        key("status");
        name_or_null(symbol_status_name(s.status));
        key("bit_cost");
        number(s.bit_cost);
        w_.EndObject();
      }
      w_.EndArray();
      w_.EndObject();
    }
    w_.EndArray();
  }

  void alignment(const alignment_record& a) {
    w_.StartObject();
    key("id");
    w_.Int(a.id);
    key("driving_source");
    id_or_null(a.driving_source);
    key("target_source");
    id_or_null(a.target_source);
    key("NSC");
    number(a.NSC);
    key("EC");
    number(a.EC);
    key("CR");
    number(a.CR);
    key("CD");
    number(a.CD);
    key("absolute_p");
    number(a.absolute_p);
    key("category");
    name_or_null(category_word(a.category));
    key("rows");
    w_.StartArray();
    for (std::size_t r = 0; r < a.row_patterns.size(); ++r) {
      w_.StartObject();
      key("pattern");
      id_or_null(a.row_patterns[r]);
      key("symbols");
      w_.StartArray();
      for (const column_record& c : a.columns)
        if (r < c.cells.size() && c.cells[r].filled()) w_.Int(c.cells[r].pos);
      w_.EndArray();
      w_.EndObject();
    }
    w_.EndArray();
    key("columns");
    w_.StartArray();
    for (const column_record& c : a.columns) {
      w_.StartObject();
      key("hit");
      w_.Bool(c.hit);
      key("cells");
      w_.StartArray();
      for (const cell_record& cell : c.cells) {
        if (!cell.filled()) {
          w_.Null();
          continue;
        }
        w_.StartObject();
        key("text");
        text(cell.text);
        key("pattern");
        id_or_null(cell.pattern);
        key("pos");
        w_.Int(cell.pos);
        w_.EndObject();
      }
      w_.EndArray();
      w_.EndObject();
    }
    w_.EndArray();
    w_.EndObject();
  }

  void ids(const std::vector<int>& list) {
    w_.StartArray();
    for (int id : list) w_.Int(id);
    w_.EndArray();
  }

  void new_patterns(const results_record& r) {
    w_.StartArray();
    for (const new_pattern_result& p : r.results) {
      w_.StartObject();
      key("pattern");
      w_.Int(p.id);
      key("windows");
      w_.StartArray();
      for (const window_record& win : p.windows) {
        w_.StartObject();
        key("number");
        w_.Int(win.number);
        key("start");
        w_.Int(win.start);
        key("end");
        w_.Int(win.end);
        key("best_alignments");
        ids(win.best);
        w_.EndObject();
      }
      w_.EndArray();
      key("best_alignments");
      ids(p.best);
      w_.EndObject();
    }
    w_.EndArray();
  }

  void composites(const results_record& r) {
    w_.StartArray();
    for (const composite_record& c : r.composites) {
      w_.StartObject();
      key("pattern_number");
      w_.Int(c.pattern_number);
      key("window_number");
      w_.Int(c.window_number);
      key("cycle_number");
      w_.Int(c.cycle_number);
      key("accepted");
      w_.Bool(c.accepted);
      key("alignment");
      w_.Int(c.alignment);
      w_.EndObject();
    }
    w_.EndArray();
  }

  void probabilities(const probability_record& pr) {
    w_.StartObject();
    key("total_absolute_p");
    number(pr.total_absolute_p);
    key("alternatives");
    w_.StartArray();
    for (const alternative_record& alt : pr.alternatives) {
      w_.StartObject();
      key("contained");
      w_.Bool(alt.contained);
      key("edited");
      w_.Bool(alt.edited);
      key("relative_p");
      if (alt.contained) {
        w_.Null();
      } else {
        number(alt.relative_p);
      }
      key("alignment");
      alignment(alt.alignment);
      w_.EndObject();
    }
    w_.EndArray();
    key("patterns");
    w_.StartArray();
    for (const pattern_probability& p : pr.patterns) {
      w_.StartObject();
      key("pattern");
      w_.Int(p.id);
      key("p");
      number(p.p);
      w_.EndObject();
    }
    w_.EndArray();
    key("symbols");
    w_.StartArray();
    for (const symbol_probability& s : pr.symbols) {
      w_.StartObject();
      key("text");
      text(s.text);
      key("p");
      number(s.p);
      key("inferred");
      w_.Bool(s.inferred);
      w_.EndObject();
    }
    w_.EndArray();
    w_.EndObject();
  }

  rapidjson::StringBuffer buffer_;
  rapidjson::Writer<rapidjson::StringBuffer> w_;
  std::string& out_;
};

}  // namespace

std::vector<setting_item> setting_items(const settings_t& s) {
  using k = setting_item;
  auto on_off = [](const char* name, bool on) {
    return setting_item{k::on_off, name, on, 0, 0.0, {}};
  };
  auto integer = [](const char* name, long long n) {
    return setting_item{k::integer, name, false, n, 0.0, {}};
  };
  auto real = [](const char* name, double v) {
    return setting_item{k::real, name, false, 0, v, {}};
  };
  auto word = [](const char* name, std::string t) {
    return setting_item{k::word, name, false, 0, 0.0, std::move(t)};
  };
  return {
      on_off("PROBABILITIES", s.PROBABILITIES),
      on_off("SHOW_AL_STRUCTURE", s.SHOW_AL_STRUCTURE),
      on_off("SHOW_HIT_STRUCTURE", s.SHOW_HIT_STRUCTURE),
      on_off("SHOW_UNSELECTED_ALIGNMENTS", s.SHOW_UNSELECTED_ALIGNMENTS),
      on_off("VERBOSE", s.VERBOSE),
      on_off("USE_ABBREVIATIONS", s.USE_ABBREVIATIONS),
      on_off("SHOW_ALL_PARSING_ALIGNMENTS", s.SHOW_ALL_PARSING_ALIGNMENTS),
      on_off("ID_C_SYMBOL_CONSTRAINT", s.ID_C_SYMBOL_CONSTRAINT),
      on_off("RECOGNISE_BRACKETS", s.RECOGNISE_BRACKETS),
      on_off("RECOGNISE_XML_BRACKETS", s.RECOGNISE_XML_BRACKETS),
      on_off("BRACKETS_ID_SYMBOL_CONSTRAINT", s.BRACKETS_ID_SYMBOL_CONSTRAINT),
      on_off("MATCH_ALL_DATA_SYMBOLS", s.MATCH_ALL_DATA_SYMBOLS),
      on_off("MATCH_ALL_DATA_SYMBOLS_IN_COMPOSITE_ALIGNMENTS",
             s.MATCH_ALL_DATA_SYMBOLS_IN_COMPOSITE_ALIGNMENTS),
      on_off("MATCH_ALL_DATA_SYMBOLS_IN_HIERARCHICAL_ALIGNMENTS",
             s.MATCH_ALL_DATA_SYMBOLS_IN_HIERARCHICAL_ALIGNMENTS),
      on_off("MATCH_ALL_NEW_SYMBOLS", s.MATCH_ALL_NEW_SYMBOLS),
      on_off("COMBINE_ALIGNMENTS", s.COMBINE_ALIGNMENTS),
      on_off("ONLY_ONE_NEW_PATTERN_IN_EACH_ALIGNMENT", s.ONLY_ONE_NEW_PATTERN_IN_EACH_ALIGNMENT),
      word("ALIGNMENT_FORMAT", s.ALIGNMENT_FORMAT == 'H' ? "HORIZONTAL" : "VERTICAL"),
      integer("HIT_STRUCTURE_ROWS", s.HIT_STRUCTURE_ROWS),
      integer("FAIL_SCORE", s.FAIL_SCORE),
      real("COST_FACTOR", s.COST_FACTOR),
      integer("KEEP_ROWS", s.KEEP_ROWS),
      integer("DRIVING_KEEP_ROWS", s.DRIVING_KEEP_ROWS),
      integer("BEST_ALIGNMENT_PRINT_LIMIT", s.BEST_ALIGNMENT_PRINT_LIMIT),
      word("FIGURE_ID", s.FIGURE_ID),
      integer("MAX_NEW_GAP", s.MAX_NEW_GAP),
      integer("MAX_OLD_GAP", s.MAX_OLD_GAP),
      integer("MAX_UNSUPPORTED_CYCLES", s.MAX_UNSUPPORTED_CYCLES),
      integer("MAX_ALIGNMENTS_IN_ONE_CYCLE", s.MAX_ALIGNMENTS_IN_ONE_CYCLE),
      word("ORIENTATION", s.ORIENTATION == 1 ? "PORTRAIT" : "LANDSCAPE"),
      integer("WRITE_AL_CHARS_LENGTH", s.WRITE_AL_CHARS_LENGTH),
      integer("WRITE_SECTION_CHARS_LENGTH", s.WRITE_SECTION_CHARS_LENGTH),
      real("MINIMUM_FONT_HEIGHT", s.MINIMUM_FONT_HEIGHT),
      real("MAXIMUM_FONT_HEIGHT", s.MAXIMUM_FONT_HEIGHT),
      integer("WINDOW_SIZE", s.WINDOW_SIZE),
      integer("COMBINATION_LIMIT", s.COMBINATION_LIMIT),
      on_off("AUDIT_TRAIL", s.AUDIT_TRAIL),
  };
}

const char* symbol_type_name(int type) {
  switch (type) {
    case CODE_SYMBOL:
      return "CODE_SYMBOL";
    case DATA_SYMBOL:
      return "DATA_SYMBOL";
    case LB:
      return "LB";
    case RB:
      return "RB";
    case LXB:
      return "LXB";
    case RXB:
      return "RXB";
    default:
      return nullptr;
  }
}

const char* symbol_status_name(int status) {
  switch (status) {
    case ID:
      return "ID";
    case CONTENTS:
      return "CONTENTS";
    case BM:
      return "BM";
    default:
      return nullptr;
  }
}

const char* category_word(int category) {
  switch (category) {
    case FULL_A:
      return "FULL_A";
    case FULL_B:
      return "FULL_B";
    case FULL_C:
      return "FULL_C";
    case PARTIAL:
      return "PARTIAL";
    default:
      return nullptr;
  }
}

std::string json_record_text(const results_record& record) {
  std::string text;
  record_writer(text).write(record);
  return text;
}

}  // namespace kv17
