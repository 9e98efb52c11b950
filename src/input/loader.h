// Reads the corpus file in its bracket notation into groups, sequences and
// symbols.
#pragma once

#include <string>

namespace kv17 {

class element;

// Reads the corpus file opened by the run driver, sets run.corpus and
// run.id_marks_seen, writes "Corpus loaded successfully." or ends the run.
void load();
// The same, keeping in kept a copy of the bytes read (for the runs of
// other threads, which must read the same corpus).
void load(std::string* kept);

// The same from raw file bytes (the file's contents, before the end mark
// "~", a zero byte or the end of the data cut them short).
void load_from_bytes(const std::string& bytes);

}  // namespace kv17
