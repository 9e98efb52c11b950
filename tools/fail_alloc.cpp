// An allocator to put in front of the C library's (LD_PRELOAD) that fails
// chosen allocations, to check that a program ends cleanly wherever memory
// runs out. Every malloc, calloc, realloc and aligned allocation counts, from
// the moment this library is loaded (the C++ runtime's operator new takes its
// memory from malloc, so it counts too). Set by the environment:
//   KV17_FAIL_ALLOC=N        the N-th allocation fails (1 is the first);
//   KV17_FAIL_ALLOC_FROM=N   the N-th and every later allocation fail;
//   KV17_COUNT_ALLOC=FILE    the number of allocations made is written to
//                            FILE when the process ends normally;
//   KV17_FAIL_ALLOC_TRACE=1  the calls that led to the (first) failed
//                            allocation are written to standard error
//                            (addresses: addr2line -f -C -e PROGRAM turns
//                            them into names and lines).
// A failed allocation returns a null pointer with errno ENOMEM, as the
// library's does when memory is exhausted.
#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>

extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void __libc_free(void*);
}

namespace {

unsigned long long made = 0;
unsigned long long fail_at = 0;  // 0: none
bool fail_onwards = false;
bool trace = false;

unsigned long long number_from(const char* text) {
  unsigned long long n = 0;
  if (!text) return 0;
  for (; *text >= '0' && *text <= '9'; ++text) n = n * 10 + static_cast<unsigned>(*text - '0');
  return n;
}

__attribute__((constructor)) void read_settings() {
  if (unsigned long long n = number_from(getenv("KV17_FAIL_ALLOC"))) fail_at = n;
  if (unsigned long long n = number_from(getenv("KV17_FAIL_ALLOC_FROM"))) {
    fail_at = n;
    fail_onwards = true;
  }
  trace = number_from(getenv("KV17_FAIL_ALLOC_TRACE")) != 0;
}

__attribute__((destructor)) void write_count() {
  const char* path = getenv("KV17_COUNT_ALLOC");
  if (!path) return;
  char text[24];
  int i = sizeof text;
  text[--i] = '\n';
  unsigned long long n = made;
  do {
    text[--i] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n != 0);
  const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return;
  const ssize_t ignored = write(fd, text + i, sizeof text - static_cast<std::size_t>(i));
  (void)ignored;
  close(fd);
}

// Counts one allocation; true when it is to fail.
bool fails() {
  ++made;
  if (fail_at == 0) return false;
  if (made == fail_at || (fail_onwards && made > fail_at)) {
    if (trace && made == fail_at) {
      void* calls[64];
      const int n = backtrace(calls, 64);
      backtrace_symbols_fd(calls, n, 2);
    }
    errno = ENOMEM;
    return true;
  }
  return false;
}

}  // namespace

extern "C" {

void* malloc(std::size_t n) {
  return fails() ? nullptr : __libc_malloc(n);
}

void* calloc(std::size_t count, std::size_t n) {
  return fails() ? nullptr : __libc_calloc(count, n);
}

void* realloc(void* p, std::size_t n) {
  if (!p) return malloc(n);
  if (n == 0) return __libc_realloc(p, n);  // frees p
  return fails() ? nullptr : __libc_realloc(p, n);
}

void free(void* p) {
  __libc_free(p);
}

void* memalign(std::size_t alignment, std::size_t n) {
  return fails() ? nullptr : __libc_memalign(alignment, n);
}

void* aligned_alloc(std::size_t alignment, std::size_t n) {
  return memalign(alignment, n);
}

int posix_memalign(void** out, std::size_t alignment, std::size_t n) {
  void* p = memalign(alignment, n);
  if (!p) return ENOMEM;
  *out = p;
  return 0;
}

}  // extern "C"
