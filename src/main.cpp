#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "ground/failure.h"
#include "ground/run_context.h"
#include "run/driver.h"

// KV17_FREE_AT_EXIT (set by the KV17_PLAIN_PROCESS build option, and for
// builds with a leak checker): every run frees what it holds before the
// process ends.
#if defined(KV17_FREE_AT_EXIT)
#elif defined(__SANITIZE_ADDRESS__)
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

namespace {

// A process started with one of descriptors 0-2 closed would give it to the
// next file it opens, and whatever is meant for standard error would go into
// that file: each closed one is first opened on /dev/null.
void open_closed_standard_descriptors() {
  for (int fd = 0; fd <= 2; ++fd)
    if (fcntl(fd, F_GETFD) == -1 && errno == EBADF && open("/dev/null", O_RDWR) != fd) return;
}

}  // namespace

int main(int argc, char** argv) {
  open_closed_standard_descriptors();
#ifdef KV17_FREE_AT_EXIT
  // Under a leak checker every run frees all it holds before the process
  // ends, so that anything it forgot is reported.
  return kv17::kv17_main(argc, argv);
#else
  // The process ends with its one run: what the run holds is left to the
  // end of the process, with the tables that hold it, rather than freed
  // piece by piece; the files are closed and the streams flushed first.
  kv17::run_context* context = nullptr;
  try {
    context = new kv17::run_context();
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "%s%s", kv17::kNoMemoryMessage, "\n\n");
    return 1;
  }
  context->failure.release_at_end = false;
  const int status = kv17::kv17_main(*context, argc, argv);
  std::fflush(nullptr);
  std::_Exit(status);
#endif
}
