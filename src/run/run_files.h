// Opening the inputs of a run: they must be files or pipes. (Its outputs are
// held as ground/output_file.h says.)
#pragma once

#include <cstdio>
#include <string>

namespace kv17 {

// Opens an input for reading. Gives nullptr, with reason set to why (the
// system's reason, such as "No such file or directory"), when it cannot be
// opened, and also when it names a folder or a device: a run reads regular
// files and pipes only (a terminal or /dev/zero would never end the input).
// Throws std::bad_alloc when there is no memory to open it.
FILE* open_input(const std::string& path, std::string& reason);

}  // namespace kv17
