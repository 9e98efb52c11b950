#include <fcntl.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "ground/failure.h"
#include "ground/run_context.h"
#include "run/driver.h"

// KV17_FREE_AT_EXIT (set by the KV17_PLAIN_PROCESS build option, and for
// builds with a leak checker): the library's allocator, and every run frees
// what it holds before the process ends.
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

#ifndef KV17_FREE_AT_EXIT
// The program's operator new and delete: the blocks of up to kLargestSmall
// bytes that a run asks for by the thousand (vectors, texts, tables) come
// from free lists of 16-byte size classes, carved from chunks that are never
// handed back; larger ones come from malloc. Each block starts with a
// header that names its class, so that delete needs no size. (Builds with a
// leak checker keep the library's, so that it sees every block.)
// Measured with callgrind on the release build's benchmark cases, the C
// library's allocator in its place costs up to 9.4% more instructions
// (scale20 +9.4%, scale40 and scale80 +9.0%, small +4.4%, purge +3.6%, long
// +2.5%, grammar40 +1.3%, grammar80 +1.1%, the larger cases +0.1 to 0.2%).
namespace {

constexpr std::size_t kHeader = 16;  // keeps every block aligned as malloc's are
constexpr std::size_t kGranule = 16;
constexpr std::size_t kLargestSmall = 256;
constexpr std::size_t kChunk = 64 * 1024;
constexpr std::size_t kFromMalloc = ~std::size_t{0};

struct free_block {
  free_block* next;
};
// One set of lists per thread, so that runs on several threads allocate
// without a lock: a block goes back to the lists of the thread that frees it
// (its header names its class), and a thread's chunks outlive it.
constinit thread_local free_block* free_blocks[kLargestSmall / kGranule + 1] = {};
constinit thread_local char* unused = nullptr;  // the rest of the newest chunk
constinit thread_local char* unused_end = nullptr;

void* allocate(std::size_t n) {
  if (n <= kLargestSmall) {
    const std::size_t size_class = n == 0 ? 1 : (n + kGranule - 1) / kGranule;
    if (free_block* b = free_blocks[size_class]) {
      free_blocks[size_class] = b->next;
      return b;
    }
    const std::size_t block = kHeader + size_class * kGranule;
    if (static_cast<std::size_t>(unused_end - unused) < block) {
      unused = static_cast<char*>(std::malloc(kChunk));
      if (!unused) {
        unused_end = nullptr;
        throw std::bad_alloc();
      }
      unused_end = unused + kChunk;
    }
    char* p = unused;
    unused += block;
    *reinterpret_cast<std::size_t*>(p) = size_class;
    return p + kHeader;
  }
  char* p = n <= kFromMalloc - kHeader ? static_cast<char*>(std::malloc(n + kHeader)) : nullptr;
  if (!p) throw std::bad_alloc();
  *reinterpret_cast<std::size_t*>(p) = kFromMalloc;
  return p + kHeader;
}

void release(void* user) noexcept {
  if (!user) return;
  char* p = static_cast<char*>(user) - kHeader;
  const std::size_t size_class = *reinterpret_cast<std::size_t*>(p);
  if (size_class == kFromMalloc) {
    std::free(p);
    return;
  }
  free_block* b = static_cast<free_block*>(user);
  b->next = free_blocks[size_class];
  free_blocks[size_class] = b;
}

}  // namespace

void* operator new(std::size_t n) {
  return allocate(n);
}
void* operator new[](std::size_t n) {
  return allocate(n);
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  try {
    return allocate(n);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
  try {
    return allocate(n);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void operator delete(void* p) noexcept {
  release(p);
}
void operator delete[](void* p) noexcept {
  release(p);
}
void operator delete(void* p, std::size_t) noexcept {
  release(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  release(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  release(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  release(p);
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
