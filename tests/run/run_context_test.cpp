// Runs in run contexts of their own are as independent as runs in processes
// of their own: two contexts alive at once, and two runs on two threads at
// once, each give the report a separate process gives.
#include "ground/run_context.h"

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "model/model_state.h"
#include "run/driver.h"
#include "support/test_support.h"

namespace kv17::testing {
namespace {

const char* const kExamples[] = {"grammar", "windows", "brackets", "xml"};

std::string example_file(const std::string& example, const char* name) {
  return std::string(KV17_SOURCE_DIR) + "/examples/" + example + "/" + name;
}

class RunContextTest : public ::testing::Test {
 protected:
  void SetUp() override { setenv("SOURCE_DATE_EPOCH", "0", 1); }
  void TearDown() override { unsetenv("SOURCE_DATE_EPOCH"); }

  // The report of the example from a process of the program of its own.
  std::string process_report(const std::string& example) {
    const std::string report = folder_.path(example + ".process.txt");
    const std::string command = std::string(KV17_BINARY) + " " +
                                example_file(example, "corpus.txt") + " " +
                                example_file(example, "parameters.txt") + " " + report + " " +
                                folder_.path(example + ".process.tex") + " >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return without_times(read_file(report));
  }

  // Runs the example in context, writing the report to a file named by tag;
  // gives the report.
  std::string run_in(run_context& context, const std::string& example, const std::string& tag) {
    std::string program = "KV17", corpus = example_file(example, "corpus.txt"),
                parameters = example_file(example, "parameters.txt"),
                report = folder_.path(tag + ".txt"), latex = folder_.path(tag + ".tex");
    char* argv[] = {program.data(), corpus.data(), parameters.data(),
                    report.data(),  latex.data(),  nullptr};
    const int status = kv17_main(context, 5, argv);
    EXPECT_EQ(status, 0) << example;
    return without_times(read_file(report));
  }

  test_folder folder_;
};

TEST_F(RunContextTest, TwoContextsAliveAtOnceKeepTheirOwnState) {
  run_context first;
  run_context second;
  EXPECT_EQ(run_in(first, "grammar", "first"), process_report("grammar"));
  const settings_t settings_after = first.settings;
  const identifier_counters counters_after = first.model->identifiers;
  // A run in the other context changes nothing in this one.
  EXPECT_EQ(run_in(second, "xml", "second"), process_report("xml"));
  EXPECT_EQ(first.settings.HIT_STRUCTURE_ROWS, settings_after.HIT_STRUCTURE_ROWS);
  EXPECT_EQ(first.settings.RECOGNISE_XML_BRACKETS, settings_after.RECOGNISE_XML_BRACKETS);
  EXPECT_EQ(first.model->identifiers.sequence, counters_after.sequence);
  EXPECT_EQ(first.model->identifiers.hit_node, counters_after.hit_node);
  EXPECT_NE(second.model->identifiers.sequence, 1);
  // And a context runs again as a fresh process would.
  EXPECT_EQ(run_in(first, "windows", "first_again"), process_report("windows"));
}

TEST_F(RunContextTest, RunsOnTwoThreadsGiveTheReportsOfTwoProcesses) {
  std::vector<std::string> expected;
  for (const char* example : kExamples) expected.push_back(process_report(example));
  // Each thread runs every example in turn, starting from a different one,
  // in a context of its own made for each run.
  constexpr int kThreads = 2;
  constexpr int kExampleCount = sizeof kExamples / sizeof kExamples[0];
  std::vector<std::vector<std::string>> got(kThreads, std::vector<std::string>(kExampleCount));
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([this, t, &got] {
      for (int k = 0; k < kExampleCount; ++k) {
        const int e = (k + 2 * t) % kExampleCount;
        run_context context;
        got[t][e] = run_in(context, kExamples[e], std::to_string(t) + "_" + kExamples[e]);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t)
    for (int e = 0; e < kExampleCount; ++e)
      EXPECT_EQ(got[t][e], expected[e]) << "thread " << t << ", " << kExamples[e];
}

}  // namespace
}  // namespace kv17::testing
