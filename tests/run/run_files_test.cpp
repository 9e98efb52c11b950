// The program as a user runs it (a child process): a report that cannot be
// written completely, two runs given one out-file, and the record and view
// that replace their files whole.
#include "run/run_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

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

  // Runs script with bash, in the test's folder; standard error (of the
  // whole script) is left in err_.
  int script(const std::string& text) {
    std::ofstream(path("run.sh")) << "cd '" << dir_.string() << "'\n" << text << "\n";
    int raw = std::system(("bash '" + path("run.sh") + "' 2>'" + path("err.txt") + "'").c_str());
    err_ = read_file(path("err.txt"));
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  }
  // The command that runs KV17 on the example with options, out and x.tex.
  std::string kv17(const std::string& options, const std::string& out) const {
    return "SOURCE_DATE_EPOCH=0 '" + std::string(KV17_BINARY) + "' " + options + " '" + corpus_ +
           "' '" + params_ + "' '" + out + "' x.tex";
  }

  test_folder folder_;
  const fs::path& dir_ = folder_.dir();
  std::string corpus_, params_, err_;
};

using json = nlohmann::ordered_json;

// The record is written once the report is closed, and tells the final
// outcome: a report that could not be written completely, whether at its
// first flush (a full disk) or only as its last part is written when it is
// closed (a file size limit), makes the record say "not complete".
TEST_F(RunFilesTest, TheRecordTellsTheOutcomeOfTheReport) {
  // A limit that the report's last flush (before its first New pattern)
  // stays under, and its end does not.
  ASSERT_EQ(script(kv17("", "whole.txt")), 0);
  const std::string whole = read_file(path("whole.txt"));
  const size_t last_flush = whole.find("NEXT PATTERN FROM NEW:");
  ASSERT_NE(last_flush, std::string::npos);
  const size_t limit_kb = last_flush / 1024 + 1;
  ASSERT_GT(whole.size(), limit_kb * 1024);
  struct row {
    std::string command;
    int status;
  };
  const row rows[] = {
      {kv17("--json r.json", "/dev/full"), 1},
      // The record goes through a pipe, which the limit does not cut.
      {"(ulimit -f " + std::to_string(limit_kb) + "; trap '' XFSZ; " +
           kv17("--json /dev/stdout", "r.txt") + ") | cat >r.json",
       1},
      {kv17("--json r.json", "r.txt"), 0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.command);
    fs::remove(path("r.json"));
    EXPECT_EQ(script(r.command + "\nexit ${PIPESTATUS[0]}"), r.status);
    json record = json::parse(read_file(path("r.json")));
    EXPECT_EQ(record["run"]["status"], r.status);
    EXPECT_EQ(record["run"]["complete"], r.status == 0);
  }
}

// The record and the view replace their files whole, through a temporary
// file beside them: one that cannot be written leaves the file as it was
// (or no file, when there was none) and says so; one reached through a link
// replaces the file the link names, which keeps its mode; no temporary file
// is left behind.
TEST_F(RunFilesTest, TheRecordAndTheViewReplaceTheirFilesWhole) {
  std::ofstream(path("old.json")) << "an earlier record\n";
  // The report (5 kB) fits under the limit; the record and view do not.
  EXPECT_EQ(
      script("ulimit -f 8; trap '' XFSZ; " + kv17("--json old.json --html new.html", "r.txt")), 1);
  EXPECT_EQ(err_,
            "KV17: cannot write the JSON file old.json: File too large (the file is left as it "
            "was)\nKV17: cannot write the HTML file new.html: File too large (no file was "
            "written)\n");
  EXPECT_EQ(read_file(path("old.json")), "an earlier record\n");
  EXPECT_FALSE(fs::exists(path("new.html")));

  fs::create_directories(dir_ / "sub");
  fs::create_symlink("sub/r.json", path("link.json"));  // dangling until the run
  std::ofstream(path("sub/r.html")) << "an earlier view\n";
  fs::permissions(path("sub/r.html"), fs::perms::owner_read | fs::perms::owner_write);
  fs::create_symlink("sub/r.html", path("link.html"));
  EXPECT_EQ(script("umask 022; " + kv17("--json link.json --html link.html", "r.txt")), 0);
  EXPECT_EQ(err_, "");
  EXPECT_TRUE(fs::is_symlink(path("link.json")));
  EXPECT_TRUE(fs::is_symlink(path("link.html")));
  EXPECT_EQ(json::parse(read_file(path("sub/r.json")))["run"]["status"], 0);
  EXPECT_NE(read_file(path("sub/r.html")).find("</html>"), std::string::npos);
  struct stat st;
  ASSERT_EQ(stat(path("sub/r.json").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  ASSERT_EQ(stat(path("sub/r.html").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  for (const fs::path& folder : {dir_, dir_ / "sub"})
    for (const auto& entry : fs::directory_iterator(folder))
      EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
}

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
