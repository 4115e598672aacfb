// A measured value with its error, as observers write one on the command
// line: "39.19±0.62", "39.19+-0.62", "39.19+/-0.62", or the value alone.
#pragma once

#include <string>
#include <string_view>

#include "base/real.h"

struct ValueWithError {
  Real value = 0;
  Real error = 0;          // one standard deviation, >= 0; 0 when none given
  bool has_error = false;  // an error was written (it may be 0)
};

// Reads `text`: a decimal number (ParseReal's grammar, blanks around it
// allowed), then optionally ± (UTF-8), +- or +/- and a second number, the
// error, which must not be negative. False with `why` ("not a number",
// "the error after ± is not a number", "the error after ± is negative").
bool ParseValueWithError(std::string_view text, ValueWithError& out, std::string& why);
