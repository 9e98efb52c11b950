// The program as a user runs it (a child process): a report that cannot be
// written completely, and two runs given one out-file.
#include "run/run_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "support/test_support.h"

namespace kv17::testing {
namespace {

namespace fs = std::filesystem;

class RunFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string example = std::string(KV17_SOURCE_DIR) + "/examples/grammar/";
    corpus_ = example + "corpus.txt";
    params_ = example + "parameters.txt";
  }
  std::string path(const std::string& name) const { return folder_.path(name); }

  // Runs the program through the shell (after prefix, such as a ulimit);
  // gives the status and leaves standard error in err_.
  int shell(const std::string& prefix, const std::string& out) {
    std::string command = prefix + " SOURCE_DATE_EPOCH=0 exec '" + std::string(KV17_BINARY) +
                          "' '" + corpus_ + "' '" + params_ + "' '" + out + "' '" + path("x.tex") +
                          "' 2>'" + path("err.txt") + "'";
    int raw = std::system(("bash -c \"" + command + "\"").c_str());
    err_ = read_file(path("err.txt"));
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  }

  test_folder folder_;
  const fs::path& dir_ = folder_.dir();
  std::string corpus_, params_, err_;
};

TEST_F(RunFilesTest, AReportThatCannotBeWrittenIsAFailure) {
  // A full disk: nothing can be written.
  EXPECT_EQ(shell("", "/dev/full"), 1);
  EXPECT_EQ(err_, "KV17: cannot write the out-file /dev/full: No space left on device\n");
  // A file size limit of 2 kB cuts the report short after its start.
  EXPECT_EQ(shell("ulimit -f 2; trap '' XFSZ;", path("r.txt")), 1);
  EXPECT_EQ(err_, "KV17: cannot write the out-file " + path("r.txt") + ": File too large\n");
  EXPECT_LE(fs::file_size(path("r.txt")), 2048u);
  // The same run with room for the report ends well.
  EXPECT_EQ(shell("", path("r.txt")), 0);
  EXPECT_EQ(err_, "");
}

// Another run holds the out-file: this one leaves the file as it is.
TEST_F(RunFilesTest, OneOutFileIsWrittenByOneRunAtATime) {
  const std::string out = path("r.txt");
  std::ofstream(out) << "the report of the first run\n";
  int fd = open(out.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(flock(fd, LOCK_EX), 0);
  EXPECT_EQ(shell("", out), 1);
  EXPECT_EQ(err_,
            "KV17: another run is writing the out-file " + out + "; this run wrote nothing\n");
  EXPECT_EQ(read_file(out), "the report of the first run\n");
  close(fd);
  EXPECT_EQ(shell("", out), 0);
  EXPECT_NE(read_file(out).find("END OF PROCESSING"), std::string::npos);
}

// Tables too large for the memory the run may have: the run ends with a
// message, not with an abort.
TEST_F(RunFilesTest, RunningOutOfMemoryIsAFatalError) {
  params_ = path("p.txt");
  std::ofstream(params_) << "PARAMETERS HIT_STRUCTURE_ROWS 10000000 WRITE_AL_CHARS_LENGTH 1000000 "
                            "WINDOW_SIZE 5 END_PARAMETERS";
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizer needs far more address space than the limit, and reports
  // a failed operator new itself instead of throwing.
  GTEST_SKIP() << "needs a build without AddressSanitizer";
#endif
  EXPECT_EQ(shell("ulimit -v 150000;", path("r.txt")), 1);
  std::string report = read_file(path("r.txt"));
  const std::string end = "Not enough memory to continue the run\n\n";
  ASSERT_GE(report.size(), end.size());
  EXPECT_EQ(report.substr(report.size() - end.size()), end);
}

// The help that cannot be written is a failure too.
TEST_F(RunFilesTest, HelpThatCannotBeWritten) {
  std::string command = "'" + std::string(KV17_BINARY) + "' --help >/dev/full";
  int raw = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(raw));
  EXPECT_EQ(WEXITSTATUS(raw), 1);
}

}  // namespace
}  // namespace kv17::testing
