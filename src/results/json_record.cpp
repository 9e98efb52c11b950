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
// The build may define this itself; it has to be a string literal, because it initialises a const
// char* below.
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
  // The cast matters where char is signed: a byte such as 0xE2 would otherwise be negative and
  // fail the range tests below. The first byte is read before any bounds check, so i must be less
  // than text.size().
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char b = byte(i);
  // The leading bits of the first byte give the length: 0xxxxxxx is 1, 110xxxxx is 2, 1110xxxx is
  // 3 and 11110xxx is 4. For 0xE2, b >> 4 is 0xE, so n is 3. A continuation byte such as 0x82
  // matches none of them and gives 0.
  std::size_t n = b < 0x80           ? 1
                  : (b >> 5) == 0x6  ? 2
                  : (b >> 4) == 0xE  ? 3
                  : (b >> 3) == 0x1E ? 4
                                     : 0;
  // This has to come before the loop, which reads up to text[i + n - 1].
  if (n == 0 || i + n > text.size()) return 0;
  for (std::size_t k = 1; k < n; ++k)
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
  // 0xC0 and 0xC1 could only start overlong forms of code points below 0x80, which fit in one
  // byte.
  if (n == 2 && b < 0xC2) return 0;
  if (n == 3) {
    const unsigned char c = byte(i + 1);
    // After 0xE0 a second byte below 0xA0 would encode a value under U+0800, which fits in two
    // bytes. After 0xED a second byte of 0xA0 or more lands in the surrogates, U+D800 to U+DFFF.
    if ((b == 0xE0 && c < 0xA0) || (b == 0xED && c >= 0xA0)) return 0;
  }
  if (n == 4) {
    const unsigned char c = byte(i + 1);
    // After 0xF0 a second byte below 0x90 is overlong (under U+10000). The last code point,
    // U+10FFFF, starts F4 8F, so F4 90 and anything above it is out of range.
    if ((b == 0xF0 && c < 0x90) || b > 0xF4 || (b == 0xF4 && c >= 0x90)) return 0;
  }
  return n;
}

// Where RapidJSON's writer puts the record: the end of a text buffer.
struct json_stream {
  using Ch = char;
  // Held by reference, so the buffer must outlive the stream and stay at the same address.
  text_buffer& out;
  void Put(char c) { out.put(c); }
  void Flush() {}
};

// The writer asks for room before it puts characters one at a time (found
// by argument-dependent lookup in place of the library's own).
inline void PutReserve(json_stream& s, std::size_t n) {
  s.out.make_room(n);
}
// Does no bounds check of its own: it relies on a PutReserve call that covered at least as many
// characters.
inline void PutUnsafe(json_stream& s, char c) {
  s.out.put_unchecked(c);
}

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

// RapidJSON's writer, which escapes the texts that need it (everything else
// of the record is put in the buffer directly, see record_writer).
class json_writer : public rapidjson::Writer<json_stream, rapidjson::UTF8<>, rapidjson::UTF8<>,
                                             checked_allocator> {
 public:
  // The base class keeps a pointer to the stream (os_), so the stream must outlive the writer.
  explicit json_writer(json_stream& stream) : Writer(stream) {}
};

// The room the writer's Double() gives a conversion (a char[25]).
constexpr std::size_t kDoubleRoom = 25;

