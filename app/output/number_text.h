// Numbers as the text commands write them: in full, or to a fixed number
// of decimals in a column.
#pragma once

#include <string>

#include "base/real.h"

// `digits` significant digits (1 to 17), no trailing zeros, an exponent
// where the shorter form needs one ("2000", "101.0831951", "1e-07").
std::string SignificantText(Real value, int digits);

// SignificantText(value, 10).
std::string TenDigits(Real value);

// The shortest text that reads back to the same value, appended.
void AppendShortest(std::string& out, Real value);

// `decimals` after the point, right-aligned in `width` (0: no blanks); a
// magnitude of 1e15 or more in ten significant digits instead. `sign`
// writes + before a value that is not negative.
void AppendFixed(std::string& out, Real value, int decimals, int width, bool sign = false);

// AppendFixed's text alone, without blanks.
std::string FixedText(Real value, int decimals, bool sign = false);
