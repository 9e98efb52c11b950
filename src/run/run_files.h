// Opening the files of a run so that no user's data is lost: inputs must be
// files or pipes, and the out-file is emptied only once this run holds it.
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

// How opening the out-file went.
enum class out_file_open { opened, failed, held_by_another_run };

// Opens path for writing as the out-file: it is created when missing, and
// emptied only after this run has taken an advisory lock (flock) on it, so
// that a second run given the same out-file neither empties nor mixes into
// the report of the first. Devices and pipes are neither locked nor
// emptied. On failure file is nullptr and reason says why (std::bad_alloc
// when there is no memory for the stream).
out_file_open open_out_file(const std::string& path, FILE*& file, std::string& reason);

}  // namespace kv17
