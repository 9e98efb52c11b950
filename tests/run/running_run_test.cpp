// The program caught while it runs: a child process whose parameters file is
// a pipe (a FIFO) holds all its outputs and waits for its parameters until
// the test sends them. Meanwhile the test looks at what the run holds, starts
// other runs, or signals it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "run/driver.h"
#include "support/test_support.h"

namespace kv17::testing {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

class RunningRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string example = std::string(KV17_SOURCE_DIR) + "/examples/grammar/";
    corpus_ = example + "corpus.txt";
    parameters_ = read_file(example + "parameters.txt");
    ASSERT_EQ(mkfifo(path("params.fifo").c_str(), 0600), 0);
  }
  void TearDown() override {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (fifo_ >= 0) close(fifo_);
  }
  std::string path(const std::string& name) const { return folder_.path(name); }

  // Starts KV17 with options, then the corpus, the FIFO, out and latex (in
  // the test's folder), with the descriptors closed closed and standard
  // error (unless closed) in err.txt; returns once the run has opened the
  // FIFO.
  void start(std::vector<std::string> options, const std::string& out, const std::string& latex,
             const std::vector<int>& closed = {}) {
    std::vector<std::string> args = {KV17_BINARY};
    args.insert(args.end(), options.begin(), options.end());
    for (const std::string& a : {corpus_, path("params.fifo"), path(out), path(latex)})
      args.push_back(a);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string err = path("err.txt");
    pid_ = fork();
    ASSERT_GE(pid_, 0);
    if (pid_ == 0) {
      setenv("SOURCE_DATE_EPOCH", "0", 1);
      int fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
      dup2(fd, 2);
      close(fd);
      // Only the standard descriptors go to the run, and signals as they
      // would be at a terminal (a background job starts with SIGINT ignored).
      for (int c = 3; c < 1024; ++c) close(c);
      for (int c : closed) close(c);
      signal(SIGINT, SIG_DFL);
      signal(SIGTERM, SIG_DFL);
      execv(argv[0], argv.data());
      _exit(127);
    }
    // A writer's open that does not wait succeeds once the run has the FIFO
    // open for reading.
    for (int tries = 0; fifo_ < 0; ++tries) {
      fifo_ = open(path("params.fifo").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fifo_ >= 0) break;
      ASSERT_EQ(errno, ENXIO);
      ASSERT_EQ(waitpid(pid_, nullptr, WNOHANG), 0) << "the run ended before it read";
      ASSERT_LT(tries, 20000) << "the run never opened its parameters";
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    fcntl(fifo_, F_SETFL, 0);
  }

  // Waits until the run holds count locks (it takes them all before it
  // reads its parameters).
  void wait_for_locks(int count) {
    for (int tries = 0;; ++tries) {
      std::ifstream locks("/proc/locks");
      std::string line;
      int held = 0;
      while (std::getline(locks, line)) {
        std::istringstream fields(line);
        std::string number, kind, mode, access;
        pid_t pid = 0;
        fields >> number >> kind >> mode >> access >> pid;
        if (kind == "FLOCK" && pid == pid_) ++held;
      }
      if (held >= count) return;
      ASSERT_LT(tries, 20000) << "the run holds " << held << " locks";
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  // Sends the parameters and gives the run's exit status (-1: it did not
  // exit).
  int finish() {
    // A run that has let go of its parameters fails the write, not the test.
    void (*before)(int) = signal(SIGPIPE, SIG_IGN);
    EXPECT_EQ(write(fifo_, parameters_.data(), parameters_.size()),
              static_cast<ssize_t>(parameters_.size()));
    signal(SIGPIPE, before);
    close(fifo_);
    fifo_ = -1;
    // A run that does not end within a minute is stuck: it is ended.
    int raw = 0;
    for (int tries = 0; waitpid(pid_, &raw, WNOHANG) == 0; ++tries) {
      if (tries == 60000) {
        ADD_FAILURE() << "the run did not end";
        kill(pid_, SIGKILL);
        waitpid(pid_, &raw, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    pid_ = -1;
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  }

  // Runs KV17 to its end (in this process) with args in the test's folder;
  // gives its status and leaves standard error in err.
  int second_run(std::vector<std::string> args, std::string& err) {
    args.insert(args.begin(), "KV17");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::testing::internal::CaptureStderr();
    int status = kv17_main(static_cast<int>(args.size()), argv.data());
    err = ::testing::internal::GetCapturedStderr();
    return status;
  }

  test_folder folder_;
  std::string corpus_, parameters_;
  pid_t pid_ = -1;
  int fifo_ = -1;
};

// While a run holds its four outputs, a second run refuses each of them in
// any role, and changes none of its own files.
TEST_F(RunningRunTest, ARunRefusesAnyOutputAnotherRunHolds) {
  start({"--json", path("a.json"), "--html", path("a.html")}, "a.txt", "a.tex");
  wait_for_locks(4);
  const std::string c = corpus_, p = path("p.txt");
  std::ofstream(p) << parameters_;
  struct row {
    std::vector<std::string> args;
    std::string what;  // role and path in the message
  };
  const row rows[] = {
      {{c, p, path("a.json"), path("b.tex")}, "out-file " + path("a.json")},
      {{c, p, path("b.txt"), path("a.txt")}, "latex-file " + path("a.txt")},
      {{"--json", path("a.html"), c, p, path("b.txt"), path("b.tex")},
       "JSON file " + path("a.html")},
      {{"--html", path("a.tex"), c, p, path("b.txt"), path("b.tex")}, "HTML file " + path("a.tex")},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    std::string err;
    EXPECT_EQ(second_run(r.args, err), 1);
    EXPECT_EQ(err, "KV17: another run is writing the " + r.what + "; this run wrote nothing\n");
    EXPECT_FALSE(fs::exists(path("b.txt")));
    EXPECT_FALSE(fs::exists(path("b.tex")));
  }
  EXPECT_EQ(finish(), 0);
  EXPECT_NE(read_file(path("a.txt")).find("END OF PROCESSING"), std::string::npos);
  EXPECT_EQ(json::parse(read_file(path("a.json")))["run"]["status"], 0);
}

// SIGINT and SIGTERM end the run the way a fatal error does: the report's
// last line, the record and the view say so, and the status is 128 + the
// signal's number. (The signal comes while the run reads its parameters; it
// stops at its first cycle.)
TEST_F(RunningRunTest, ASignalEndsTheRunAsAFatalErrorDoes) {
  const struct {
    int signal;
    const char* message;
  } rows[] = {{SIGINT, "The run was interrupted by SIGINT"},
              {SIGTERM, "The run was interrupted by SIGTERM"}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.message);
    start({"--json", path("r.json"), "--html", path("r.html")}, "r.txt", "r.tex");
    wait_for_locks(4);
    ASSERT_EQ(kill(pid_, r.signal), 0);
    EXPECT_EQ(finish(), 128 + r.signal);
    const std::string report_text = read_file(path("r.txt"));
    EXPECT_NE(report_text.find("NEXT PATTERN FROM NEW:"), std::string::npos);
    const std::string end = std::string(r.message) + "\n\n";
    ASSERT_GE(report_text.size(), end.size());
    EXPECT_EQ(report_text.substr(report_text.size() - end.size()), end);
    json record = json::parse(read_file(path("r.json")));
    EXPECT_EQ(record["run"]["status"], 128 + r.signal);
    EXPECT_EQ(record["run"]["complete"], false);
    EXPECT_EQ(record["run"]["ended_by"], r.message);
    EXPECT_EQ(record["run"]["signal"], r.signal);
    EXPECT_NE(read_file(path("r.html")).find(r.message), std::string::npos);
    EXPECT_EQ(read_file(path("err.txt")), "");
  }
}

// A run started with standard descriptors closed has them on /dev/null, so
// that no file it opens takes one of them.
TEST_F(RunningRunTest, ClosedStandardDescriptorsAreOpenedOnDevNull) {
  const std::vector<int> rows[] = {{2}, {0, 1, 2}, {1}};
  for (const std::vector<int>& closed : rows) {
    SCOPED_TRACE(::testing::PrintToString(closed));
    start({"--json", path("r.json")}, "r.txt", "r.tex", closed);
    for (int fd : closed) {
      std::error_code error;
      EXPECT_EQ(
          fs::read_symlink("/proc/" + std::to_string(pid_) + "/fd/" + std::to_string(fd), error),
          "/dev/null");
    }
    EXPECT_EQ(finish(), 0);
    EXPECT_EQ(json::parse(read_file(path("r.json")))["run"]["status"], 0);
  }
}

}  // namespace
}  // namespace kv17::testing
