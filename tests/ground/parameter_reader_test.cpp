// Hostile inputs given to the program as a user would (a child process):
// endless or huge parameters files and a huge corpus end with a message,
// quickly and in little memory.
#include "ground/parameter_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <thread>

#include "support/test_support.h"

namespace kv17::testing {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

struct child_run {
  int status = -1;
  long max_rss_kb = 0;
  double seconds = 0;
  std::string report;
};

class HostileInput : public ::testing::Test {
 protected:
  void SetUp() override { signal(SIGPIPE, SIG_IGN); }

  // Runs KV17 on corpus and parameters files. When feed is given, the
  // parameters come from a pipe instead, written by feed until the program
  // stops reading (feed gives the next piece, or false to close the pipe).
  child_run run(const std::string& corpus, const std::string& parameters,
                const std::function<bool(std::string&)>& feed = nullptr) {
    int fds[2] = {-1, -1};
    std::string params = parameters;
    if (feed) {
      EXPECT_EQ(pipe(fds), 0);
      params = "/dev/fd/" + std::to_string(fds[0]);
    }
    std::string r = folder_.path("r.txt"), x = folder_.path("x.tex");
    auto start = std::chrono::steady_clock::now();
    pid_t child = fork();
    if (child == 0) {
      if (feed) close(fds[1]);
      setenv("SOURCE_DATE_EPOCH", "0", 1);
      int null = open("/dev/null", O_WRONLY);
      dup2(null, STDERR_FILENO);
      execl(KV17_BINARY, "KV17", corpus.c_str(), params.c_str(), r.c_str(), x.c_str(), nullptr);
      _exit(127);
    }
    std::thread writer;
    if (feed) {
      close(fds[0]);
      writer = std::thread([&feed, out = fds[1]] {
        std::string piece;
        while (feed(piece)) {
          size_t done = 0;
          while (done < piece.size()) {
            ssize_t n = write(out, piece.data() + done, piece.size() - done);
            if (n <= 0) {
              close(out);
              return;
            }
            done += static_cast<size_t>(n);
          }
        }
        close(out);
      });
    }
    child_run result;
    int raw = 0;
    struct rusage usage;
    wait4(child, &raw, 0, &usage);
    if (writer.joinable()) writer.join();
    result.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    result.max_rss_kb = usage.ru_maxrss;
    result.report = read_file(r);
    return result;
  }

  void expect_ended(const child_run& r, const std::string& message) {
    EXPECT_EQ(r.status, 1);
    std::string end = message + "\n\n";
    ASSERT_GE(r.report.size(), end.size());
    EXPECT_EQ(r.report.substr(r.report.size() - end.size()), end);
    EXPECT_LT(r.seconds, 30.0);
    if (!kSanitized) {
      EXPECT_LT(r.max_rss_kb, 64 * 1024) << "peak memory in kB";
    }
  }

  // A file of size bytes whose first bytes are start and the rest zero bytes
  // (a sparse file: it takes no room on the disk).
  std::string sparse_file(const std::string& name, const std::string& start, off_t size) {
    std::string path = folder_.path(name);
    std::ofstream(path, std::ios::binary) << start;
    EXPECT_EQ(truncate(path.c_str(), size), 0);
    return path;
  }

  std::string corpus() {
    std::string path = folder_.path("c.txt");
    std::ofstream(path) << "[ [ (a b) ] [ (a b) ] ]";
    return path;
  }

  test_folder folder_;
};

constexpr off_t kGigabyte = 1000 * 1000 * 1000;

TEST_F(HostileInput, EndlessZeroBytesAfterTheFirstWord) {
  // As from "cat /dev/zero": the word of zero bytes is too long.
  bool first = true;
  expect_ended(run(corpus(), "",
                   [&](std::string& piece) {
                     piece = first ? std::string("PARAMETERS ") : std::string(65536, '\0');
                     first = false;
                     return true;
                   }),
               "A word of the parameters file is longer than 99 characters");
  expect_ended(run(corpus(), sparse_file("p.txt", "PARAMETERS /* ", kGigabyte)),
               "A word of the parameters file is longer than 99 characters");
}

TEST_F(HostileInput, EndlessRandomBytesInAComment) {
  unsigned state = 12345;
  bool first = true;
  child_run r = run(corpus(), "", [&](std::string& piece) {
    if (first) {
      piece = "PARAMETERS /* ";
      first = false;
      return true;
    }
    piece.resize(65536);
    for (char& c : piece) {
      state = state * 1103515245u + 12345u;
      c = static_cast<char>(state >> 24);
    }
    return true;
  });
  expect_ended(r, "A word of the parameters file is longer than 99 characters");
}

// A comment of a gigabyte (64 MB under the sanitizers, which are slower) is
// read through in little memory and the run goes on after it.
TEST_F(HostileInput, AHugeCommentIsReadInLittleMemory) {
  const size_t total = kSanitized ? 64u << 20 : static_cast<size_t>(kGigabyte);
  const std::string words = [] {
    std::string w;
    while (w.size() < (1u << 20)) w += "words ";
    return w;
  }();
  size_t sent = 0;
  bool ended = false;
  child_run r = run(corpus(), "", [&](std::string& piece) {
    if (sent == 0) {
      piece = "PARAMETERS /* ";
    } else if (sent < total) {
      piece = words;
    } else if (!ended) {
      piece = "*/ KEEP_ROWS 7 HIT_STRUCTURE_ROWS 20 WINDOW_SIZE 5 END_PARAMETERS\n";
      ended = true;
    } else {
      return false;
    }
    sent += piece.size();
    return true;
  });
  EXPECT_EQ(r.status, 0) << r.report.substr(0, 2000);
  EXPECT_NE(r.report.find("\nKEEP_ROWS = 7\n"), std::string::npos);
  EXPECT_LT(r.seconds, 60.0);
  if (!kSanitized) {
    EXPECT_LT(r.max_rss_kb, 64 * 1024) << "peak memory in kB";
  }
}

// The corpus is read no further than its 10000 characters can reach.
TEST_F(HostileInput, AGigabyteCorpus) {
  std::string params = folder_.path("p.txt");
  std::ofstream(params) << "PARAMETERS END_PARAMETERS";
  expect_ended(run(sparse_file("big.txt", std::string(30000, ' '), kGigabyte), params),
               "Array overflow in 'in_syntax'");
}

}  // namespace
}  // namespace kv17::testing
