#include "results/outputs.h"

#include <cstdio>
#include <memory>
#include <new>
#include <string_view>

#include "ground/failure.h"
#include "ground/output_file.h"
#include "ground/run_context.h"
#include "results/html_view.h"
#include "results/json_record.h"
#include "results/record.h"
#include "results/results_state.h"
#include "search/combination.h"

namespace kv17 {

namespace {

results_outputs& outputs() {
  return ctx().results->outputs;
}

// Lets go of both files (removing those this run created when
// remove_created) and forgets the record.
void close_outputs(bool remove_created) {
  for (requested_output* f : {&outputs().json, &outputs().html})
    release_output(f->file, remove_created);
  outputs().record.reset();
  collect_results_into(nullptr);
}

// Writes text as the whole of an output; false, with the reason on standard
// error, when it could not be written whole.
bool write_output(requested_output& f, std::string_view text) {
  if (f.file.fd < 0) return true;
  std::string reason;
  if (replace_output(f.file, f.path, text, reason)) {
    f.file.created = false;  // written: it stays
    return true;
  }
  const char* what_is_left = !f.file.regular  ? ""
                             : f.file.created ? " (no file was written)"
                                              : " (the file is left as it was)";
  fprintf(stderr, "KV17: cannot write the %s %s: %s%s\n", f.role, f.path.c_str(), reason.c_str(),
          what_is_left);
  return false;
}

int write_results(int status, const char* fatal_message) {
  if (!outputs().open_failure.empty()) fprintf(stderr, "%s\n", outputs().open_failure.c_str());
  outputs().open_failure.clear();
  collect_end_of_run(status, fatal_message);
  if (interrupt_signal != 0 && status == 128 + interrupt_signal)
    outputs().record->signal = interrupt_signal;
  bool ok = true;
  if (outputs().json.file.fd >= 0)
    ok = write_output(outputs().json, json_record_text(*outputs().record).text());
  if (outputs().html.file.fd >= 0)
    ok = write_output(outputs().html, html_view_text(*outputs().record).text()) && ok;
  close_outputs(true);
  return ok ? status : status == 0 ? 1 : status;
}

int finish_results(int status, const char* fatal_message) {
  try {
    return write_results(status, fatal_message);
  } catch (const std::bad_alloc&) {
    // An output memory does not allow is left as it was (none where this run
    // made the file).
    close_outputs(true);
    throw;
  }
}

}  // namespace

void request_results(const std::string& json_path, const std::string& html_path) {
  outputs().requested_json = json_path;
  outputs().requested_html = html_path;
}

std::string start_results(const std::vector<std::string>& file_names) {
  close_outputs(true);
  outputs().json.path = outputs().requested_json;
  outputs().html.path = outputs().requested_html;
  outputs().requested_json.clear();
  outputs().requested_html.clear();
  if (outputs().json.path.empty() && outputs().html.path.empty()) return "";
  outputs().record = std::make_unique<results_record>();
  collect_results_into(outputs().record.get());
  outputs().record->files = file_names;
  outputs().record->for_the_record = !outputs().json.path.empty();
  outputs().record->for_the_view = !outputs().html.path.empty();
  ctx().failure.at_end_of_run = finish_results;
  for (requested_output* f : {&outputs().json, &outputs().html}) {
    if (f->path.empty()) continue;
    std::string reason;
    switch (hold_output(f->path, f->file, reason)) {
      case output_hold::held:
        break;
      case output_hold::held_by_another_run:
        return std::string(f->role) + " " + f->path;
      case output_hold::failed:
        outputs().open_failure = "KV17: cannot open " + f->path + ": " + reason;
        fatal_error(f == &outputs().json ? "Unable to open JSON file.\n"
                                         : "Unable to open HTML file.\n");
    }
  }
  return "";
}

void cancel_results() {
  close_outputs(true);
  if (ctx().failure.at_end_of_run == finish_results) ctx().failure.at_end_of_run = nullptr;
}

void reset_results_state() {
  close_outputs(true);
  if (ctx().failure.at_end_of_run == finish_results) ctx().failure.at_end_of_run = nullptr;
}

}  // namespace kv17
