// The figures of the elements block as the figure writes them.
#pragma once

#include <string>

// An element as given: the shortest text of up to eight significant digits
// ("50.1284", "0.59142", "1994.5715"), in fixed notation for round values
// ("50", "1200", "0.00005"); an exponent only beyond 1e12 or below 1e-6. A
// negative value takes a real minus sign (U+2212).
std::string ElementText(double value);

// An element with its error (> 0, finite), the error rounded by the
// Particle Data Group's rule (two significant digits when its three leading
// ones are 100 to 354, one from 355 to 949; 950 to 999 become 1000, two
// digits) and the value to the same place, in fixed notation:
// (59.8312, 0.1234) gives "59.83 ± 0.12", (123.76, 0.5) "123.8 ± 0.5",
// (1994.57, 0.0996) "1994.57 ± 0.10", (1234, 123) "1230 ± 120". An error
// below 1e-12 is written as given, with the value; an error of 0, NaN or
// infinity gives ElementText(value) alone.
std::string ElementWithError(double value, double error);
