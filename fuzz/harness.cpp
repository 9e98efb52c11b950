#include "harness.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ground/failure.h"
#include "ground/report.h"
#include "ground/run_context.h"
#include "ground/run_state.h"
#include "ground/settings.h"
#include "input/loader.h"
#include "run/driver.h"
#include "run/lifetime.h"

namespace kv17::fuzz {

namespace {

// With VERBOSE and AUDIT_TRAIL both ON, the code that explains refused alignments runs as well; it
// stays silent unless both are set.
const char* const kPlainParameters =
    "PARAMETERS HIT_STRUCTURE_ROWS 200 KEEP_ROWS 10 DRIVING_KEEP_ROWS 5 WINDOW_SIZE 20\n"
    "MAX_UNSUPPORTED_CYCLES 4 AUDIT_TRAIL ON VERBOSE ON SHOW_HIT_STRUCTURE ON\n"
    "COST_FACTOR 1 FAIL_SCORE -10 MAX_NEW_GAP 2 MAX_OLD_GAP 2 MAX_ALIGNMENTS_IN_ONE_CYCLE 20\n"
    "BEST_ALIGNMENT_PRINT_LIMIT 3 END_PARAMETERS\n";

// Indexed by the low bit of the input's first byte in run_features: 0 takes the bracket settings,
// 1 the XML ones.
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
    // A writable array, because mkdtemp replaces the X's in place.
    char pattern[] = "/tmp/kv17_fuzz_XXXXXX";
    if (mkdtemp(pattern)) dir = pattern;
  }
  ~scratch_files() {
    // These names must match the ones whole_run passes to path(): rmdir removes only an empty
    // directory, so a file missed here would keep it alive.
    for (const char* name : {"/corpus", "/parameters", "/report", "/latex"})
      unlink((dir + name).c_str());
    rmdir(dir.c_str());
  }
  std::string path(const char* name) const { return dir + "/" + name; }
};

// The directory is made on the first whole run, so a process that only loads or reads parameters
// creates none. It is removed at normal exit; abort() skips the destructor and leaves the files in
// place.
scratch_files& scratch() {
  static scratch_files files;
  return files;
}

void write_file(const std::string& path, const void* data, size_t size) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) abort();
  // Empty input still creates or truncates the file, so nothing of the previous input remains.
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
}

// Runs one step that may end the run; the end is caught here.
template <typename F>
void contained(F&& step) {
  run_context context;
  run_context_scope scope(context);
  reset_all_state();
  std::string sink;
  report().capture = &sink;
  try {
    step();
    end_run(0);
  } catch (const run_ended&) {
  }
  reset_all_state();
}

// The values a whole-run input may give each numeric setting: the ends of
// the 32-bit range, the values around each threshold the program checks,
// and ordinary ones. The first entry of every list, nullptr, leaves the
// setting out of the file. Sizes that only make a run longer (cycles,
// table sizes) stay small, so that one input runs well under a second.
struct numeric_setting {
  const char* keyword;
  // Kept as text, so malformed values such as "x" can be written too.
  std::vector<const char*> values;
};

const std::vector<numeric_setting>& numeric_settings() {
  // The order is part of the input format: entry i is chosen by header byte i. Reordering entries
  // or values changes what saved inputs mean.
  static const std::vector<numeric_setting> list = {
      {"HIT_STRUCTURE_ROWS", {nullptr, "0", "1", "2", "3", "7", "50", "200", "-5"}},
      {"FAIL_SCORE", {nullptr, "0", "-10", "-1000", "5", "2147483647", "-2147483648"}},
      {"COST_FACTOR", {nullptr, "0", "1", "0.5", "3", "-1", "1e300", "1e-300", "x"}},
      {"KEEP_ROWS", {nullptr, "0", "1", "2", "5", "10", "200", "201", "-1"}},
      {"DRIVING_KEEP_ROWS", {nullptr, "0", "1", "3", "5", "10", "200", "-1", "-2147483648"}},
      {"BEST_ALIGNMENT_PRINT_LIMIT", {nullptr, "0", "1", "3", "-1", "2147483647"}},
      {"MAX_NEW_GAP", {nullptr, "0", "1", "2", "5", "-1", "2147483647", "-2147483648"}},
      {"MAX_OLD_GAP", {nullptr, "0", "1", "2", "5", "-1", "2147483647", "-2147483648"}},
      {"MAX_UNSUPPORTED_CYCLES", {nullptr, "0", "1", "2", "4", "8", "-1"}},
      {"MAX_ALIGNMENTS_IN_ONE_CYCLE", {nullptr, "0", "1", "5", "20", "-1", "-2147483648"}},
      {"WRITE_AL_CHARS_LENGTH", {nullptr, "0", "1", "10", "40", "300", "2000", "-1"}},
      {"WRITE_SECTION_CHARS_LENGTH",
       {nullptr, "0", "13", "14", "15", "30", "80", "2147483647", "-2147483648"}},
      {"WINDOW_SIZE",
       {nullptr, "1", "2", "3", "5", "20", "1073741824", "2147483647", "0", "-1", "-2147483648"}},
      {"COMBINATION_LIMIT", {nullptr, "0", "1", "5", "50", "-1", "2147483647"}},
      {"MINIMUM_FONT_HEIGHT", {nullptr, "0", "7", "13", "24.88", "25"}},
      {"MAXIMUM_FONT_HEIGHT", {nullptr, "6.5", "7", "12", "13", "30"}},
  };
  return list;
}

