// The JSON record of a run: one document in the "kv17-results/2" format
// (described in docs/results-format.md), drawn from the collected record.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "results/record.h"
#include "results/text_buffer.h"

namespace kv17 {

// The name of the format, the record's first field.
constexpr const char* kResultsFormat = "kv17-results/2";

// The record as JSON text (UTF-8, ending with a newline). Every double is
// written with digits that read back as exactly the same double; a figure
// that is not finite (CR when EC is 0) is written null. Bytes of corpus
// texts that are not UTF-8 are replaced by U+FFFD.
text_buffer json_record_text(const results_record& record);

// One setting as the record holds it.
struct setting_item {
  enum kind_t { on_off, integer, real, word } kind;
  const char* name;  // the keyword of the parameters file
  bool on = false;
  long long number = 0;
  double value = 0.0;
  std::string_view text;  // a word: refers to the settings or to a constant
};

// Every setting, in the order of the report's echo (the words refer to
// settings, which must outlive the list).
std::vector<setting_item> setting_items(const settings_t& settings);

// The printed names the record uses: CODE_SYMBOL ... RXB, ID / CONTENTS / BM
// and FULL_A ... PARTIAL; empty for an unset or unknown value.
std::string_view symbol_type_name(int type);
std::string_view symbol_status_name(int status);
std::string_view category_word(int category);

}  // namespace kv17
