#include "results/outputs.h"

#include <cstdio>
#include <memory>

#include "ground/failure.h"
#include "results/html_view.h"
#include "results/json_record.h"
#include "results/record.h"
#include "search/combination.h"

namespace kv17 {

namespace {

struct output_file {
  std::string path;
  FILE* file = nullptr;
};

struct results_outputs {
  std::string requested_json, requested_html;
  output_file json, html;
  std::unique_ptr<results_record> record;
};
results_outputs outputs;

void close_outputs() {
  for (output_file* f : {&outputs.json, &outputs.html}) {
    if (f->file) fclose(f->file);
    f->file = nullptr;
  }
  outputs.record.reset();
  collected_results = nullptr;
  composite_observer = nullptr;
}

// Writes text to an output file and closes it; false when any of it failed.
bool write_and_close(output_file& f, const std::string& text) {
  if (!f.file) return true;
  bool ok = fwrite(text.data(), 1, text.size(), f.file) == text.size();
  ok = fclose(f.file) == 0 && ok;
  f.file = nullptr;
  if (!ok) fprintf(stderr, "%s%s%s", "Unable to write ", f.path.c_str(), ".\n");
  return ok;
}

int finish_results(int status, const char* fatal_message) {
  collect_end_of_run(status, fatal_message);
  bool ok = write_and_close(outputs.json, json_record_text(*outputs.record));
  if (outputs.html.file) ok = write_and_close(outputs.html, html_view_text(*outputs.record)) && ok;
  close_outputs();
  return ok ? status : 1;
}

}  // namespace

void request_results(const std::string& json_path, const std::string& html_path) {
  outputs.requested_json = json_path;
  outputs.requested_html = html_path;
}

void start_results(const std::vector<std::string>& file_names) {
  close_outputs();
  outputs.json.path = outputs.requested_json;
  outputs.html.path = outputs.requested_html;
  outputs.requested_json.clear();
  outputs.requested_html.clear();
  if (outputs.json.path.empty() && outputs.html.path.empty()) return;
  outputs.record = std::make_unique<results_record>();
  collected_results = outputs.record.get();
  outputs.record->files = file_names;
  at_end_of_run = finish_results;
  composite_observer = collect_composite;
  if (!outputs.json.path.empty()) {
    outputs.json.file = fopen(outputs.json.path.c_str(), "w");
    if (!outputs.json.file) fatal_error("Unable to open JSON file.\n");
  }
  if (!outputs.html.path.empty()) {
    outputs.html.file = fopen(outputs.html.path.c_str(), "w");
    if (!outputs.html.file) fatal_error("Unable to open HTML file.\n");
  }
}

void reset_results_state() {
  close_outputs();
  if (at_end_of_run == finish_results) at_end_of_run = nullptr;
}

}  // namespace kv17
