// Number text: numbers read from and written to text with the decimal separator of the
// user's locale. No thousands separator is read or written.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/core.h"

namespace numtext {

using core::extended;

/// The decimal separator used by every conversion (process state).
char DecimalSeparator();
/// Sets the separator directly (tests only; the program reads it from the locale).
void SetDecimalSeparator(char separator);
/// Reads the separator again from the user's locale, as named by the environment
/// (LC_ALL, then LC_NUMERIC, then LANG); '.' when it cannot be read.
void ReadDecimalSeparatorFromLocale();

/// Reads a real number; throws core::ConvertError
/// "'<text>' is not a valid floating point value" when the text does not convert.
extended TextToReal(std::string_view text);
/// The same with the given decimal separator (files that are read whatever the locale).
extended TextToReal(std::string_view text, char separator);
/// Reads a 32-bit integer; throws core::ConvertError
/// "'<text>' is not a valid integer value" when the text does not convert.
std::int32_t TextToInt(std::string_view text);
/// Writes an extended number: 15 significant digits, fixed or scientific.
std::string RealToText(extended value);
/// The same with the given decimal separator (files that are read whatever the locale).
std::string RealToText(extended value, char separator);
/// What RealToText writes, found by glibc's exact printing alone, without the integer
/// arithmetic and the memo that make RealToText quick: the reference it is tested against.
std::string RealToTextByPrinting(extended value, char separator);
/// Whether `text` is exactly what RealToText writes with a point for some finite number.
bool IsRealText(std::string_view text);
/// Writes a finite number with at most `digits` significant digits, trailing zeros dropped
/// (printf's %g), with the given separator.
std::string SignificantToText(extended value, int digits, char separator);
/// Writes a finite number with `decimals` digits after the separator, rounded to nearest.
std::string FixedToText(extended value, int decimals, char separator);

}  // namespace numtext
