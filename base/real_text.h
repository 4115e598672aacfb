// Reals to and from the wider type, and as the shortest text.
#pragma once

#include <string>

#include "base/real.h"

// `value` rounded to a Real; beyond the range of a Real, infinity of its
// sign (a defined result, where a plain conversion would not be one).
Real RoundToReal(Extended value);

// The shortest text that reads back to the same Real ("2000", "0.1",
// "1.0831951234567891").
std::string ShortestRealText(Real value);
