// libFuzzer entry point: load corpus on arbitrary bytes.
#include "harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kv17::fuzz::load_corpus(data, size);
  return 0;
}
