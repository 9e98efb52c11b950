#include <cstdio>
#include <cstdlib>

#include "ground/failure.h"
#include "run/driver.h"

#if defined(__SANITIZE_ADDRESS__)
#define KV17_FREE_AT_EXIT 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KV17_FREE_AT_EXIT 1
#endif
#endif

#ifdef KV17_STATIC_UNWIND
// The statically linked program (CMakeLists.txt): the start-up code's
// registration of the program's frames with the unwinder is wrapped into
// nothing, so that a throw finds its frames through the program's sorted
// frame table instead of sorting them all first.
extern "C" void __wrap___register_frame_info(const void*, void*) {}
extern "C" void* __wrap___deregister_frame_info(const void*) {
  return nullptr;
}
#endif

int main(int argc, char** argv) {
#ifdef KV17_FREE_AT_EXIT
  // Under a leak checker every run frees all it holds before the process
  // ends, so that anything it forgot is reported.
  return kv17::kv17_main(argc, argv);
#else
  // The process ends with its one run: what the run holds is left to the
  // end of the process, with the tables that hold it, rather than freed
  // piece by piece; the files are closed and the streams flushed first.
  kv17::set_release_at_end(false);
  const int status = kv17::kv17_main(argc, argv);
  std::fflush(nullptr);
  std::_Exit(status);
#endif
}
