#pragma once
// Numbers in preset and state documents: written as "%f" and read as "%lf"
// would in the "C" locale, whatever locale the host has set. A decimal-comma
// locale must never turn 0.5 into "0,500000" or read "12.575000" as 12.

#include <cstddef>

// Longest "%f" text of a finite double: sign, 309 digits, point, 6 decimals.
constexpr std::size_t kValueTextSize = 328;

// Writes `value` with six decimals and no exponent ("-20.000000"; "inf",
// "nan" for non-finite values). `out` needs kValueTextSize bytes; always
// zero-terminated. Returns the text length.
std::size_t FormatValueText(double value, char* out);

// Reads the number at the start of `text` as "%lf" does: leading white
// space, an optional sign, a decimal or hexadecimal number, "inf",
// "infinity" or "nan"; out-of-range magnitudes give infinity or zero.
// Returns false (and leaves `value` alone) when no number starts there.
bool ParseLeadingNumber(const char* text, double& value);

// The value rule of documents: a missing text, one that does not start
// with a number, or one that reads as NaN counts as 0.0. Infinities stay
// (the caller clamps them to the parameter's range).
double ReadDocumentValue(const char* text);
