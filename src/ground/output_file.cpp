#include "ground/output_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace kv17 {

namespace {

// Writes all of text to fd; false with errno set when it could not.
bool write_all(int fd, std::string_view text) {
  const char* data = text.data();
  size_t left = text.size();
  while (left > 0) {
    const ssize_t n = write(fd, data, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

std::string resolve_links(const std::string& path) {
  // As many links as the system itself follows before it gives up (ELOOP).
  constexpr int kMostLinks = 40;
  std::string at = path;
  for (int hop = 0; hop < kMostLinks; ++hop) {
    struct stat st;
    if (lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return at;
    std::string target(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    const ssize_t n = readlink(at.c_str(), target.data(), target.size());
    if (n <= 0 || static_cast<size_t>(n) >= target.size()) return path;
    target.resize(static_cast<size_t>(n));
    if (target[0] != '/') {
      const size_t slash = at.find_last_of('/');
      if (slash != std::string::npos) target = at.substr(0, slash + 1) + target;
    }
    at = target;
  }
  return path;
}

output_hold hold_output(const std::string& path, output_file& f, std::string& reason) {
  f = output_file();
  struct stat st;
  const bool existed = stat(path.c_str(), &st) == 0;
  // What a file this run creates is to be removed by, found while there is
  // memory for it.
  std::string reached = existed ? std::string() : resolve_links(path);
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) {
    reason = strerror(errno);
    return output_hold::failed;
  }
  const bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (regular && flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    close(fd);
    if (error == EWOULDBLOCK) return output_hold::held_by_another_run;
    reason = strerror(error);
    return output_hold::failed;
  }
  f.fd = fd;
  f.created = !existed;
  f.created_path = std::move(reached);
  f.regular = regular;
  return output_hold::held;
}

bool empty_output(output_file& f, std::string& reason) {
  if (!f.regular || ftruncate(f.fd, 0) == 0) return true;
  reason = strerror(errno);
  return false;
}

bool replace_output(output_file& f, const std::string& path, std::string_view text,
                    std::string& reason) {
  if (f.fd < 0) {
    reason = strerror(EBADF);
    return false;
  }
  if (!f.regular) {
    if (write_all(f.fd, text)) return true;
    reason = strerror(errno);
    return false;
  }
  // In the folder of the file itself, so that the rename stays within one
  // file system and replaces the file rather than a link to it.
  const std::string target = resolve_links(path);
  const size_t slash = target.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  std::string temporary = folder + "." + name + ".XXXXXX";
  const int fd = mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) {
    reason = strerror(errno);
    return false;
  }
  struct stat st;
  bool ok = fstat(f.fd, &st) == 0 && fchmod(fd, st.st_mode & 07777) == 0 && write_all(fd, text);
  int error = ok ? 0 : errno;
  if (close(fd) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (ok && rename(temporary.c_str(), target.c_str()) != 0) {
    ok = false;
    error = errno;
  }
  if (!ok) {
    unlink(temporary.c_str());
    reason = strerror(error != 0 ? error : EIO);
  }
  return ok;
}

void release_output(output_file& f, bool remove_if_created) {
  if (f.fd < 0) return;
  if (remove_if_created && f.created) unlink(f.created_path.c_str());
  close(f.fd);
  f = output_file();
}

}  // namespace kv17
