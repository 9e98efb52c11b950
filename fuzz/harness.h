// Entry points that feed arbitrary bytes to KV17: the corpus loader, the
// parameters reader and whole runs. A fatal error is an expected outcome; a
// crash, a hang, a sanitizer report or a leak is a fault.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kv17::fuzz {

void load_corpus(const uint8_t* data, size_t size);
void read_parameters(const uint8_t* data, size_t size);
// A whole run of the bytes as corpus with a small fixed parameters file.
void run_plain(const uint8_t* data, size_t size);
// The same with brackets (or XML-style tags, chosen by the first byte),
// abbreviations, horizontal drawing, combination and probabilities ON.
void run_features(const uint8_t* data, size_t size);
// A whole run whose settings come from the input too: its first
// settings_header_size() bytes choose the value of every numeric setting
// (among the ends of its range, its thresholds and ordinary values), the
// switches, the drawing format and the orientation; the rest is the corpus.
void run_settings(const uint8_t* data, size_t size);
size_t settings_header_size();
// The parameters file that a header of settings bytes stands for.
std::string parameters_from(const uint8_t* data, size_t size);

}  // namespace kv17::fuzz
