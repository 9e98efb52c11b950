// The results' part of a run context: the record being collected and the
// files of --json and --html.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "ground/output_file.h"
#include "ground/run_context.h"
#include "results/record.h"

namespace kv17 {

struct requested_output {
  const char* role;  // "JSON file", as messages name it
  std::string path;
  output_file file;
};

struct results_outputs {
  std::string requested_json, requested_html;
  requested_output json{"JSON file", "", {}}, html{"HTML file", "", {}};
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
