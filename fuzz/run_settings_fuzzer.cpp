// libFuzzer entry point: whole runs whose settings and corpus both come from
// the input.
#include "harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kv17::fuzz::run_settings(data, size);
  return 0;
}
