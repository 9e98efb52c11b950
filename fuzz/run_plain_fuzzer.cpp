// libFuzzer entry point: run plain on arbitrary bytes.
#include "harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kv17::fuzz::run_plain(data, size);
  return 0;
}
