// The report's printf-style formatting: the same characters as the C
// library's printf for every format, written without it for the conversions
// the program uses most. Formats are literal strings of the program.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <string>

namespace kv17 {

// Receives formatted text, piece by piece in order; context is what the
// caller of format_pieces passed with it.
using text_piece_sink = void (*)(void* context, const char* data, size_t length);

// Formats like vsnprintf, handing the text to put_piece in pieces.
// REQUIRES: format is a literal of the program.
void format_pieces(const char* format, va_list args, text_piece_sink put_piece, void* context);

// Formats like printf into a std::string (used where a piece of text must be
// measured or passed on before it is written).
std::string format_text(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace kv17
