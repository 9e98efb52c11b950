#include "input/loader.h"
// Provisional: replaced by the corpus loader.
namespace kv17 {
void load() {}
void load_from_bytes(const std::string&) {}
}  // namespace kv17
