// Numbers as the graphics screen shows them.
#pragma once

#include <string>

#include "orbit/orbitutil.h"

// Fixed-point text of `value` with `decimals` digits after the point, cut to
// its first `max_length` characters. The value's exact decimal expansion is
// cut to 12 significant digits, then rounded half away from zero with carry;
// a negative value keeps its minus sign even when it rounds to zero; no
// leading zeros but a single 0 below 1; no blanks, plus sign or exponent.
// FormatFixed(0.125, 2, 7) == "0.13", FormatFixed(-0.0004, 3, 7) == "-0.000",
// FormatFixed(-123.4567, 3, 7) == "-123.45".
std::string FormatFixed(Real value, int decimals, int max_length);
