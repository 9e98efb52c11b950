#include "run/run_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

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

out_file_open open_out_file(const std::string& path, FILE*& file, std::string& reason) {
  file = nullptr;
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) {
    reason = strerror(errno);
    return out_file_open::failed;
  }
  struct stat st;
  bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (regular) {
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      int error = errno;
      close(fd);
      if (error == EWOULDBLOCK) return out_file_open::held_by_another_run;
      reason = strerror(error);
      return out_file_open::failed;
    }
    if (ftruncate(fd, 0) != 0) {
      reason = strerror(errno);
      close(fd);
      return out_file_open::failed;
    }
  }
  file = fdopen(fd, "w");
  if (!file) {
    if (errno == ENOMEM) {
      close(fd);
      throw std::bad_alloc();
    }
    reason = strerror(errno);
    close(fd);
    return out_file_open::failed;
  }
  return out_file_open::opened;
}

}  // namespace kv17