// Writes the record in one pass, no document built in memory: its keys,
// separators and literals copied straight into the buffer, in the order and
// form RapidJSON's writer gives them (no spaces), numbers by the writer's own
// conversion, and texts that need escaping by the writer itself. The
// writer's bookkeeping for every key and value cost 32,000 instructions more
// on the grammar example (2027-01-04).
class record_writer {
 public:
  explicit record_writer(const results_record& r)
      : r_(r),
        out_(size_hint(r)),
        stream_{out_},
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
    out_.put("{\"format\":");
    quoted(kResultsFormat);
    out_.put(",\"version\":");
    lone_text(kProgramVersion);
    provenance(r.provenance);
    run(r);
    out_.put(",\"settings\":");
    if (r.settings_read) {
      settings(r.settings);
    } else {
      out_.put("null");
    }
    out_.put(",\"corpus\":");
    if (r.corpus_read) {
      out_.put(r.costs_prepared ? std::string_view("{\"costs_prepared\":true,\"new\":")
                                : std::string_view("{\"costs_prepared\":false,\"new\":"));
      patterns(r.new_patterns, false);
      out_.put(",\"old\":");
      patterns(r.old_patterns, true);
      end_pieces();
      out_.put(",\"symbol_frequencies\":[");
      for (std::size_t i = 0; i < r.symbol_frequencies.size(); ++i) {
        out_.put(i == 0 ? std::string_view("{\"text\":") : std::string_view(",{\"text\":"));
        lone_text(r.symbol_frequencies[i].first);
        out_.put(",\"fr\":");
        out_.number(r.symbol_frequencies[i].second);
        out_.put('}');
      }
      out_.put("]}");
    } else {
      out_.put("null");
    }
    out_.put(",\"alignments\":[");
    for (std::size_t i = 0; i < r.alignments.size(); ++i) {
      if (i > 0) out_.put(',');
      alignment(r.alignments[i]);
    }
    out_.put("],\"new_patterns\":");
    new_patterns(r);
    out_.put(",\"composite_alignments\":");
    composites(r);
    out_.put(",\"probabilities\":");
    if (r.probabilities_computed) {
      probabilities(r.probabilities);
    } else {
      out_.put("null");
    }
    notes(r);
    statistics(r.statistics);
    out_.put(",\"key\":[");
    for (std::size_t i = 0; i < r.key.size(); ++i) {
      out_.put(i == 0 ? std::string_view("{\"abbreviation\":")
                      : std::string_view(",{\"abbreviation\":"));
      lone_text(r.key[i].first);
      out_.put(",\"text\":");
      lone_text(r.key[i].second);
      out_.put('}');
    }
    out_.put("]}\n");
    return std::move(out_);
  }

 private:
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

  void put_bool(bool on) { on ? out_.put("true") : out_.put("false"); }

  void put_text_or_null(const std::string& t) {
    if (t.empty()) {
      out_.put("null");
    } else {
      lone_text(t);
    }
  }

  void run(const results_record& r) {
    out_.put(",\"run\":{\"status\":");
    if (r.status < 0) {
      out_.put("null");
    } else {
      out_.number(r.status);
    }
    out_.put(",\"complete\":");
    put_bool(r.status == 0);
    out_.put(",\"ended_by\":");
    put_text_or_null(r.fatal_message);
    out_.put(",\"files\":{");
    static constexpr std::string_view kRoles[] = {
        "\"in_file\":", ",\"parameters_file\":", ",\"out_file\":", ",\"latex_file\":"};
    for (std::size_t i = 0; i < r.files.size() && i < 4; ++i) {
      out_.put(kRoles[i]);
      lone_text(r.files[i]);
    }
    out_.put("},\"processing_ended\":");
    put_bool(r.processing_ended);
    out_.put(",\"stopped_at\":");
    if (r.status == 0) {
      out_.put("null");
    } else {
      out_.put("{\"pattern\":");
      out_.number(r.stop_pattern);
      out_.put(",\"window\":");
      out_.number(r.stop_window);
      out_.put(",\"cycle\":");
      out_.number(r.stop_cycle);
      out_.put('}');
    }
    out_.put(",\"signal\":");
    put_id_or_null(r.signal, out_);
    out_.put('}');
  }

  void provenance(const provenance_record& p) {
    out_.put(",\"provenance\":{\"version\":");
    lone_text(kProgramVersion);
    out_.put(",\"command_line\":[");
    for (std::size_t i = 0; i < p.command_line.size(); ++i) {
      if (i > 0) out_.put(',');
      lone_text(p.command_line[i]);
    }
    out_.put("],\"corpus_sha256\":");
    put_text_or_null(p.corpus_sha256);
    out_.put(",\"parameters_sha256\":");
    put_text_or_null(p.parameters_sha256);
    out_.put(",\"date\":");
    put_text_or_null(p.date);
    out_.put(",\"timestamp\":");
    put_text_or_null(p.timestamp);
    out_.put(",\"source_date_epoch\":");
    put_bool(p.source_date_epoch);
    out_.put('}');
  }

  void notes(const results_record& r) {
    out_.put(",\"notes\":[");
    for (std::size_t i = 0; i < r.notes.size(); ++i) {
      const note_record& n = r.notes[i];
      out_.put(i == 0 ? std::string_view("{\"text\":") : std::string_view(",{\"text\":"));
      lone_text(n.text);
      out_.put(",\"pattern\":");
      out_.number(n.pattern);
      out_.put(",\"window\":");
      out_.number(n.window);
      out_.put(",\"cycle\":");
      out_.number(n.cycle);
      out_.put('}');
    }
    out_.put(']');
  }

  void statistics(const statistics_record& s) {
    out_.put(",\"statistics\":");
    if (!s.known) {
      out_.put("null");
      return;
    }
    out_.put("{\"original_alphabet_size\":");
    out_.number(s.original_alphabet_size);
    out_.put(",\"current_alphabet_size\":");
    out_.number(s.current_alphabet_size);
    out_.put(",\"old_patterns\":");
    out_.number(s.old_patterns);
    out_.put(",\"final_alignments\":");
    out_.number(s.final_alignments);
    out_.put(",\"new_patterns\":");
    out_.number(s.new_patterns);
    out_.put(",\"new_symbols\":");
    out_.number(s.new_symbols);
    out_.put(",\"old_symbols\":");
    out_.number(s.old_symbols);
    out_.put('}');
  }

  void settings(const settings_t& s) {
    out_.put('{');
    bool first = true;
    for (const setting_item& item : setting_items(s)) {
      if (!first) out_.put(',');
      first = false;
      out_.put('"');
      out_.put(std::string_view(item.name));  // a keyword: nothing to escape
      out_.put("\":");
      switch (item.kind) {
        case setting_item::on_off:
          put_bool(item.on);
          break;
        case setting_item::integer:
          out_.number(item.number);
          break;
        case setting_item::real:
          put_number(item.value);
          break;
        case setting_item::word:
          lone_text(item.text);
          break;
      }
    }
    out_.put('}');
  }

  void patterns(const std::vector<pattern_record>& list, bool is_old) {
    out_.put('[');
    for (const pattern_record& p : list) {
      out_.put(&p == list.data() ? std::string_view("{\"id\":") : std::string_view(",{\"id\":"));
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
        // The pieces are found by the symbols' numbers: made in any other
        // order, they are not used.
        in_order_ = in_order_ && cell_at_.size() == static_cast<std::size_t>(p.first_symbol) + i;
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
    out_.put(']');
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
    pieces_ = in_order_ && cell_at_.size() == static_cast<std::size_t>(r_.corpus_symbols) + 1;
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

  // A list of identifiers, put in the buffer directly.
  void put_ids(const std::vector<int>& list) {
    out_.put('[');
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (i > 0) out_.put(',');
      out_.number(list[i]);
    }
    out_.put(']');
  }

  void cycle(const cycle_record& c) {
    out_.put("{\"number\":");
    out_.number(c.number);
    out_.put(",\"driving\":");
    put_ids(c.driving);
    out_.put(",\"hits_added\":");
    out_.number(c.hits_added);
    out_.put(",\"hit_nodes\":");
    out_.number(c.hit_nodes);
    out_.put(",\"purges\":");
    out_.number(c.purges);
    out_.put(",\"leaves\":");
    out_.number(c.leaves);
    out_.put(",\"formed\":");
    out_.number(c.formed);
    out_.put(",\"refused\":{");
    for (std::size_t i = 0; i < c.refused.size(); ++i) {
      if (i > 0) out_.put(',');
      out_.put('"');
      out_.put(c.refused[i].first);  // a name of this program: nothing to escape
      out_.put("\":");
      out_.number(c.refused[i].second);
    }
    out_.put("},\"duplicates\":");
    out_.number(c.duplicates);
    out_.put(",\"kept\":");
    out_.number(c.kept);
    out_.put(",\"best_CD\":");
    if (c.has_best) {
      put_number(c.best_CD);
    } else {
      out_.put("null");
    }
    out_.put('}');
  }

  // The New patterns' entries, put in the buffer directly (after raw()), as
  // the writer would write them.
  void new_patterns(const results_record& r) {
    out_.put('[');
    for (std::size_t k = 0; k < r.results.size(); ++k) {
      const new_pattern_result& p = r.results[k];
      if (k > 0) out_.put(',');
      out_.put("{\"pattern\":");
      out_.number(p.id);
      out_.put(",\"windows\":[");
      for (std::size_t i = 0; i < p.windows.size(); ++i) {
        const window_record& win = p.windows[i];
        if (i > 0) out_.put(',');
        out_.put("{\"number\":");
        out_.number(win.number);
        out_.put(",\"start\":");
        out_.number(win.start);
        out_.put(",\"end\":");
        out_.number(win.end);
        out_.put(",\"best_alignments\":");
        put_ids(win.best);
        out_.put(",\"cycles\":[");
        for (std::size_t n = 0; n < win.cycles.size(); ++n) {
          if (n > 0) out_.put(',');
          cycle(win.cycles[n]);
        }
        out_.put("]}");
      }
      out_.put("],\"best_alignments\":");
      put_ids(p.best);
      out_.put(",\"left_out_not_all_new\":");
      out_.number(p.left_out_not_all_new);
      out_.put('}');
    }
    out_.put(']');
  }

  void composites(const results_record& r) {
    out_.put('[');
    for (std::size_t i = 0; i < r.composites.size(); ++i) {
      const composite_record& c = r.composites[i];
      out_.put(i == 0 ? std::string_view("{\"pattern_number\":")
                      : std::string_view(",{\"pattern_number\":"));
      out_.number(c.pattern_number);
      out_.put(",\"window_number\":");
      out_.number(c.window_number);
      out_.put(",\"cycle_number\":");
      out_.number(c.cycle_number);
      out_.put(",\"accepted\":");
      put_bool(c.accepted);
      out_.put(",\"alignment\":");
      out_.number(c.alignment);
      out_.put('}');
    }
    out_.put(']');
  }

  void probabilities(const probability_record& pr) {
    out_.put("{\"total_absolute_p\":");
    put_number(pr.total_absolute_p);
    out_.put(",\"alternatives\":[");
    for (std::size_t i = 0; i < pr.alternatives.size(); ++i) {
      const alternative_record& alt = pr.alternatives[i];
      out_.put(i == 0 ? std::string_view("{\"contained\":") : std::string_view(",{\"contained\":"));
      put_bool(alt.contained);
      out_.put(",\"edited\":");
      put_bool(alt.edited);
      out_.put(",\"relative_p\":");
      if (alt.contained) {
        out_.put("null");
      } else {
        put_number(alt.relative_p);
      }
      out_.put(",\"alignment\":");
      alignment(alt.alignment);
      out_.put('}');
    }
    out_.put("],\"patterns\":[");
    for (std::size_t i = 0; i < pr.patterns.size(); ++i) {
      out_.put(i == 0 ? std::string_view("{\"pattern\":") : std::string_view(",{\"pattern\":"));
      out_.number(pr.patterns[i].id);
      out_.put(",\"p\":");
      put_number(pr.patterns[i].p);
      out_.put('}');
    }
    out_.put("],\"symbols\":[");
    for (std::size_t i = 0; i < pr.symbols.size(); ++i) {
      const symbol_probability& sp = pr.symbols[i];
      out_.put(i == 0 ? std::string_view("{\"text\":") : std::string_view(",{\"text\":"));
      lone_text(sp.text);
      out_.put(",\"p\":");
      put_number(sp.p);
      out_.put(",\"inferred\":");
      put_bool(sp.inferred);
      out_.put('}');
    }
    out_.put("]}");
  }

  const results_record& r_;
  text_buffer out_;
  json_stream stream_;
  json_writer text_writer_;  // of texts written as values of their own
  // The cell object and the place of every corpus symbol, in the order of
  // their numbers, each followed by a comma; at[k]: where that of symbol k
  // starts (and at[corpus symbols]: the end).
  text_buffer cell_pieces_, place_pieces_;
  std::vector<std::size_t> cell_at_, place_at_;
  std::size_t longest_cell_ = 0;  // the longest cell object
  bool in_order_ = true;          // made in the order of the symbols' numbers
  bool pieces_ = false;           // made for every corpus symbol, in that order
  number_table numbers_;
};

}  // namespace

std::vector<setting_item> setting_items(const settings_t& s) {
  using k = setting_item;
  // These helpers fill setting_item by position (kind, name, on, number, value, text), so
  // reordering its fields means changing all four.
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
  // Also fixes the order of the keys in "settings". Both two-way words have a fallback: any
  // ALIGNMENT_FORMAT but 'H' reads VERTICAL, and any ORIENTATION but 1 reads LANDSCAPE.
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

// An unknown value gives an empty view, which name_or_null() turns into null. The names point to
// literals, so they stay valid for the whole run.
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

// The temporary writer lasts until the end of the statement, and the buffer is moved out of it
// before then.
text_buffer json_record_text(const results_record& record) {
  return record_writer(record).write();
}

}  // namespace kv17
