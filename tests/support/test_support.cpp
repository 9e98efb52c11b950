#include "support/test_support.h"

#include <stdlib.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "ground/run_context.h"
#include "run/driver.h"

namespace kv17::testing {

namespace {

// The context of the tests that run on the main thread, bound before the
// first test starts.
struct main_thread_context {
  run_context context;
  run_context_scope scope{context};
};
main_thread_context& test_context = *new main_thread_context();

}  // namespace

// Binary mode keeps line ends as they are. A file that cannot be opened gives an empty string, not
// an error.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

int run_kv17(const std::string& corpus, const std::string& parameters,
             const std::string& report_path, const std::string& latex) {
  std::string program = "KV17";
  char* argv[] = {program.data(),
                  const_cast<char*>(corpus.c_str()),
                  const_cast<char*>(parameters.c_str()),
                  const_cast<char*>(report_path.c_str()),
                  const_cast<char*>(latex.c_str()),
                  nullptr};
  report().capture = nullptr;
  return kv17_main(5, argv);
}

// For example "Sifting time = 12", a per item line and "Next" become "Sifting time = T" and
// "Next".
std::string without_times(const std::string& report) {
  std::string out;
  const std::string mark = "Sifting time = ";
  size_t at = 0;
  for (;;) {
    size_t found = report.find(mark, at);
    if (found == std::string::npos) break;
    out.append(report, at, found - at);
    out += "Sifting time = T";
    // Skip this line and the "per item" line that follows it.
    size_t end = report.find('\n', found);
    if (end != std::string::npos) end = report.find('\n', end + 1);
    // Resuming at the line end itself keeps that newline in the output. With no further newline,
    // the rest is dropped.
    at = end == std::string::npos ? report.size() : end;
  }
  out.append(report, at, std::string::npos);
  return out;
}

test_folder::test_folder() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = info ? std::string(info->test_suite_name()) + "_" + info->name() : "test";
  for (char& c : name)
    if (!isalnum(static_cast<unsigned char>(c))) c = '_';
  // The process id keeps tests running in parallel processes apart.
  dir_ = std::filesystem::temp_directory_path() / ("kv17_" + name + "_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir_);
}

test_folder::~test_folder() {
  std::error_code ignored;
  // The error code form does not throw on a failed removal, which matters in a destructor.
  std::filesystem::remove_all(dir_, ignored);
}

run_result run_texts(const std::string& corpus, const std::string& parameters) {
  namespace fs = std::filesystem;
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = info ? std::string(info->test_suite_name()) + "_" + info->name() : "run";
  for (char& c : name)
    if (c == '/') c = '_';
  fs::path dir = fs::temp_directory_path() / ("kv17_" + name + "_" + std::to_string(getpid()));
  fs::create_directories(dir);
  // Each stream is a temporary that closes at the end of its statement, so both files are complete
  // before the run.
  std::ofstream(dir / "corpus.txt", std::ios::binary) << corpus;
  std::ofstream(dir / "params.txt", std::ios::binary) << parameters;
  const char* old_epoch = getenv("SOURCE_DATE_EPOCH");
  // Copied because setenv() may invalidate the pointer from getenv(); later only its being null or
  // not is used.
  std::string saved = old_epoch ? old_epoch : "";
  setenv("SOURCE_DATE_EPOCH", "0", 1);
  int status = run_kv17((dir / "corpus.txt").string(), (dir / "params.txt").string(),
                        (dir / "report.txt").string(), (dir / "report.tex").string());
  if (old_epoch) {
    setenv("SOURCE_DATE_EPOCH", saved.c_str(), 1);
  } else {
    unsetenv("SOURCE_DATE_EPOCH");
  }
  // The report must be read before the folder is removed.
  run_result result{status, read_file((dir / "report.txt").string())};
  fs::remove_all(dir);
  return result;
}

}  // namespace kv17::testing
