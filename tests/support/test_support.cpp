#include "support/test_support.h"

#include <fstream>
#include <sstream>

#include "run/driver.h"

namespace kv17::testing {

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
  report.capture = nullptr;
  return kv17_main(5, argv);
}

}  // namespace kv17::testing