// The ON/OFF switches, in the order of the keyword table.
const std::vector<const char*>& switches() {
  static const std::vector<const char*> list = [] {
    std::vector<const char*> names;
    // A null keyword marks the end of the table.
    for (int i = 0; parameter_keyword(i); ++i)
      if (is_switch_keyword(i)) names.push_back(parameter_keyword(i));
    return names;
  }();
  return list;
}

}  // namespace

size_t settings_header_size() {
  // One byte per numeric setting, three of switches and one for format and orientation: 16 + 4 =
  // 20. Must agree with what parameters_from reads.
  return numeric_settings().size() + 4;
}

std::string parameters_from(const uint8_t* data, size_t size) {
  // Bytes past the end read as 0, which leaves the setting out, so a short header is still valid.
  auto byte = [&](size_t i) -> unsigned { return i < size ? data[i] : 0; };
  std::string text = "PARAMETERS\n";
  size_t at = 0;
  for (const numeric_setting& s : numeric_settings()) {
    // For HIT_STRUCTURE_ROWS, with nine entries, byte 16 gives 16 % 9 = 7, the value "200".
    const char* value = s.values[byte(at++) % s.values.size()];
    if (value) text += std::string(s.keyword) + " " + value + "\n";
  }
  // Three bytes of switches, one bit each; a set bit writes ON.
  unsigned bits = byte(at) | (byte(at + 1) << 8) | (byte(at + 2) << 16);
  at += 3;
  // Bit k belongs to switch k, so a first byte of 5 turns on switches 0 and 2. A clear bit writes
  // no line, not OFF.
  for (size_t k = 0; k < switches().size(); ++k)
    if (bits & (1u << k)) text += std::string(switches()[k]) + " ON\n";
  // The last byte: the drawing format (absent, H or V) and the orientation.
  unsigned last = byte(at);
  // Format and orientation share the byte yet combine freely: 0, 1 and 2 give each format without
  // PORTRAIT, and 6, 4 and 5 the same three with it.
  const char* const formats[] = {nullptr, "H", "V"};
  if (const char* f = formats[last % 3]) text += std::string("ALIGNMENT_FORMAT ") + f + "\n";
  if (last & 4) text += "ORIENTATION PORTRAIT\n";
  return text + "END_PARAMETERS\n";
}

void load_corpus(const uint8_t* data, size_t size) {
  contained([&] { load_from_bytes(std::string(reinterpret_cast<const char*>(data), size)); });
}

void read_parameters(const uint8_t* data, size_t size) {
  contained([&] { read_parameters_from(reinterpret_cast<const char*>(data), size); });
}

void run_plain(const uint8_t* data, size_t size) {
  whole_run(data, size, kPlainParameters);
}

void run_settings(const uint8_t* data, size_t size) {
  // A 25-byte input gives 20 bytes of settings and 5 of corpus; a 12-byte one is all settings,
  // with an empty corpus.
  size_t header = std::min(size, settings_header_size());
  std::string parameters = parameters_from(data, header);
  whole_run(data + header, size - header, parameters.c_str());
}

void run_features(const uint8_t* data, size_t size) {
  // The byte is not consumed: it also remains the first byte of the corpus. An input starting with
  // '(' (40) takes variant 0, one starting with 'a' (97) variant 1.
  int variant = size > 0 ? (data[0] & 1) : 0;
  whole_run(data, size, kFeatureParameters[variant]);
}

}  // namespace kv17::fuzz
