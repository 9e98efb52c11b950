#include "run/run_files.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <new>

namespace kv17 {

FILE* open_input(const std::string& path, std::string& reason) {
  FILE* f = fopen(path.c_str(), "r");
  if (!f) {
    if (errno == ENOMEM) throw std::bad_alloc();
    reason = strerror(errno);
    return nullptr;
  }
  struct stat st;
  if (fstat(fileno(f), &st) == 0) {
    if (S_ISDIR(st.st_mode)) reason = strerror(EISDIR);
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) reason = "a device, not a file";
  }
  if (!reason.empty()) {
    fclose(f);
    return nullptr;
  }
  return f;
}

}  // namespace kv17
