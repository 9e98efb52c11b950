// Doubles written with a fixed number of decimals, exactly as printf's
// "%.*f" writes them, without the cost of a general conversion: for the many
// scores and costs of a page that are printed with two decimals. And doubles
// with a number of significant digits, as "%.*g" writes them (timings and
// factors of the audit trail). Measured with callgrind on the release
// build's benchmark cases, std::to_chars in their place costs more
// instructions: for the decimals 3.4 to 3.8% on scale20 to scale80 and 3.1%
// on purge, for the significant digits 2.8% on purge (the case with the
// audit trail), at most 0.2% elsewhere.
#pragma once

namespace kv17 {

// Writes value with `precision` decimals (0 to 6) at out, as printf("%.*f")
// does in the default rounding mode: the exact value of the double rounded
// half to even, a minus sign for every negative value (also "-0.00").
// Gives the end of what it wrote, or nullptr (nothing written) for values it
// leaves to a general conversion: not finite, or 2^64 and more once scaled.
// out must have room for 28 characters.
char* fixed_decimals(char* out, double value, int precision);

// Writes value with `precision` significant digits (0 taken as 1, up to 17)
// at out, as printf("%.*g") does: the exact value rounded half to even, in
// fixed or exponent form by the exponent of the rounded value, trailing
// zeros dropped. Gives the end of what it wrote, or nullptr (nothing
// written) for values it leaves to a general conversion: not finite,
// subnormal, or too small or large for its 128-bit arithmetic (under
// 10^(precision - 22) or from 2^127 on). out must have room for 28
// characters.
char* general_digits(char* out, double value, int precision);

}  // namespace kv17
