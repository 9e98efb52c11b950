#include "results/json_record.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "model/sequence.h"
#include "model/symbol.h"

namespace kv17 {

namespace {

using json = nlohmann::ordered_json;

// The version the report's banner names.
constexpr const char* kProgramVersion = "3.1";

json name_or_null(const char* name) {
  return name ? json(name) : json(nullptr);
}

json number(double value) {
  return std::isfinite(value) ? json(value) : json(nullptr);
}

json id_or_null(int id) {
  return id ? json(id) : json(nullptr);
}

}  // namespace

json settings_json(const settings_t& s) {
  json j;
  j["PROBABILITIES"] = s.PROBABILITIES;
  j["SHOW_AL_STRUCTURE"] = s.SHOW_AL_STRUCTURE;
  j["SHOW_HIT_STRUCTURE"] = s.SHOW_HIT_STRUCTURE;
  j["SHOW_UNSELECTED_ALIGNMENTS"] = s.SHOW_UNSELECTED_ALIGNMENTS;
  j["VERBOSE"] = s.VERBOSE;
  j["USE_ABBREVIATIONS"] = s.USE_ABBREVIATIONS;
  j["SHOW_ALL_PARSING_ALIGNMENTS"] = s.SHOW_ALL_PARSING_ALIGNMENTS;
  j["ID_C_SYMBOL_CONSTRAINT"] = s.ID_C_SYMBOL_CONSTRAINT;
  j["RECOGNISE_BRACKETS"] = s.RECOGNISE_BRACKETS;
  j["RECOGNISE_XML_BRACKETS"] = s.RECOGNISE_XML_BRACKETS;
  j["BRACKETS_ID_SYMBOL_CONSTRAINT"] = s.BRACKETS_ID_SYMBOL_CONSTRAINT;
  j["MATCH_ALL_DATA_SYMBOLS"] = s.MATCH_ALL_DATA_SYMBOLS;
  j["MATCH_ALL_DATA_SYMBOLS_IN_COMPOSITE_ALIGNMENTS"] =
      s.MATCH_ALL_DATA_SYMBOLS_IN_COMPOSITE_ALIGNMENTS;
  j["MATCH_ALL_DATA_SYMBOLS_IN_HIERARCHICAL_ALIGNMENTS"] =
      s.MATCH_ALL_DATA_SYMBOLS_IN_HIERARCHICAL_ALIGNMENTS;
  j["MATCH_ALL_NEW_SYMBOLS"] = s.MATCH_ALL_NEW_SYMBOLS;
  j["COMBINE_ALIGNMENTS"] = s.COMBINE_ALIGNMENTS;
  j["ONLY_ONE_NEW_PATTERN_IN_EACH_ALIGNMENT"] = s.ONLY_ONE_NEW_PATTERN_IN_EACH_ALIGNMENT;
  j["ALIGNMENT_FORMAT"] = s.ALIGNMENT_FORMAT == 'H' ? "HORIZONTAL" : "VERTICAL";
  j["HIT_STRUCTURE_ROWS"] = s.HIT_STRUCTURE_ROWS;
  j["FAIL_SCORE"] = s.FAIL_SCORE;
  j["COST_FACTOR"] = number(s.COST_FACTOR);
  j["KEEP_ROWS"] = s.KEEP_ROWS;
  j["DRIVING_KEEP_ROWS"] = s.DRIVING_KEEP_ROWS;
  j["BEST_ALIGNMENT_PRINT_LIMIT"] = s.BEST_ALIGNMENT_PRINT_LIMIT;
  j["FIGURE_ID"] = std::string(s.FIGURE_ID);
  j["MAX_NEW_GAP"] = s.MAX_NEW_GAP;
  j["MAX_OLD_GAP"] = s.MAX_OLD_GAP;
  j["MAX_UNSUPPORTED_CYCLES"] = s.MAX_UNSUPPORTED_CYCLES;
  j["MAX_ALIGNMENTS_IN_ONE_CYCLE"] = s.MAX_ALIGNMENTS_IN_ONE_CYCLE;
  j["ORIENTATION"] = s.ORIENTATION == 1 ? "PORTRAIT" : "LANDSCAPE";
  j["WRITE_AL_CHARS_LENGTH"] = s.WRITE_AL_CHARS_LENGTH;
  j["WRITE_SECTION_CHARS_LENGTH"] = s.WRITE_SECTION_CHARS_LENGTH;
  j["MINIMUM_FONT_HEIGHT"] = number(s.MINIMUM_FONT_HEIGHT);
  j["MAXIMUM_FONT_HEIGHT"] = number(s.MAXIMUM_FONT_HEIGHT);
  j["WINDOW_SIZE"] = s.WINDOW_SIZE;
  j["COMBINATION_LIMIT"] = s.COMBINATION_LIMIT;
  j["AUDIT_TRAIL"] = s.AUDIT_TRAIL;
  return j;
}

namespace {

json pattern_json(const pattern_record& p, bool is_old) {
  json j;
  j["id"] = p.id;
  j["frequency"] = p.frequency;
  if (is_old) j["coding_cost"] = number(p.coding_cost);
  json symbols = json::array();
  for (const symbol_record& s : p.symbols) {
    json sj;
    sj["text"] = s.text;
    sj["type"] = name_or_null(symbol_type_name(s.type));
    sj["status"] = name_or_null(symbol_status_name(s.status));
    sj["bit_cost"] = number(s.bit_cost);
    symbols.push_back(std::move(sj));
  }
  j["symbols"] = std::move(symbols);
  return j;
}

json cell_json(const cell_record& c) {
  if (!c.filled()) return nullptr;
  json j;
  j["text"] = c.text;
  j["pattern"] = id_or_null(c.pattern > 0 ? c.pattern : 0);
  j["pos"] = c.pos;
  return j;
}

json alignment_json(const alignment_record& a) {
  json j;
  j["id"] = a.id;
  j["driving_source"] = id_or_null(a.driving_source);
  j["target_source"] = id_or_null(a.target_source);
  j["NSC"] = number(a.NSC);
  j["EC"] = number(a.EC);
  j["CR"] = number(a.CR);
  j["CD"] = number(a.CD);
  j["absolute_p"] = number(a.absolute_p);
  j["category"] = name_or_null(category_word(a.category));
  json rows = json::array();
  for (size_t r = 0; r < a.row_patterns.size(); ++r) {
    json row;
    row["pattern"] = id_or_null(a.row_patterns[r]);
    json symbols = json::array();
    for (const column_record& c : a.columns)
      if (r < c.cells.size() && c.cells[r].filled()) symbols.push_back(c.cells[r].pos);
    row["symbols"] = std::move(symbols);
    rows.push_back(std::move(row));
  }
  j["rows"] = std::move(rows);
  json columns = json::array();
  for (const column_record& c : a.columns) {
    json cj;
    cj["hit"] = c.hit;
    json cells = json::array();
    for (const cell_record& cell : c.cells) cells.push_back(cell_json(cell));
    cj["cells"] = std::move(cells);
    columns.push_back(std::move(cj));
  }
  j["columns"] = std::move(columns);
  return j;
}

json alignments_json(const std::vector<alignment_record>& list) {
  json j = json::array();
  for (const alignment_record& a : list) j.push_back(alignment_json(a));
  return j;
}

json probabilities_json(const probability_record& pr) {
  json j;
  j["total_absolute_p"] = number(pr.total_absolute_p);
  json alternatives = json::array();
  for (const alternative_record& alt : pr.alternatives) {
    json aj;
    aj["contained"] = alt.contained;
    aj["edited"] = alt.edited;
    aj["relative_p"] = alt.contained ? json(nullptr) : number(alt.relative_p);
    aj["alignment"] = alignment_json(alt.alignment);
    alternatives.push_back(std::move(aj));
  }
  j["alternatives"] = std::move(alternatives);
  json patterns = json::array();
  for (const pattern_probability& p : pr.patterns)
    patterns.push_back(json{{"pattern", p.id}, {"p", number(p.p)}});
  j["patterns"] = std::move(patterns);
  json symbols = json::array();
  for (const symbol_probability& s : pr.symbols)
    symbols.push_back(json{{"text", s.text}, {"p", number(s.p)}, {"inferred", s.inferred}});
  j["symbols"] = std::move(symbols);
  return j;
}

}  // namespace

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
  json j;
  j["format"] = kResultsFormat;
  j["version"] = kProgramVersion;
  json run;
  run["status"] = r.status < 0 ? json(nullptr) : json(r.status);
  run["complete"] = r.status == 0;
  run["ended_by"] = r.fatal_message.empty() ? json(nullptr) : json(r.fatal_message);
  json files = json::object();
  static const char* const kRoles[] = {"in_file", "parameters_file", "out_file", "latex_file"};
  for (size_t i = 0; i < r.files.size() && i < 4; ++i) files[kRoles[i]] = r.files[i];
  run["files"] = std::move(files);
  run["processing_ended"] = r.processing_ended;
  j["run"] = std::move(run);
  j["settings"] = r.settings_read ? settings_json(r.settings) : json(nullptr);
  if (r.corpus_read) {
    json corpus;
    corpus["costs_prepared"] = r.costs_prepared;
    json news = json::array();
    for (const pattern_record& p : r.new_patterns) news.push_back(pattern_json(p, false));
    json olds = json::array();
    for (const pattern_record& p : r.old_patterns) olds.push_back(pattern_json(p, true));
    corpus["new"] = std::move(news);
    corpus["old"] = std::move(olds);
    j["corpus"] = std::move(corpus);
  } else {
    j["corpus"] = nullptr;
  }
  json results = json::array();
  for (const new_pattern_result& p : r.results) {
    json pj;
    pj["pattern"] = p.id;
    json windows = json::array();
    for (const window_record& w : p.windows) {
      json wj;
      wj["number"] = w.number;
      wj["start"] = w.start;
      wj["end"] = w.end;
      wj["best_alignments"] = alignments_json(w.best);
      windows.push_back(std::move(wj));
    }
    pj["windows"] = std::move(windows);
    pj["best_alignments"] = alignments_json(p.best);
    results.push_back(std::move(pj));
  }
  j["new_patterns"] = std::move(results);
  json composites = json::array();
  for (const composite_record& c : r.composites) {
    json cj;
    cj["pattern_number"] = c.pattern_number;
    cj["window_number"] = c.window_number;
    cj["cycle_number"] = c.cycle_number;
    cj["accepted"] = c.accepted;
    cj["alignment"] = alignment_json(c.alignment);
    composites.push_back(std::move(cj));
  }
  j["composite_alignments"] = std::move(composites);
  j["probabilities"] =
      r.probabilities_computed ? probabilities_json(r.probabilities) : json(nullptr);
  // Texts of the corpus are bytes; any that are not UTF-8 are replaced so
  // that the record stays valid JSON.
  return j.dump(1, ' ', false, json::error_handler_t::replace) + "\n";
}

}  // namespace kv17
