/*
 * Checks what a user sees on standard error while the program runs and when it ends in error. One
 * plain test compares the text built by run_ended_notice. The fixture tests start the real binary
 * in a child process, with standard error on a pseudo-terminal or a pipe, and compare the
 * collected bytes and the exit status. The same corpus serves each run; HIT_STRUCTURE_ROWS decides
 * whether it succeeds (100) or fails (1).
 */
#include "run/terminal_notices.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "support/test_support.h"

namespace kv17::testing {
namespace {

namespace fs = std::filesystem;

TEST(TerminalNotices, TheMessageThatEndedTheRunAndWhatToChange) {
  EXPECT_EQ(run_ended_notice("Parameter not identified", "out.txt"),
            "KV17: run ended: Parameter not identified (see out.txt)");
  // Advice is added only for errors that a larger table would cure; the first and last cases here
  // get none.
  EXPECT_EQ(run_ended_notice("Too few entries in half_list[]", "out.txt"),
            "KV17: run ended: Too few entries in half_list[] (see out.txt); raise "
            "HIT_STRUCTURE_ROWS in the parameters file");
  // The space and four tabs inside the message shrink to one space, so the notice stays on one
  // line.
  EXPECT_EQ(run_ended_notice("No leaf_array[] entries \t\t\t\tleft", "r"),
            "KV17: run ended: No leaf_array[] entries left (see r); raise HIT_STRUCTURE_ROWS in "
            "the parameters file");
  // A trailing newline is dropped too, or the file name would land on a line of its own.
  EXPECT_EQ(run_ended_notice("Fatal: Unable to open latex_file\n", "r"),
            "KV17: run ended: Fatal: Unable to open latex_file (see r)");
}

// Runs the program with its standard error on a pseudo-terminal (or, when
// terminal is false, on a pipe) and gives what it wrote there.
class TerminalRun : public ::testing::Test {
 protected:
  std::string path(const std::string& name) const { return folder_.path(name); }

  std::string stderr_of(const std::string& corpus, const std::string& params, bool terminal,
                        int& status) {
    // Each temporary stream closes at the end of its statement, so both files are complete before
    // the child starts.
    std::ofstream(path("c.txt")) << corpus;
    std::ofstream(path("p.txt")) << params;
    int reader = -1, writer = -1;
    if (terminal) {
      EXPECT_EQ(openpty(&reader, &writer, nullptr, nullptr, nullptr), 0);
    } else {
      int fds[2];
      EXPECT_EQ(pipe(fds), 0);
      reader = fds[0];
      writer = fds[1];
    }
    std::string c = path("c.txt"), p = path("p.txt"), r = path("r.txt"), x = path("x.tex");
    pid_t child = fork();
    if (child == 0) {
      dup2(writer, STDERR_FILENO);
      close(reader);
      close(writer);
      // Set after the fork, so the test process keeps its own environment.
      setenv("SOURCE_DATE_EPOCH", "0", 1);
      execl(KV17_BINARY, "KV17", c.c_str(), p.c_str(), r.c_str(), x.c_str(), nullptr);
      // Reached only if execl fails; _exit skips the exit handlers and stdio buffers copied from
      // the test process.
      _exit(127);
    }
    // While the parent holds this end open, read would never report the end of the output.
    close(writer);
    std::string out;
    char buffer[4096];
    for (;;) {
      ssize_t n = read(reader, buffer, sizeof buffer);
      if (n > 0) {
        out.append(buffer, static_cast<size_t>(n));
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else {
        break;  // the end of a pipe, or EIO once no one has the terminal open
      }
    }
    close(reader);
    int raw = 0;
    // Waiting comes after reading: a child blocked on a full pipe or terminal buffer would never
    // exit.
    waitpid(child, &raw, 0);
    // A child killed by a signal gives -1, which no expected status equals.
    status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return out;
  }

  test_folder folder_;
  const fs::path& dir_ = folder_.dir();
};

const char* const kCorpus = "[ [ (t h e c a t) ] [ (D 0 t h e #D) (N 0 c a t #N) ] ]";
// Ends with a space and without END_PARAMETERS, so that each test can append its own
// HIT_STRUCTURE_ROWS.
const char* const kSettings =
    "PARAMETERS COST_FACTOR 1 FAIL_SCORE -20 KEEP_ROWS 5 DRIVING_KEEP_ROWS 2 "
    "MAX_UNSUPPORTED_CYCLES 3 MAX_ALIGNMENTS_IN_ONE_CYCLE 10 WINDOW_SIZE 10 ";

TEST_F(TerminalRun, ProgressIsShownAndErased) {
  int status = -1;
  std::string seen = stderr_of(
      kCorpus, std::string(kSettings) + "HIT_STRUCTURE_ROWS 100 END_PARAMETERS", true, status);
  EXPECT_EQ(status, 0);
  // Searching backwards from position 0 can only match at the start, so this is a prefix test.
  EXPECT_EQ(seen.rfind("\rKV17: New pattern 1 of 1, window 1, cycle 1, alignments kept 0\033[K", 0),
            0u)
      << seen;
  // Cleared at the end: the line is gone and nothing follows.
  ASSERT_GE(seen.size(), 4u);
  EXPECT_EQ(seen.substr(seen.size() - 4), "\r\033[K");
}

TEST_F(TerminalRun, AFatalErrorIsNamedAtTheTerminal) {
  int status = -1;
  std::string seen = stderr_of(
      kCorpus, std::string(kSettings) + "HIT_STRUCTURE_ROWS 1 END_PARAMETERS", true, status);
  EXPECT_EQ(status, 1);
  // The first K closes the erase sequence, the second begins the program's name. The terminal
  // turns the final newline into \r\n. Only the tail is compared, since progress text may come
  // first.
  const std::string notice = "\r\033[KKV17: run ended: Too few entries in half_list[] (see " +
                             path("r.txt") +
                             "); raise HIT_STRUCTURE_ROWS in the parameters file\r\n";
  ASSERT_GE(seen.size(), notice.size()) << seen;
  EXPECT_EQ(seen.substr(seen.size() - notice.size()), notice);
}

// Scripts see what they always saw: nothing.
TEST_F(TerminalRun, NothingWhenStandardErrorIsNoTerminal) {
  int status = -1;
  EXPECT_EQ(stderr_of(kCorpus, std::string(kSettings) + "HIT_STRUCTURE_ROWS 1 END_PARAMETERS",
                      false, status),
            "");
  // The failure still shows in the exit status, so the silence above does not mean that the run
  // succeeded.
  EXPECT_EQ(status, 1);
  EXPECT_EQ(stderr_of(kCorpus, std::string(kSettings) + "HIT_STRUCTURE_ROWS 100 END_PARAMETERS",
                      false, status),
            "");
  EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace kv17::testing
