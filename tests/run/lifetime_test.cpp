// The one release and the one reset of a run: nothing of one run, not even of
// one ended half way by a fatal error, reaches the next run in the process.
#include "run/lifetime.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "support/test_support.h"

namespace kv17::testing {
namespace {

namespace fs = std::filesystem;

std::string fixture(const std::string& name) {
  return read_file(std::string(KV17_SOURCE_DIR) + "/tests/e2e/fixtures/" + name + "/corpus.txt");
}

// The report of the program run as a fresh process on the same texts.
std::string fresh_process_report(const std::string& corpus, const std::string& parameters) {
  fs::path dir = fs::temp_directory_path() / ("kv17_lifetime_" + std::to_string(getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "corpus.txt", std::ios::binary) << corpus;
  std::ofstream(dir / "params.txt", std::ios::binary) << parameters;
  std::string command = "SOURCE_DATE_EPOCH=0 '" + std::string(KV17_BINARY) + "' '" +
                        (dir / "corpus.txt").string() + "' '" + (dir / "params.txt").string() +
                        "' '" + (dir / "report.txt").string() + "' '" +
                        (dir / "report.tex").string() + "' 2>/dev/null";
  int raw = std::system(command.c_str());
  EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0);
  std::string report = read_file((dir / "report.txt").string());
  fs::remove_all(dir);
  return report;
}

const char* const kBase =
    "PARAMETERS COST_FACTOR 1.0 FAIL_SCORE -20 HIT_STRUCTURE_ROWS 60 KEEP_ROWS 10\n"
    "DRIVING_KEEP_ROWS 5 MAX_UNSUPPORTED_CYCLES 3 MAX_ALIGNMENTS_IN_ONE_CYCLE 50\n"
    "MAX_NEW_GAP 10 MAX_OLD_GAP 10 BEST_ALIGNMENT_PRINT_LIMIT 3 COMBINATION_LIMIT 5\n"
    "AUDIT_TRAIL ON VERBOSE ON SHOW_AL_STRUCTURE ON SHOW_HIT_STRUCTURE ON\n"
    "SHOW_UNSELECTED_ALIGNMENTS ON SHOW_ALL_PARSING_ALIGNMENTS ON PROBABILITIES ON\n"
    "USE_ABBREVIATIONS ON COMBINE_ALIGNMENTS ON ONLY_ONE_NEW_PATTERN_IN_EACH_ALIGNMENT ON\n"
    "ID_C_SYMBOL_CONSTRAINT ON ";

TEST_F(Kv17Test, AFatalRunThenFullRunsGiveTheReportOfAFreshProcess) {
  // A run ended while it forms alignments: a hit sequence longer than the
  // chain of one alignment may hold.
  std::string long_pattern;
  for (int i = 0; i < 120; ++i) long_pattern += "h" + std::to_string(i) + " ";
  const std::string interrupted = "[ [ (" + long_pattern + ") ] [ (" + long_pattern + ") ] ]";
  const std::string interrupted_parameters =
      "PARAMETERS COST_FACTOR 1.0 FAIL_SCORE -1000 HIT_STRUCTURE_ROWS 500 KEEP_ROWS 10 "
      "DRIVING_KEEP_ROWS 5 MAX_UNSUPPORTED_CYCLES 2 WINDOW_SIZE 200 MAX_NEW_GAP 10 "
      "MAX_OLD_GAP 10 MAX_ALIGNMENTS_IN_ONE_CYCLE 20 END_PARAMETERS";
  struct full_run {
    std::string corpus, parameters;
  };
  // Every feature, with brackets and horizontal drawings in windows, then with
  // XML-style brackets and vertical drawings.
  const full_run runs[] = {
      {fixture("brackets_audit"),
       std::string(kBase) + "RECOGNISE_BRACKETS ON ALIGNMENT_FORMAT H WRITE_AL_CHARS_LENGTH 400 "
                            "WRITE_SECTION_CHARS_LENGTH 60 WINDOW_SIZE 5 END_PARAMETERS"},
      {fixture("xml_audit"), std::string(kBase) +
                                 "RECOGNISE_XML_BRACKETS ON MATCH_ALL_NEW_SYMBOLS ON "
                                 "ALIGNMENT_FORMAT V WINDOW_SIZE 50 END_PARAMETERS"},
  };
  for (const full_run& r : runs) {
    SCOPED_TRACE(r.parameters);
    run_result fatal = run_texts(interrupted, interrupted_parameters);
    ASSERT_EQ(fatal.status, 1);
    ASSERT_NE(fatal.report.find("Chain of hit_nodes is too long in unify_best"), std::string::npos);
    run_result first = run_texts(r.corpus, r.parameters);
    ASSERT_EQ(first.status, 0);
    ASSERT_NE(first.report.find("ALIGNMENT:"), std::string::npos);
    run_result second = run_texts(r.corpus, r.parameters);
    EXPECT_TRUE(without_times(first.report) == without_times(second.report));
    EXPECT_TRUE(without_times(first.report) ==
                without_times(fresh_process_report(r.corpus, r.parameters)));
  }
}

}  // namespace
}  // namespace kv17::testing
