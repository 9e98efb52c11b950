// The JSON record of a run: one document in the "kv17-results/1" format
// (described in docs/results-format.md), drawn from the collected record.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "results/record.h"

namespace kv17 {

// The name of the format, the record's first field.
constexpr const char* kResultsFormat = "kv17-results/1";

// The record as JSON text (UTF-8, ending with a newline). Every double is
// written with the shortest digits that read back as the same double; a
// figure that is not finite (CR when EC is 0) is written null.
std::string json_record_text(const results_record& record);

// The settings as the record holds them: one field per keyword of the
// parameters file, in the order of the report's echo.
nlohmann::ordered_json settings_json(const settings_t& settings);

// The printed names the record uses: CODE_SYMBOL ... RXB, ID / CONTENTS / BM
// and FULL_A ... PARTIAL; nullptr for an unset or unknown value.
const char* symbol_type_name(int type);
const char* symbol_status_name(int status);
const char* category_word(int category);

}  // namespace kv17
