#include "results/json_record.h"

#include <cmath>
#include <cstdint>
#include <memory_resource>
#include <new>
#include <nlohmann/json.hpp>
#include <utility>

#include "model/sequence.h"
#include "model/symbol.h"

namespace kv17 {

namespace {

// While a record is built, its many small objects come from one buffer that
// is let go as a whole afterwards (building the document piece by piece from
// the general heap costs more than the run of a small example).
std::pmr::memory_resource* record_arena = nullptr;

std::pmr::memory_resource* arena_or_heap() {
  return record_arena ? record_arena : std::pmr::new_delete_resource();
}

template <typename T>
struct arena_allocator {
  using value_type = T;
  arena_allocator() = default;
  template <typename U>
  arena_allocator(const arena_allocator<U>&) {}
  T* allocate(std::size_t n) {
    return static_cast<T*>(arena_or_heap()->allocate(n * sizeof(T), alignof(T)));
  }
  void deallocate(T* p, std::size_t n) {
    arena_or_heap()->deallocate(p, n * sizeof(T), alignof(T));
  }
  template <typename U>
  bool operator==(const arena_allocator<U>&) const {
    return true;
  }
};

// The record's document: ordered (its fields stay in the order written),
// its strings and containers allocated from the arena while one is set.
using arena_string = std::basic_string<char, std::char_traits<char>, arena_allocator<char>>;
using json = nlohmann::basic_json<nlohmann::ordered_map, std::vector, arena_string, bool,
                                  std::int64_t, std::uint64_t, double, arena_allocator>;

#ifndef KV17_VERSION
#define KV17_VERSION "unknown"
#endif

// The version KV17 --version prints.
constexpr const char* kProgramVersion = KV17_VERSION;

// Objects and arrays are given their room before they are filled: growing
// an object one field at a time copies every key it already has.
json object_with_room(std::size_t fields) {
  json j = json::object();
  j.get_ref<json::object_t&>().reserve(fields);
  return j;
}

json array_with_room(std::size_t items) {
  json j = json::array();
  j.get_ref<json::array_t&>().reserve(items);
  return j;
}

json name_or_null(const char* name) {
  return name ? json(name) : json(nullptr);
}

json number(double value) {
  return std::isfinite(value) ? json(value) : json(nullptr);
}

json id_or_null(int id) {
  return id ? json(id) : json(nullptr);
}

// Adds a field at the end of an object. Every field of the record is added
// once, so there is no need to look for an earlier one of the same name.
template <typename Json, typename Value>
void put(Json& object, const char* key, Value&& value) {
  object.template get_ref<typename Json::object_t&>().emplace_back(
      key, Json(std::forward<Value>(value)));
}

template <typename json>
json settings_as(const settings_t& s) {
  json j = json::object();
  j.template get_ref<typename json::object_t&>().reserve(37);
  put(j, "PROBABILITIES", s.PROBABILITIES);
  put(j, "SHOW_AL_STRUCTURE", s.SHOW_AL_STRUCTURE);
  put(j, "SHOW_HIT_STRUCTURE", s.SHOW_HIT_STRUCTURE);
  put(j, "SHOW_UNSELECTED_ALIGNMENTS", s.SHOW_UNSELECTED_ALIGNMENTS);
  put(j, "VERBOSE", s.VERBOSE);
  put(j, "USE_ABBREVIATIONS", s.USE_ABBREVIATIONS);
  put(j, "SHOW_ALL_PARSING_ALIGNMENTS", s.SHOW_ALL_PARSING_ALIGNMENTS);
  put(j, "ID_C_SYMBOL_CONSTRAINT", s.ID_C_SYMBOL_CONSTRAINT);
  put(j, "RECOGNISE_BRACKETS", s.RECOGNISE_BRACKETS);
  put(j, "RECOGNISE_XML_BRACKETS", s.RECOGNISE_XML_BRACKETS);
  put(j, "BRACKETS_ID_SYMBOL_CONSTRAINT", s.BRACKETS_ID_SYMBOL_CONSTRAINT);
  put(j, "MATCH_ALL_DATA_SYMBOLS", s.MATCH_ALL_DATA_SYMBOLS);
  put(j, "MATCH_ALL_DATA_SYMBOLS_IN_COMPOSITE_ALIGNMENTS",
      s.MATCH_ALL_DATA_SYMBOLS_IN_COMPOSITE_ALIGNMENTS);
  put(j, "MATCH_ALL_DATA_SYMBOLS_IN_HIERARCHICAL_ALIGNMENTS",
      s.MATCH_ALL_DATA_SYMBOLS_IN_HIERARCHICAL_ALIGNMENTS);
  put(j, "MATCH_ALL_NEW_SYMBOLS", s.MATCH_ALL_NEW_SYMBOLS);
  put(j, "COMBINE_ALIGNMENTS", s.COMBINE_ALIGNMENTS);
  put(j, "ONLY_ONE_NEW_PATTERN_IN_EACH_ALIGNMENT", s.ONLY_ONE_NEW_PATTERN_IN_EACH_ALIGNMENT);
  put(j, "ALIGNMENT_FORMAT", s.ALIGNMENT_FORMAT == 'H' ? "HORIZONTAL" : "VERTICAL");
  put(j, "HIT_STRUCTURE_ROWS", s.HIT_STRUCTURE_ROWS);
  put(j, "FAIL_SCORE", s.FAIL_SCORE);
  put(j, "COST_FACTOR", std::isfinite(s.COST_FACTOR) ? json(s.COST_FACTOR) : json(nullptr));
  put(j, "KEEP_ROWS", s.KEEP_ROWS);
  put(j, "DRIVING_KEEP_ROWS", s.DRIVING_KEEP_ROWS);
  put(j, "BEST_ALIGNMENT_PRINT_LIMIT", s.BEST_ALIGNMENT_PRINT_LIMIT);
  put(j, "FIGURE_ID", static_cast<const char*>(s.FIGURE_ID));
  put(j, "MAX_NEW_GAP", s.MAX_NEW_GAP);
  put(j, "MAX_OLD_GAP", s.MAX_OLD_GAP);
  put(j, "MAX_UNSUPPORTED_CYCLES", s.MAX_UNSUPPORTED_CYCLES);
  put(j, "MAX_ALIGNMENTS_IN_ONE_CYCLE", s.MAX_ALIGNMENTS_IN_ONE_CYCLE);
  put(j, "ORIENTATION", s.ORIENTATION == 1 ? "PORTRAIT" : "LANDSCAPE");
  put(j, "WRITE_AL_CHARS_LENGTH", s.WRITE_AL_CHARS_LENGTH);
  put(j, "WRITE_SECTION_CHARS_LENGTH", s.WRITE_SECTION_CHARS_LENGTH);
  put(j, "MINIMUM_FONT_HEIGHT", s.MINIMUM_FONT_HEIGHT);
  put(j, "MAXIMUM_FONT_HEIGHT", s.MAXIMUM_FONT_HEIGHT);
  put(j, "WINDOW_SIZE", s.WINDOW_SIZE);
  put(j, "COMBINATION_LIMIT", s.COMBINATION_LIMIT);
  put(j, "AUDIT_TRAIL", s.AUDIT_TRAIL);
  return j;
}

json pattern_json(const pattern_record& p, bool is_old) {
  json j = object_with_room(4);
  put(j, "id", p.id);
  put(j, "frequency", p.frequency);
  if (is_old) put(j, "coding_cost", number(p.coding_cost));
  json symbols = array_with_room(p.symbols.size());
  for (const symbol_record& s : p.symbols) {
    json sj = object_with_room(4);
    put(sj, "text", s.text.c_str());
    put(sj, "type", name_or_null(symbol_type_name(s.type)));
    put(sj, "status", name_or_null(symbol_status_name(s.status)));
    put(sj, "bit_cost", number(s.bit_cost));
    symbols.push_back(std::move(sj));
  }
  put(j, "symbols", std::move(symbols));
  return j;
}

json cell_json(const cell_record& c) {
  if (!c.filled()) return nullptr;
  // [text, pattern, position]: the most numerous value of the record, kept
  // short.
  json j = array_with_room(3);
  j.push_back(c.text.c_str());
  j.push_back(id_or_null(c.pattern > 0 ? c.pattern : 0));
  j.push_back(c.pos);
  return j;
}

json alignment_json(const alignment_record& a) {
  json j = object_with_room(11);
  put(j, "id", a.id);
  put(j, "driving_source", id_or_null(a.driving_source));
  put(j, "target_source", id_or_null(a.target_source));
  put(j, "NSC", number(a.NSC));
  put(j, "EC", number(a.EC));
  put(j, "CR", number(a.CR));
  put(j, "CD", number(a.CD));
  put(j, "absolute_p", number(a.absolute_p));
  put(j, "category", name_or_null(category_word(a.category)));
  json rows = array_with_room(a.row_patterns.size());
  for (size_t r = 0; r < a.row_patterns.size(); ++r) {
    json row = object_with_room(2);
    put(row, "pattern", id_or_null(a.row_patterns[r]));
    json symbols = array_with_room(a.columns.size());
    for (const column_record& c : a.columns)
      if (r < c.cells.size() && c.cells[r].filled()) symbols.push_back(c.cells[r].pos);
    put(row, "symbols", std::move(symbols));
    rows.push_back(std::move(row));
  }
  put(j, "rows", std::move(rows));
  json columns = array_with_room(a.columns.size());
  for (const column_record& c : a.columns) {
    json cj = object_with_room(2);
    put(cj, "hit", c.hit);
    json cells = array_with_room(c.cells.size());
    for (const cell_record& cell : c.cells) cells.push_back(cell_json(cell));
    put(cj, "cells", std::move(cells));
    columns.push_back(std::move(cj));
  }
  put(j, "columns", std::move(columns));
  return j;
}

json ids_json(const std::vector<int>& ids) {
  json j = array_with_room(ids.size());
  for (int id : ids) j.push_back(id);
  return j;
}

json probabilities_json(const probability_record& pr) {
  json j = object_with_room(4);
  put(j, "total_absolute_p", number(pr.total_absolute_p));
  json alternatives = array_with_room(pr.alternatives.size());
  for (const alternative_record& alt : pr.alternatives) {
    json aj = object_with_room(4);
    put(aj, "contained", alt.contained);
    put(aj, "edited", alt.edited);
    put(aj, "relative_p", alt.contained ? json(nullptr) : number(alt.relative_p));
    put(aj, "alignment", alignment_json(alt.alignment));
    alternatives.push_back(std::move(aj));
  }
  put(j, "alternatives", std::move(alternatives));
  json patterns = array_with_room(pr.patterns.size());
  for (const pattern_probability& p : pr.patterns)
    patterns.push_back(json{{"pattern", p.id}, {"p", number(p.p)}});
  put(j, "patterns", std::move(patterns));
  json symbols = array_with_room(pr.symbols.size());
  for (const symbol_probability& s : pr.symbols)
    symbols.push_back(json{{"text", s.text.c_str()}, {"p", number(s.p)}, {"inferred", s.inferred}});
  put(j, "symbols", std::move(symbols));
  return j;
}

// The whole record as a document.
json json_record_document(const results_record& r) {
  json j = object_with_room(9);
  put(j, "format", kResultsFormat);
  put(j, "version", kProgramVersion);
  json run = object_with_room(5);
  put(run, "status", r.status < 0 ? json(nullptr) : json(r.status));
  put(run, "complete", r.status == 0);
  put(run, "ended_by", r.fatal_message.empty() ? json(nullptr) : json(r.fatal_message.c_str()));
  json files = json::object();
  static const char* const kRoles[] = {"in_file", "parameters_file", "out_file", "latex_file"};
  for (size_t i = 0; i < r.files.size() && i < 4; ++i) files[kRoles[i]] = r.files[i].c_str();
  put(run, "files", std::move(files));
  put(run, "processing_ended", r.processing_ended);
  put(j, "run", std::move(run));
  put(j, "settings", r.settings_read ? settings_as<json>(r.settings) : json(nullptr));
  if (r.corpus_read) {
    json corpus = object_with_room(3);
    put(corpus, "costs_prepared", r.costs_prepared);
    json news = array_with_room(r.new_patterns.size());
    for (const pattern_record& p : r.new_patterns) news.push_back(pattern_json(p, false));
    json olds = array_with_room(r.old_patterns.size());
    for (const pattern_record& p : r.old_patterns) olds.push_back(pattern_json(p, true));
    put(corpus, "new", std::move(news));
    put(corpus, "old", std::move(olds));
    put(j, "corpus", std::move(corpus));
  } else {
    put(j, "corpus", nullptr);
  }
  json alignments = array_with_room(r.alignments.size());
  for (const alignment_record& a : r.alignments) alignments.push_back(alignment_json(a));
  put(j, "alignments", std::move(alignments));
  json results = array_with_room(r.results.size());
  for (const new_pattern_result& p : r.results) {
    json pj = object_with_room(3);
    put(pj, "pattern", p.id);
    json windows = array_with_room(p.windows.size());
    for (const window_record& w : p.windows) {
      json wj = object_with_room(4);
      put(wj, "number", w.number);
      put(wj, "start", w.start);
      put(wj, "end", w.end);
      put(wj, "best_alignments", ids_json(w.best));
      windows.push_back(std::move(wj));
    }
    put(pj, "windows", std::move(windows));
    put(pj, "best_alignments", ids_json(p.best));
    results.push_back(std::move(pj));
  }
  put(j, "new_patterns", std::move(results));
  json composites = array_with_room(r.composites.size());
  for (const composite_record& c : r.composites) {
    json cj = object_with_room(5);
    put(cj, "pattern_number", c.pattern_number);
    put(cj, "window_number", c.window_number);
    put(cj, "cycle_number", c.cycle_number);
    put(cj, "accepted", c.accepted);
    put(cj, "alignment", c.alignment);
    composites.push_back(std::move(cj));
  }
  put(j, "composite_alignments", std::move(composites));
  put(j, "probabilities",
      r.probabilities_computed ? probabilities_json(r.probabilities) : json(nullptr));
  // Texts of the corpus are bytes; any that are not UTF-8 are replaced so
  // that the record stays valid JSON.
  return j;
}

}  // namespace

nlohmann::ordered_json settings_json(const settings_t& s) {
  return settings_as<nlohmann::ordered_json>(s);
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

std::string json_record_text(const results_record& r) {
  std::pmr::monotonic_buffer_resource arena(64 * 1024);
  record_arena = &arena;
  // Every byte of the document is in the arena, which lets all of it go at
  // once: the document is not taken apart piece by piece.
  alignas(json) unsigned char room[sizeof(json)];
  json* document = new (room) json(json_record_document(r));
  // Texts of the corpus are bytes; any that are not UTF-8 are replaced so
  // that the record stays valid JSON.
  std::string result;
  {
    arena_string text = document->dump(-1, ' ', false, json::error_handler_t::replace);
    result.assign(text.data(), text.size());
  }
  result += '\n';
  record_arena = nullptr;
  return result;
}

}  // namespace kv17
