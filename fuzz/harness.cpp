#include "harness.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "ground/failure.h"
#include "ground/report.h"
#include "ground/run_state.h"
#include "ground/settings.h"
#include "input/loader.h"
#include "run/driver.h"
#include "run/lifetime.h"

namespace kv17::fuzz {

namespace {

const char* const kPlainParameters =
    "PARAMETERS HIT_STRUCTURE_ROWS 200 KEEP_ROWS 10 DRIVING_KEEP_ROWS 5 WINDOW_SIZE 20\n"
    "MAX_UNSUPPORTED_CYCLES 4 AUDIT_TRAIL ON VERBOSE ON SHOW_HIT_STRUCTURE ON\n"
    "COST_FACTOR 1 FAIL_SCORE -10 MAX_NEW_GAP 2 MAX_OLD_GAP 2 MAX_ALIGNMENTS_IN_ONE_CYCLE 20\n"
    "BEST_ALIGNMENT_PRINT_LIMIT 3 END_PARAMETERS\n";

const char* const kFeatureParameters[2] = {
    "PARAMETERS HIT_STRUCTURE_ROWS 200 KEEP_ROWS 10 DRIVING_KEEP_ROWS 5 WINDOW_SIZE 20\n"
    "MAX_UNSUPPORTED_CYCLES 4 AUDIT_TRAIL ON VERBOSE ON COST_FACTOR 1 FAIL_SCORE -10\n"
    "RECOGNISE_BRACKETS ON BRACKETS_ID_SYMBOL_CONSTRAINT ON USE_ABBREVIATIONS ON\n"
    "ALIGNMENT_FORMAT H WRITE_AL_CHARS_LENGTH 300 WRITE_SECTION_CHARS_LENGTH 80\n"
    "COMBINE_ALIGNMENTS ON ONLY_ONE_NEW_PATTERN_IN_EACH_ALIGNMENT ON COMBINATION_LIMIT 5\n"
    "PROBABILITIES ON SHOW_AL_STRUCTURE ON SHOW_ALL_PARSING_ALIGNMENTS ON\n"
    "SHOW_UNSELECTED_ALIGNMENTS ON MAX_NEW_GAP 2 MAX_OLD_GAP 2 END_PARAMETERS\n",
    "PARAMETERS HIT_STRUCTURE_ROWS 200 KEEP_ROWS 10 DRIVING_KEEP_ROWS 5 WINDOW_SIZE 20\n"
    "MAX_UNSUPPORTED_CYCLES 4 AUDIT_TRAIL ON VERBOSE ON COST_FACTOR 1 FAIL_SCORE -10\n"
    "RECOGNISE_XML_BRACKETS ON USE_ABBREVIATIONS ON MATCH_ALL_NEW_SYMBOLS ON\n"
    "ALIGNMENT_FORMAT H WRITE_AL_CHARS_LENGTH 300 WRITE_SECTION_CHARS_LENGTH 80\n"
    "COMBINE_ALIGNMENTS ON ONLY_ONE_NEW_PATTERN_IN_EACH_ALIGNMENT ON COMBINATION_LIMIT 5\n"
    "PROBABILITIES ON SHOW_AL_STRUCTURE ON MAX_NEW_GAP 2 MAX_OLD_GAP 2 END_PARAMETERS\n",
};

// Files of this process's own, reused by every input.
struct scratch_files {
  std::string dir;
  scratch_files() {
    char pattern[] = "/tmp/kv17_fuzz_XXXXXX";
    if (mkdtemp(pattern)) dir = pattern;
  }
  ~scratch_files() {
    for (const char* name : {"/corpus", "/parameters", "/report", "/latex"})
      unlink((dir + name).c_str());
    rmdir(dir.c_str());
  }
  std::string path(const char* name) const { return dir + "/" + name; }
};

scratch_files& scratch() {
  static scratch_files files;
  return files;
}

void write_file(const std::string& path, const void* data, size_t size) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) abort();
  if (size) fwrite(data, 1, size, f);
  fclose(f);
}

void whole_run(const uint8_t* data, size_t size, const char* parameters) {
  scratch_files& files = scratch();
  write_file(files.path("corpus"), data, size);
  write_file(files.path("parameters"), parameters, std::string(parameters).size());
  std::string program = "KV17", corpus = files.path("corpus"), params = files.path("parameters"),
              out = files.path("report"), latex = files.path("latex");
  char* argv[] = {program.data(), corpus.data(), params.data(), out.data(), latex.data(), nullptr};
  int status = kv17_main(5, argv);
  if (status != 0 && status != 1) abort();
  reset_all_state();
}

// Runs one step that may end the run; the end is caught here.
template <typename F>
void contained(F&& step) {
  reset_all_state();
  std::string sink;
  report.capture = &sink;
  try {
    step();
    end_run(0);
  } catch (const run_ended&) {
  }
  reset_all_state();
}

}  // namespace

void load_corpus(const uint8_t* data, size_t size) {
  contained([&] { load_from_bytes(std::string(reinterpret_cast<const char*>(data), size)); });
}

void read_parameters(const uint8_t* data, size_t size) {
  contained([&] { read_parameters_from(reinterpret_cast<const char*>(data), size); });
}

void run_plain(const uint8_t* data, size_t size) {
  whole_run(data, size, kPlainParameters);
}

void run_features(const uint8_t* data, size_t size) {
  int variant = size > 0 ? (data[0] & 1) : 0;
  whole_run(data, size, kFeatureParameters[variant]);
}

}  // namespace kv17::fuzz
