#include "results/outputs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>

#include "ground/failure.h"
#include "ground/run_context.h"
#include "results/html_view.h"
#include "results/json_record.h"
#include "results/record.h"
#include "search/combination.h"

namespace kv17 {

namespace {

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
results_outputs outputs;

void close_outputs() {
  for (output_file* f : {&outputs.json, &outputs.html}) {
    if (f->file) fclose(f->file);
    f->file = nullptr;
  }
  outputs.record.reset();
  collect_results_into(nullptr);
}

// Opens an output without emptying it: what it held is replaced only when
// the run writes it at its end (a run refused at its start leaves it alone).
FILE* open_output(output_file& f) {
  struct stat before;
  f.created = stat(f.path.c_str(), &before) != 0;
  int fd = open(f.path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  FILE* file = fdopen(fd, "w");
  if (!file) close(fd);
  return file;
}

// Empties an output file, writes text to it and closes it; false, with the
// reason on standard error, when any of it failed.
bool write_and_close(output_file& f, std::string_view text) {
  if (!f.file) return true;
  errno = 0;
  // Only a regular file is emptied (a device or a pipe takes the text as it
  // comes).
  struct stat st;
  bool ok = fstat(fileno(f.file), &st) == 0;
  if (ok && S_ISREG(st.st_mode)) ok = ftruncate(fileno(f.file), 0) == 0;
  ok = ok && fwrite(text.data(), 1, text.size(), f.file) == text.size();
  int error = errno;
  if (fclose(f.file) != 0) {
    ok = false;
    if (!error) error = errno;
  }
  f.file = nullptr;
  if (!ok)
    fprintf(stderr, "KV17: cannot write the %s %s: %s\n", f.role, f.path.c_str(),
            strerror(error ? error : EIO));
  return ok;
}

int finish_results(int status, const char* fatal_message) {
  if (!outputs.open_failure.empty()) fprintf(stderr, "%s\n", outputs.open_failure.c_str());
  outputs.open_failure.clear();
  collect_end_of_run(status, fatal_message);
  bool ok = true;
  if (outputs.json.file)
    ok = write_and_close(outputs.json, json_record_text(*outputs.record).text());
  if (outputs.html.file)
    ok = write_and_close(outputs.html, html_view_text(*outputs.record).text()) && ok;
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
  collect_results_into(outputs.record.get());
  outputs.record->files = file_names;
  ctx().failure.at_end_of_run = finish_results;
  for (output_file* f : {&outputs.json, &outputs.html}) {
    if (f->path.empty()) continue;
    f->file = open_output(*f);
    if (!f->file && errno == ENOMEM) throw std::bad_alloc();
    if (!f->file) {
      outputs.open_failure = "KV17: cannot open " + f->path + ": " + strerror(errno);
      fatal_error(f == &outputs.json ? "Unable to open JSON file.\n"
                                     : "Unable to open HTML file.\n");
    }
  }
}

void cancel_results() {
  for (output_file* f : {&outputs.json, &outputs.html})
    if (f->file && f->created) unlink(f->path.c_str());
  close_outputs();
  if (ctx().failure.at_end_of_run == finish_results) ctx().failure.at_end_of_run = nullptr;
}

void reset_results_state() {
  close_outputs();
  if (ctx().failure.at_end_of_run == finish_results) ctx().failure.at_end_of_run = nullptr;
}

}  // namespace kv17
