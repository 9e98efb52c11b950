// End-to-end report tests: each folder under tests/e2e/fixtures holds a
// corpus, a parameters file and the report KV17 must write for them
// (expected.txt, with SOURCE_DATE_EPOCH=0), and optionally the exit status
// expected (status.txt, 0 when absent). The program runs as a child process,
// as a user runs it. Set KV17_UPDATE_EXPECTED=1 to rewrite expected.txt after
// checking a changed report by hand.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

using kv17::testing::without_times;

std::vector<std::string> fixtures() {
  std::vector<std::string> names;
  fs::path root = fs::path(KV17_SOURCE_DIR) / "tests/e2e/fixtures";
  if (fs::exists(root))
    for (auto& entry : fs::directory_iterator(root))
      if (entry.is_directory()) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class ReportTest : public ::testing::TestWithParam<std::string> {};

TEST_P(ReportTest, MatchesExpectedReport) {
  fs::path dir = fs::path(KV17_SOURCE_DIR) / "tests/e2e/fixtures" / GetParam();
  fs::path out = fs::temp_directory_path() / ("kv17_e2e_" + GetParam());
  fs::create_directories(out);
  std::string command = "SOURCE_DATE_EPOCH=0 '" + std::string(KV17_BINARY) + "' '" +
                        (dir / "corpus.txt").string() + "' '" + (dir / "parameters.txt").string() +
                        "' '" + (out / "report.txt").string() + "' '" +
                        (out / "report.tex").string() + "' 2>/dev/null";
  int raw = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(raw));
  int status = WEXITSTATUS(raw);
  int expected_status = 0;
  if (fs::exists(dir / "status.txt")) expected_status = std::stoi(slurp(dir / "status.txt"));
  std::string report = slurp(out / "report.txt");
  if (std::getenv("KV17_UPDATE_EXPECTED") &&
      without_times(report) != without_times(slurp(dir / "expected.txt"))) {
    std::ofstream(dir / "expected.txt", std::ios::binary) << report;
    if (status != 0) std::ofstream(dir / "status.txt") << status << "\n";
  }
  EXPECT_EQ(status, expected_status);
  EXPECT_EQ(without_times(report), without_times(slurp(dir / "expected.txt")));
  EXPECT_EQ(slurp(out / "report.tex"), "");
  fs::remove_all(out);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ReportTest, ::testing::ValuesIn(fixtures()),
                         [](const auto& info) { return info.param; });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(ReportTest);

}  // namespace
