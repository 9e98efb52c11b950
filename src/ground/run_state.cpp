#include "ground/run_state.h"

#include <charconv>
#include <cstring>

#include "ground/report.h"
#include "ground/run_context.h"

namespace kv17 {

void write_cycle_label() {
  // "PATTERN %d, WINDOW %d, CYCLE %d", put together here: the label comes
  // before every trace of a cycle.
  // (An int takes at most 11 characters; the texts stay inside the array
  // even after a number that did not fit.)
  char label[96];
  char* const end = label + 64;
  char* p = label;
  auto put = [&p](const char* text, size_t length) {
    memcpy(p, text, length);
    p += length;
  };
  put("PATTERN ", 8);
  p = std::to_chars(p, end, run().pattern_number).ptr;
  put(", WINDOW ", 9);
  p = std::to_chars(p, end, run().window_number).ptr;
  put(", CYCLE ", 8);
  p = std::to_chars(p, end, run().cycle_number).ptr;
  report_write(label, static_cast<size_t>(p - label));
  report_flush();
}

}  // namespace kv17
