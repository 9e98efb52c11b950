// Refusing a command line whose outputs would overwrite one of its own files.
#pragma once

#include <string>
#include <vector>

namespace kv17 {

// One file named on the command line and its role in messages ("in-file").
struct named_file {
  std::string role;
  std::string path;
  bool written = false;  // an output: it must be a file of its own
};

// True when a and b name one file: the same device and inode for existing
// paths (so links and every spelling of a path are caught), the same name in
// the same folder for paths still to be created (links resolved, so a dangling
// link is the file it would create: ground/output_file.h). Existing files that are not
// regular files (devices such as /dev/null, pipes, folders) are never "one
// file" with anything: writing them cannot destroy what another one holds.
bool same_file(const std::string& a, const std::string& b);

// Checks every pair of files of which at least one is written. Gives the
// message for the first pair that names one file ("KV17: the out-file c.txt
// is the in-file; nothing was written"), or "" when there is none. The file
// named first in the message is the written one (the later one of the list
// when both are written); the other one's path is added when it is spelled
// differently.
std::string same_file_conflict(const std::vector<named_file>& files);

}  // namespace kv17
