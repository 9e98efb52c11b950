// Inputs that once made a fuzzer fail are kept under fuzz/regressions and run
// here through the same entry points (under the sanitizers in CI).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "harness.h"

namespace {

namespace fs = std::filesystem;

void run_all(const char* harness, void (*entry)(const uint8_t*, size_t)) {
  fs::path dir = fs::path(KV17_SOURCE_DIR) / "fuzz" / "regressions" / harness;
  if (!fs::exists(dir)) return;
  for (auto& file : fs::directory_iterator(dir)) {
    if (!file.is_regular_file() || file.path().filename().string()[0] == '.') continue;
    SCOPED_TRACE(file.path().string());
    std::ifstream in(file.path(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    entry(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  }
}

TEST(FuzzRegressions, Loader) {
  run_all("loader", kv17::fuzz::load_corpus);
}
TEST(FuzzRegressions, Parameters) {
  run_all("parameters", kv17::fuzz::read_parameters);
}
TEST(FuzzRegressions, PlainRun) {
  run_all("run_plain", kv17::fuzz::run_plain);
}
TEST(FuzzRegressions, FeatureRun) {
  run_all("run_features", kv17::fuzz::run_features);
}
TEST(FuzzRegressions, RunWithFuzzedSettings) {
  run_all("run_settings", kv17::fuzz::run_settings);
}

}  // namespace
