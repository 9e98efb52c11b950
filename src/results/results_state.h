// The results' part of a run context: the record being collected and the
// files of --json and --html.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "ground/run_context.h"
#include "results/record.h"

namespace kv17 {

struct output_file {
  const char* role;  // "JSON file", as messages name it
  std::string path;
  FILE* file = nullptr;
  bool created = false;  // the file did not exist before this run
};

struct results_outputs {
  std::string requested_json, requested_html;
  output_file json{"JSON file", "", nullptr, false}, html{"HTML file", "", nullptr, false};
  std::unique_ptr<results_record> record;
  std::string open_failure;  // "KV17: cannot open <file>: <reason>"
};

struct results_state {
  // The record the collection points fill, or none (no --json or --html):
  // set by collect_results.
  results_record* collected = nullptr;
  results_outputs outputs;
};

}  // namespace kv17
