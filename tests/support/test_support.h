// Shared set-up for the tests: a clean run state and a report captured in a
// string, plus helpers to build patterns and to expect fatal errors.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "ground/failure.h"
#include "ground/report.h"
#include "ground/run_context.h"
#include "ground/run_state.h"
#include "ground/settings.h"
#include "model/element.h"
#include "model/sequence.h"
#include "model/symbol.h"
#include "run/lifetime.h"

namespace kv17::testing {

// Every test starts from the start-up state with the report captured.
class Kv17Test : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_all_state();
    captured_.clear();
    report().capture = &captured_;
  }
  void TearDown() override {
    report().capture = &captured_;
    reset_all_state();
  }

  // The report text written so far.
  const std::string& report_text() const { return captured_; }
  void clear_report() { captured_.clear(); }

  // Runs f, which must end the run with a fatal error; returns the status
  // and checks that the report ends with message and a blank line.
  void expect_fatal(const std::function<void()>& f, const std::string& message) {
    std::string before = captured_;
    bool ended = false;
    try {
      f();
    } catch (const run_ended& e) {
      ended = true;
      EXPECT_EQ(e.status, 1);
    }
    EXPECT_TRUE(ended) << "expected the fatal error: " << message;
    std::string tail = message + "\n\n";
    ASSERT_GE(captured_.size(), tail.size()) << captured_;
    EXPECT_EQ(captured_.substr(captured_.size() - tail.size()), tail);
    // The run has ended and released everything; start afresh with the
    // report still captured for further checks.
    report().capture = &captured_;
  }

  std::string captured_;
};

// Gives the run an empty corpus of New and Old patterns for a test to fill;
// the end of the run (or of the test) deletes it with all it holds.
inline void make_empty_corpus() {
  run().corpus = new group();
  run().New = new group();
  run().Old = new group();
  run().corpus->append(run().New);
  run().corpus->append(run().Old);
}

// A pattern of one-row symbols with the given texts (status CONTENTS).
inline sequence* make_pattern(std::initializer_list<const char*> texts) {
  sequence* s = new sequence();
  for (const char* t : texts) {
    symbol* sym = new symbol(t, 1, -1);
    sym->status = CONTENTS;
    s->append(sym);
  }
  return s;
}

// Reads a whole file into a string.
std::string read_file(const std::string& path);

// Runs the KV17 program in this process on files; returns its exit status.
int run_kv17(const std::string& corpus, const std::string& parameters, const std::string& report,
             const std::string& latex);

// Checks that the texts occur in the report in this order.
inline void expect_in_order(const std::string& report, const std::vector<std::string>& texts) {
  size_t at = 0;
  for (const std::string& t : texts) {
    size_t found = report.find(t, at);
    ASSERT_NE(found, std::string::npos) << "missing, or out of order: " << t;
    at = found + t.size();
  }
}

// The report with its processor times (the only figures that differ between
// two runs of the same files) replaced by T.
std::string without_times(const std::string& report);

// A folder of the running test's own under the temporary folder (ctest runs
// tests in parallel), removed with all it holds when the test ends.
class test_folder {
 public:
  test_folder();
  ~test_folder();
  test_folder(const test_folder&) = delete;
  test_folder& operator=(const test_folder&) = delete;
  const std::filesystem::path& dir() const { return dir_; }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }

 private:
  std::filesystem::path dir_;
};

// What one whole run gave: its exit status and its report.
struct run_result {
  int status;
  std::string report;
};

// Runs the program in this process on the given corpus and parameters texts,
// in a folder of the running test's own (ctest runs tests in parallel), with
// SOURCE_DATE_EPOCH=0 so that the report does not depend on the clock.
run_result run_texts(const std::string& corpus, const std::string& parameters);

}  // namespace kv17::testing
