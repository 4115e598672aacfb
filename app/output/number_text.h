// Numbers as the text commands write them: in full, or to a fixed number
// of decimals in a column.
#pragma once

#include <string>

#include "base/real.h"

// Ten significant digits, no trailing zeros ("2000", "101.0831951").
std::string TenDigits(Real value);

// The shortest text that reads back to the same value, appended.
void AppendShortest(std::string& out, Real value);

// `decimals` after the point, right-aligned in `width` (0: no blanks); a
// magnitude of 1e15 or more in ten significant digits instead. `sign`
// writes + before a value that is not negative.
void AppendFixed(std::string& out, Real value, int decimals, int width, bool sign = false);

// AppendFixed's text alone, without blanks.
std::string FixedText(Real value, int decimals, bool sign = false);
