// The elements of a catalogue orbit, and their formal errors, in the
// program's units.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "catalog/orb6.h"
#include "orbit/elements.h"
#include "orbit/sampling.h"

// The seven elements in years, Besselian years, arcseconds and degrees.
OrbitElements Orb6Elements(const Orb6Orbit& orbit);

// The formal errors of the seven elements in the units of Orb6Elements,
// each converted as its value is: an error of P in days over 365.25 days to
// the year, in centuries times 100; of a in mas over 1000; of T as a
// truncated or modified Julian date in days over the Besselian year
// (365.242198781 days), in centuries times 100. An error the catalogue does
// not give ('.', blank) is 0, and so is a negative one, which is named in
// `problems` ("the formal error of the period P is negative (-0.5); taken as
// 0"; may be null).
ElementErrors Orb6ElementErrors(const Orb6Orbit& orbit, std::vector<std::string>* problems = nullptr);

// The catalogue's errors with those typed in their place: each element
// whose `given` is set takes its error from `typed`, and the catalogue's
// error of it goes unsaid in `problems`.
ElementErrors Orb6ErrorsWith(const Orb6Orbit& orbit, const std::array<bool, kElementCount>& given,
                             const ElementErrors& typed, std::vector<std::string>* problems);
