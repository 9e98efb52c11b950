// libFuzzer entry point: read parameters on arbitrary bytes.
#include "harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kv17::fuzz::read_parameters(data, size);
  return 0;
}
