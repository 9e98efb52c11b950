#include "run/same_file.h"

#include <sys/stat.h>

#include "ground/output_file.h"

namespace kv17 {

namespace {

// What identifies the file a path names, without opening it.
struct file_identity {
  bool known = false;    // false: the path cannot be looked at (its folder is missing)
  bool exists = false;   // the path names an existing file
  bool regular = false;  // an existing regular file
  dev_t device = 0;      // of the file, or of its folder when it does not exist
  ino_t inode = 0;
  std::string name;  // the last part of the path, for a file still to be created
};

file_identity identify(const std::string& given) {
  file_identity id;
  struct stat st;
  if (stat(given.c_str(), &st) == 0) {
    id.known = id.exists = true;
    id.regular = S_ISREG(st.st_mode);
    id.device = st.st_dev;
    id.inode = st.st_ino;
    return id;
  }
  const std::string path = resolve_links(given);
  size_t slash = path.find_last_of('/');
  std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  id.name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (stat(folder.c_str(), &st) != 0) return id;
  id.known = true;
  id.device = st.st_dev;
  id.inode = st.st_ino;
  return id;
}

}  // namespace

bool same_file(const std::string& a, const std::string& b) {
  file_identity x = identify(a), y = identify(b);
  if (!x.known || !y.known || x.exists != y.exists) return false;
  if (x.exists) return x.regular && y.regular && x.device == y.device && x.inode == y.inode;
  return x.device == y.device && x.inode == y.inode && x.name == y.name && !x.name.empty();
}

std::string same_file_conflict(const std::vector<named_file>& files) {
  for (size_t j = 1; j < files.size(); ++j) {
    for (size_t i = 0; i < j; ++i) {
      const named_file& a = files[i];
      const named_file& b = files[j];
      if (!a.written && !b.written) continue;
      if (!same_file(a.path, b.path)) continue;
      const named_file& subject = b.written ? b : a;
      const named_file& other = b.written ? a : b;
      std::string message =
          "KV17: the " + subject.role + " " + subject.path + " is the " + other.role;
      if (other.path != subject.path) message += " " + other.path;
      return message + "; nothing was written";
    }
  }
  return "";
}

}  // namespace kv17
