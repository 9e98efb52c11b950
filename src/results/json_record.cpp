#include "results/json_record.h"

#include <rapidjson/writer.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>

#include "model/sequence.h"
#include "model/symbol.h"
#include "results/number_table.h"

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
std::size_t utf8_length(std::string_view text, std::size_t i) {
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

// Where RapidJSON's writer puts the record: the end of a text buffer.
struct json_stream {
  using Ch = char;
  text_buffer& out;
  void Put(char c) { out.put(c); }
  void Flush() {}
};

// The writer asks for room before it puts characters one at a time (found
// by argument-dependent lookup in place of the library's own).
inline void PutReserve(json_stream& s, std::size_t n) {
  s.out.make_room(n);
}
inline void PutUnsafe(json_stream& s, char c) {
  s.out.put_unchecked(c);
}

// RapidJSON's writer with two shortcuts that leave its output as it is:
// keys and names of this program (plain ASCII letters, digits and '_',
// nothing to escape) are copied in whole, and a value written once (a text
// escaped, a number converted, a cell object) can be copied again from where
// it stands in the buffer. The writer still puts every comma and colon.
// The stack of RapidJSON's writer, from an allocator that throws
// std::bad_alloc when memory runs out (RapidJSON's own hands a failed
// allocation on unchecked).
struct checked_allocator {
  // Part of the allocator's interface (its blocks must be freed), which the
  // writer's stack does not read.
  [[maybe_unused]] static const bool kNeedFree = true;
  void* Malloc(std::size_t size) { return size ? Realloc(nullptr, 0, size) : nullptr; }
  void* Realloc(void* original, std::size_t, std::size_t size) {
    if (size == 0) {
      std::free(original);
      return nullptr;
    }
    void* p = std::realloc(original, size);
    if (!p) throw std::bad_alloc();
    return p;
  }
  static void Free(void* p) { std::free(p); }
};

class json_writer : public rapidjson::Writer<json_stream, rapidjson::UTF8<>, rapidjson::UTF8<>,
                                             checked_allocator> {
 public:
  explicit json_writer(json_stream& stream) : Writer(stream) {}

  // A key that is a literal of this program.
  template <std::size_t N>
  void key(const char (&name)[N]) {
    Prefix(rapidjson::kStringType);
    char* p = os_->out.extend(N + 1);
    p[0] = '"';
    std::memcpy(p + 1, name, N - 1);  // a length known here: no call
    p[N] = '"';
  }

  // A literal key and its value.
  template <std::size_t N>
  void int_field(const char (&name)[N], int value) {
    key(name);
    Int(value);
  }
  template <std::size_t N>
  void int64_field(const char (&name)[N], int64_t value) {
    key(name);
    Int64(value);
  }
  template <std::size_t N>
  void bool_field(const char (&name)[N], bool value) {
    key(name);
    Bool(value);
  }

  // A string (value or key) of this program that needs no escaping.
  void plain(const char* text, std::size_t length) {
    Prefix(rapidjson::kStringType);
    char* p = os_->out.extend(length + 2);
    p[0] = '"';
    std::memcpy(p + 1, text, length);
    p[length + 1] = '"';
  }

  // Makes room for a value of that type that the caller puts in the buffer
  // itself (its text must be valid JSON).
  void raw(rapidjson::Type type) { Prefix(type); }

  // Writes a value of that type with write() the first time (keeping in
  // `kept` where it stands), and copies it from there every later time.
  template <class Write>
  void once(text_span& kept, rapidjson::Type type, Write write) {
    if (kept.length) {
      again(kept, type);
      return;
    }
    const std::size_t before = size();
    write();
    kept = written_since(before);
  }

 private:
  std::size_t size() const { return os_->out.size(); }

  // The value written since the buffer had `before` bytes (without the
  // comma or colon put before it).
  text_span written_since(std::size_t before) {
    text_span s{before, os_->out.size() - before};
    const char first = os_->out.data()[before];
    if (first == ',' || first == ':') {
      ++s.start;
      --s.length;
    }
    return s;
  }

  // Writes again, at the next place, a value of that type written before.
  void again(text_span s, rapidjson::Type type) {
    Prefix(type);
    char* p = os_->out.extend(s.length);
    std::memcpy(p, os_->out.data() + s.start, s.length);
  }
};

// The room the writer's Double() gives a conversion (a char[25]).
constexpr std::size_t kDoubleRoom = 25;

// Writes the record with the library's streaming writer: one pass, no
// document built in memory.
class record_writer {
 public:
  explicit record_writer(const results_record& r)
      : r_(r),
        out_(size_hint(r)),
        stream_{out_},
        w_(stream_),
        text_writer_(stream_),
        cell_pieces_(64 * static_cast<std::size_t>(r.corpus_symbols) + 64),
        place_pieces_(32 * static_cast<std::size_t>(r.corpus_symbols) + 64) {
    cell_at_.reserve(static_cast<std::size_t>(r.corpus_symbols) + 1);
    place_at_.reserve(static_cast<std::size_t>(r.corpus_symbols) + 1);
  }

  // About the size of the record, so that its buffer need not grow: a
  // corpus symbol takes some 90 bytes, a cell some 40 (its object copied,
  // its place in its row), the rest a few kilobytes.
  static std::size_t size_hint(const results_record& r) {
    std::size_t cells = 0;
    for (const alignment_record& a : r.alignments) cells += a.cells.size();
    for (const alternative_record& alt : r.probabilities.alternatives)
      cells += alt.alignment.cells.size();
    return 16384 + 96 * static_cast<std::size_t>(r.corpus_symbols) + 48 * cells +
           512 * r.alignments.size();
  }

  text_buffer write() {
    const results_record& r = r_;
    w_.StartObject();
    w_.key("format");
    w_.plain(kResultsFormat, std::strlen(kResultsFormat));
    w_.key("version");
    w_.String(kProgramVersion);
    provenance(r.provenance);
    run(r);
    w_.key("settings");
    if (r.settings_read) {
      settings(r.settings);
    } else {
      w_.Null();
    }
    w_.key("corpus");
    if (r.corpus_read) {
      w_.StartObject();
      w_.bool_field("costs_prepared", r.costs_prepared);
      w_.key("new");
      patterns(r.new_patterns, false);
      w_.key("old");
      patterns(r.old_patterns, true);
      end_pieces();
      w_.key("symbol_frequencies");
      w_.StartArray();
      for (const auto& [t, fr] : r.symbol_frequencies) {
        w_.StartObject();
        w_.key("text");
        text(t);
        w_.int64_field("fr", fr);
        w_.EndObject();
      }
      w_.EndArray();
      w_.EndObject();
    } else {
      w_.Null();
    }
    w_.key("alignments");
    w_.StartArray();
    for (const alignment_record& a : r.alignments) alignment(a);
    w_.EndArray();
    w_.key("new_patterns");
    new_patterns(r);
    w_.key("composite_alignments");
    composites(r);
    w_.key("probabilities");
    if (r.probabilities_computed) {
      probabilities(r.probabilities);
    } else {
      w_.Null();
    }
    notes(r);
    statistics(r.statistics);
    w_.key("key");
    w_.StartArray();
    for (const auto& [abbreviation, t] : r.key) {
      w_.StartObject();
      w_.key("abbreviation");
      text(abbreviation);
      w_.key("text");
      text(t);
      w_.EndObject();
    }
    w_.EndArray();
    w_.EndObject();
    out_.put('\n');
    return std::move(out_);
  }

 private:
  void text(std::string_view t) { text(w_, t); }

  // Whether the writer would copy a text as it stands between its quotes:
  // plain ASCII with no control character, quote or backslash (what it
  // escapes). Most texts of a record are: they are copied at once instead
  // of put character by character.
  static bool as_it_stands(std::string_view t) {
    for (const char ch : t) {
      const unsigned char c = static_cast<unsigned char>(ch);
      if (c < 0x20 || c >= 0x80 || c == '"' || c == '\\') return false;
    }
    return true;
  }

  void quoted(std::string_view t) {
    char* p = out_.extend(t.size() + 2);
    p[0] = '"';
    std::memcpy(p + 1, t.data(), t.size());
    p[t.size() + 1] = '"';
  }

  void text(json_writer& w, std::string_view t) {
    if (as_it_stands(t)) {
      w.plain(t.data(), t.size());
      return;
    }
    std::size_t i = 0;
    while (i < t.size() && static_cast<unsigned char>(t[i]) < 0x80) ++i;
    if (i == t.size()) {
      w.String(t.data(), static_cast<rapidjson::SizeType>(t.size()));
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
    w.String(valid.data(), static_cast<rapidjson::SizeType>(valid.size()));
  }

  void name_or_null(std::string_view name) {
    if (!name.empty()) {
      w_.plain(name.data(), name.size());
    } else {
      w_.Null();
    }
  }

  void number(double value) {
    if (!std::isfinite(value)) {
      w_.Null();
      return;
    }
    w_.once(numbers_.slot(value), rapidjson::kNumberType, [&] {
      w_.raw(rapidjson::kNumberType);
      convert(value);
    });
  }

  void id_or_null(int id) {
    if (id > 0) {
      w_.Int(id);
    } else {
      w_.Null();
    }
  }

  void run(const results_record& r) {
    w_.key("run");
    w_.StartObject();
    w_.key("status");
    if (r.status < 0) {
      w_.Null();
    } else {
      w_.Int(r.status);
    }
    w_.bool_field("complete", r.status == 0);
    w_.key("ended_by");
    if (r.fatal_message.empty()) {
      w_.Null();
    } else {
      text(r.fatal_message);
    }
    w_.key("files");
    w_.StartObject();
    static const char* const kRoles[] = {"in_file", "parameters_file", "out_file", "latex_file"};
    for (std::size_t i = 0; i < r.files.size() && i < 4; ++i) {
      w_.plain(kRoles[i], std::strlen(kRoles[i]));
      text(r.files[i]);
    }
    w_.EndObject();
    w_.bool_field("processing_ended", r.processing_ended);
    w_.key("stopped_at");
    if (r.status == 0) {
      w_.Null();
    } else {
      w_.StartObject();
      w_.int_field("pattern", r.stop_pattern);
      w_.int_field("window", r.stop_window);
      w_.int_field("cycle", r.stop_cycle);
      w_.EndObject();
    }
    w_.key("signal");
    if (r.signal > 0) {
      w_.Int(r.signal);
    } else {
      w_.Null();
    }
    w_.EndObject();
  }

  void text_or_null(const std::string& t) {
    if (t.empty()) {
      w_.Null();
    } else {
      text(t);
    }
  }

  void provenance(const provenance_record& p) {
    w_.key("provenance");
    w_.StartObject();
    w_.key("version");
    w_.String(kProgramVersion);
    w_.key("command_line");
    w_.StartArray();
    for (const std::string& argument : p.command_line) text(argument);
    w_.EndArray();
    w_.key("corpus_sha256");
    text_or_null(p.corpus_sha256);
    w_.key("parameters_sha256");
    text_or_null(p.parameters_sha256);
    w_.key("date");
    text_or_null(p.date);
    w_.key("timestamp");
    text_or_null(p.timestamp);
    w_.bool_field("source_date_epoch", p.source_date_epoch);
    w_.EndObject();
  }

  void notes(const results_record& r) {
    w_.key("notes");
    w_.StartArray();
    for (const note_record& n : r.notes) {
      w_.StartObject();
      w_.key("text");
      text(n.text);
      w_.int_field("pattern", n.pattern);
      w_.int_field("window", n.window);
      w_.int_field("cycle", n.cycle);
      w_.EndObject();
    }
    w_.EndArray();
  }

  void statistics(const statistics_record& s) {
    w_.key("statistics");
    if (!s.known) {
      w_.Null();
      return;
    }
    w_.StartObject();
    w_.int_field("original_alphabet_size", s.original_alphabet_size);
    w_.int_field("current_alphabet_size", s.current_alphabet_size);
    w_.int_field("old_patterns", s.old_patterns);
    w_.int_field("final_alignments", s.final_alignments);
    w_.int_field("new_patterns", s.new_patterns);
    w_.int_field("new_symbols", s.new_symbols);
    w_.int_field("old_symbols", s.old_symbols);
    w_.EndObject();
  }

  void settings(const settings_t& s) {
    w_.StartObject();
    for (const setting_item& item : setting_items(s)) {
      w_.plain(item.name, std::strlen(item.name));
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
      // Put in the buffer directly, as the writer would write it.
      w_.raw(rapidjson::kObjectType);
      out_.put("{\"id\":");
      out_.number(p.id);
      out_.put(",\"frequency\":");
      out_.number(p.frequency);
      if (is_old) {
        out_.put(",\"coding_cost\":");
        put_number(p.coding_cost);
      }
      out_.put(",\"symbols\":[");
      // The pattern's id as cells and places write it.
      char id_text[16] = "null";
      const std::string_view id(
          id_text, p.id > 0
                       ? static_cast<std::size_t>(
                             std::to_chars(id_text, id_text + sizeof id_text, p.id).ptr - id_text)
                       : 4);
      for (std::size_t i = 0; i < p.symbols.size(); ++i) {
        const symbol_record& s = p.symbols[i];
        out_.put(i == 0 ? std::string_view("{\"text\":") : std::string_view(",{\"text\":"));
        const std::size_t text_start = out_.size();
        lone_text(s.text);
        add_pieces(id, static_cast<int>(i), text_start);
        out_.put(",\"type\":");
        put_name_or_null(symbol_type_name(s.type));
        out_.put(",\"status\":");
        put_name_or_null(symbol_status_name(s.status));
        out_.put(",\"bit_cost\":");
        put_number(s.bit_cost);
        out_.put('}');
      }
      out_.put("]}");
    }
    w_.EndArray();
  }

  // A cell's object (for a cell that is not a corpus symbol: those are
  // copied from cell_pieces_).
  void cell_object(const cell_record& cell) {
    out_.put("{\"text\":");
    lone_text(cell_text(r_, cell));
    out_.put(",\"pattern\":");
    put_id_or_null(cell.pattern, out_);
    out_.put(",\"pos\":");
    out_.number(cell.pos);
    out_.put('}');
  }

  // The parts of an alignment that repeat for every cell are put in the
  // buffer directly (after raw()), without the writer's bookkeeping for
  // each value: they are plain numbers, literals, and the pieces of corpus
  // symbols made once.
  static void put_id_or_null(int id, text_buffer& out) {
    if (id > 0) {
      out.number(id);
    } else {
      out.put("null");
    }
  }

  // The objects of corpus symbols and of cells are put together here, with
  // the keys and separators of each as literals, rather than by the writer,
  // which puts and checks every comma, colon and key: 24,700 instructions
  // fewer on the grammar example (2027-01-04). Their texts are still the
  // writer's.
  //
  // A text as the writer writes a string value of its own (escaped, bytes
  // that are not UTF-8 replaced).
  void lone_text(std::string_view t) {
    if (as_it_stands(t)) {
      quoted(t);
      return;
    }
    text_writer_.Reset(stream_);
    text(text_writer_, t);
  }

  // Makes the cell object and the place of the corpus symbol at pos in the
  // pattern whose id is `id` (as the record writes it), the symbol's escaped
  // text just written to the record from text_start on. The symbols come in
  // the order of their numbers: each piece ends with a comma, so that piece
  // k is [at[k], at[k + 1] - 1) and the pieces of the symbols k to m, joined
  // by commas, are [at[k], at[m + 1] - 1).
  void add_pieces(std::string_view id, int pos, std::size_t text_start) {
    const std::string_view t = out_.view({text_start, out_.size() - text_start});
    char pos_text[16];
    const std::size_t pos_length =
        static_cast<std::size_t>(std::to_chars(pos_text, pos_text + 16, pos).ptr - pos_text);
    // `,"pattern":ID,"pos":N},`, the end of both pieces.
    char tail[64];
    char* q = tail;
    std::memcpy(q, ",\"pattern\":", 11);
    std::memcpy(q + 11, id.data(), id.size());
    q += 11 + id.size();
    std::memcpy(q, ",\"pos\":", 7);
    std::memcpy(q + 7, pos_text, pos_length);
    q += 7 + pos_length;
    std::memcpy(q, "},", 2);
    const std::size_t tail_length = static_cast<std::size_t>(q + 2 - tail);

    cell_at_.push_back(cell_pieces_.size());
    char* c = cell_pieces_.extend(8 + t.size() + tail_length);
    std::memcpy(c, "{\"text\":", 8);
    std::memcpy(c + 8, t.data(), t.size());
    std::memcpy(c + 8 + t.size(), tail, tail_length);
    longest_cell_ = std::max(longest_cell_, 8 + t.size() + tail_length - 1);
    // The place: "{" and the tail without its leading comma.
    place_at_.push_back(place_pieces_.size());
    char* l = place_pieces_.extend(tail_length);
    l[0] = '{';
    std::memcpy(l + 1, tail + 1, tail_length - 1);
  }

  // After the corpus: the pieces are used when there is one for every
  // corpus symbol.
  void end_pieces() {
    cell_at_.push_back(cell_pieces_.size());
    place_at_.push_back(place_pieces_.size());
    pieces_ = cell_at_.size() == static_cast<std::size_t>(r_.corpus_symbols) + 1;
  }

  // Whether a filled cell's pieces are made.
  bool has_pieces(const cell_record& c) const { return c.symbol >= 0 && pieces_; }

  void put_name_or_null(std::string_view name) {
    if (name.empty()) {
      out_.put("null");
      return;
    }
    char* p = out_.extend(name.size() + 2);
    p[0] = '"';
    std::memcpy(p + 1, name.data(), name.size());
    p[name.size() + 1] = '"';
  }

  // A number as number() writes it.
  void put_number(double value) {
    if (!std::isfinite(value)) {
      out_.put("null");
      return;
    }
    text_span& kept = numbers_.slot(value);
    if (kept.length) {
      copy_again(kept);
      return;
    }
    const std::size_t before = out_.size();
    convert(value);
    kept = {before, out_.size() - before};
  }

  // The writer's own conversion, put straight into the buffer (Double()
  // converts into an array of its own and puts each character: 11,000
  // instructions more on the grammar example, 2027-01-04).
  void convert(double value) {
    out_.end_at(rapidjson::internal::dtoa(value, out_.free_end(kDoubleRoom),
                                          json_writer::kDefaultMaxDecimalPlaces));
  }

  // The place of a filled cell that is not a corpus symbol, {pattern, pos}.
  void put_place(const cell_record& c) {
    out_.put("{\"pattern\":");
    put_id_or_null(c.pattern, out_);
    out_.put(",\"pos\":");
    out_.number(c.pos);
    out_.put('}');
  }

  // Copies, at the end of the buffer, text written before.
  void copy_again(text_span s) {
    char* p = out_.extend(s.length);  // may move the buffer: the source is taken after
    std::memcpy(p, out_.data() + s.start, s.length);
  }

  // A row's places: the corpus symbols among them in runs of consecutive
  // numbers, each run copied from place_pieces_ at once (the row of an Old
  // pattern is mostly one run), the others written one by one.
  void row_places(const alignment_record& a, int row) {
    bool first = true;
    int from = -1, to = -1;  // the run not written yet
    auto flush = [&] {
      if (from < 0) return;
      if (!first) out_.put(',');
      first = false;
      const std::size_t start = place_at_[from], end = place_at_[to + 1] - 1;
      out_.append(place_pieces_.data() + start, end - start);
      from = -1;
    };
    for (int c = 0; c < a.columns(); ++c) {
      const cell_record& cell = a.cell(c, row);
      if (!cell.filled()) continue;
      if (has_pieces(cell)) {
        if (from >= 0 && cell.symbol == to + 1) {
          to = cell.symbol;
        } else {
          flush();
          from = to = cell.symbol;
        }
        continue;
      }
      flush();
      if (!first) out_.put(',');
      first = false;
      put_place(cell);
    }
    flush();
  }

  // A column's object. The room for all of it is made at once (every cell
  // a corpus symbol's piece at most, or null), and the cells are copied
  // without a test for room each; a cell that is no corpus symbol is
  // written apart.
  void column(const alignment_record& a, int c) {
    const int rows = a.rows();
    const std::size_t room = 32 + static_cast<std::size_t>(rows) * (longest_cell_ + 5);
    char* p = out_.free_end(room);
    if (a.column_hit[c]) {
      std::memcpy(p, "{\"hit\":true,\"cells\":[", 21);
      p += 21;
    } else {
      std::memcpy(p, "{\"hit\":false,\"cells\":[", 22);
      p += 22;
    }
    for (int r = 0; r < rows; ++r) {
      if (r > 0) *p++ = ',';
      const cell_record& cell = a.cell(c, r);
      if (!cell.filled()) {
        std::memcpy(p, "null", 4);
        p += 4;
      } else if (has_pieces(cell)) {
        const std::size_t start = cell_at_[cell.symbol];
        const std::size_t n = cell_at_[cell.symbol + 1] - 1 - start;
        std::memcpy(p, cell_pieces_.data() + start, n);
        p += n;
      } else {
        out_.end_at(p);
        cell_object(cell);
        p = out_.free_end(room);
      }
    }
    std::memcpy(p, "]}", 2);
    out_.end_at(p + 2);
  }

  // An alignment's object, put in the buffer directly (after raw()) with its
  // keys and separators as literals, as the writer would write it.
  void alignment(const alignment_record& a) {
    w_.raw(rapidjson::kObjectType);
    out_.put("{\"id\":");
    out_.number(a.id);
    out_.put(",\"driving_source\":");
    put_id_or_null(a.driving_source, out_);
    out_.put(",\"target_source\":");
    put_id_or_null(a.target_source, out_);
    out_.put(",\"NSC\":");
    put_number(a.NSC);
    out_.put(",\"EC\":");
    put_number(a.EC);
    out_.put(",\"CR\":");
    put_number(a.CR);
    out_.put(",\"CD\":");
    put_number(a.CD);
    out_.put(",\"absolute_p\":");
    put_number(a.absolute_p);
    out_.put(",\"category\":");
    put_name_or_null(category_word(a.category));
    out_.put(",\"parts\":[");
    for (std::size_t i = 0; i < a.parts.size(); ++i) {
      if (i > 0) out_.put(',');
      out_.number(a.parts[i]);
    }
    out_.put("],\"new_symbols\":");
    out_.number(a.new_symbols);
    out_.put(",\"new_symbols_matched\":");
    out_.number(a.new_symbols_matched);
    const int rows = a.rows(), columns = a.columns();
    out_.put(",\"rows\":[");
    for (int r = 0; r < rows; ++r) {
      if (r > 0) out_.put(',');
      out_.put("{\"pattern\":");
      put_id_or_null(a.row_patterns[r], out_);
      out_.put(",\"symbols\":[");
      row_places(a, r);
      out_.put("]}");
    }
    out_.put("],\"columns\":[");
    for (int c = 0; c < columns; ++c) {
      if (c > 0) out_.put(',');
      column(a, c);
    }
    out_.put("]}");
  }

  void ids(const std::vector<int>& list) {
    w_.StartArray();
    for (int id : list) w_.Int(id);
    w_.EndArray();
  }

  void cycle(const cycle_record& c) {
    w_.StartObject();
    w_.int_field("number", c.number);
    w_.key("driving");
    ids(c.driving);
    w_.int64_field("hits_added", c.hits_added);
    w_.int64_field("hit_nodes", c.hit_nodes);
    w_.int64_field("purges", c.purges);
    w_.int64_field("leaves", c.leaves);
    w_.int64_field("formed", c.formed);
    w_.key("refused");
    w_.StartObject();
    for (const auto& [reason, count] : c.refused) {
      w_.plain(reason.data(), reason.size());
      w_.Int64(count);
    }
    w_.EndObject();
    w_.int64_field("duplicates", c.duplicates);
    w_.int64_field("kept", c.kept);
    w_.key("best_CD");
    if (c.has_best) {
      number(c.best_CD);
    } else {
      w_.Null();
    }
    w_.EndObject();
  }

  void new_patterns(const results_record& r) {
    w_.StartArray();
    for (const new_pattern_result& p : r.results) {
      w_.StartObject();
      w_.int_field("pattern", p.id);
      w_.key("windows");
      w_.StartArray();
      for (const window_record& win : p.windows) {
        w_.StartObject();
        w_.int_field("number", win.number);
        w_.int_field("start", win.start);
        w_.int_field("end", win.end);
        w_.key("best_alignments");
        ids(win.best);
        w_.key("cycles");
        w_.StartArray();
        for (const cycle_record& c : win.cycles) cycle(c);
        w_.EndArray();
        w_.EndObject();
      }
      w_.EndArray();
      w_.key("best_alignments");
      ids(p.best);
      w_.int_field("left_out_not_all_new", p.left_out_not_all_new);
      w_.EndObject();
    }
    w_.EndArray();
  }

  void composites(const results_record& r) {
    w_.StartArray();
    for (const composite_record& c : r.composites) {
      w_.StartObject();
      w_.int_field("pattern_number", c.pattern_number);
      w_.int_field("window_number", c.window_number);
      w_.int_field("cycle_number", c.cycle_number);
      w_.bool_field("accepted", c.accepted);
      w_.int_field("alignment", c.alignment);
      w_.EndObject();
    }
    w_.EndArray();
  }

  void probabilities(const probability_record& pr) {
    w_.StartObject();
    w_.key("total_absolute_p");
    number(pr.total_absolute_p);
    w_.key("alternatives");
    w_.StartArray();
    for (const alternative_record& alt : pr.alternatives) {
      w_.StartObject();
      w_.bool_field("contained", alt.contained);
      w_.bool_field("edited", alt.edited);
      w_.key("relative_p");
      if (alt.contained) {
        w_.Null();
      } else {
        number(alt.relative_p);
      }
      w_.key("alignment");
      alignment(alt.alignment);
      w_.EndObject();
    }
    w_.EndArray();
    w_.key("patterns");
    w_.StartArray();
    for (const pattern_probability& p : pr.patterns) {
      w_.StartObject();
      w_.int_field("pattern", p.id);
      w_.key("p");
      number(p.p);
      w_.EndObject();
    }
    w_.EndArray();
    w_.key("symbols");
    w_.StartArray();
    for (const symbol_probability& s : pr.symbols) {
      w_.StartObject();
      w_.key("text");
      text(s.text);
      w_.key("p");
      number(s.p);
      w_.bool_field("inferred", s.inferred);
      w_.EndObject();
    }
    w_.EndArray();
    w_.EndObject();
  }

  const results_record& r_;
  text_buffer out_;
  json_stream stream_;
  json_writer w_;
  json_writer text_writer_;  // of texts written as values of their own
  // The cell object and the place of every corpus symbol, in the order of
  // their numbers, each followed by a comma; at[k]: where that of symbol k
  // starts (and at[corpus symbols]: the end).
  text_buffer cell_pieces_, place_pieces_;
  std::vector<std::size_t> cell_at_, place_at_;
  std::size_t longest_cell_ = 0;  // the longest cell object
  bool pieces_ = false;           // made for every corpus symbol
  number_table numbers_;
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
  auto word = [](const char* name, std::string_view t) {
    return setting_item{k::word, name, false, 0, 0.0, t};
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

std::string_view symbol_type_name(int type) {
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
      return {};
  }
}

std::string_view symbol_status_name(int status) {
  switch (status) {
    case ID:
      return "ID";
    case CONTENTS:
      return "CONTENTS";
    case BM:
      return "BM";
    default:
      return {};
  }
}

std::string_view category_word(int category) {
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
      return {};
  }
}

text_buffer json_record_text(const results_record& record) {
  return record_writer(record).write();
}

}  // namespace kv17
