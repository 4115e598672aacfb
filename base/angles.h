// π, and angles in degrees brought into one turn: the one home of each for
// the whole program.
#pragma once

#include <numbers>

#include "base/real.h"

// The Real nearest π, and the extended value nearest π (significand
// C90FDAA22168C235), which the model's extended formulas use.
inline constexpr Real kPi = std::numbers::pi;
inline constexpr Extended kExtendedPi = 0xC.90FDAA22168C235p-2L;

// Degrees into [0, 360): 360 itself, and a tiny negative angle whose sum
// with 360 rounds to 360, are 0. NaN for a value that is not finite, with
// the invalid-operation flag raised (as the model's faults are).
Real OneTurn(Real degrees);

// Degrees into (-180, 180]: a difference of angles as the shorter way
// round, 359 is -1, -180 is 180. NaN for a value that is not finite, no
// flag raised.
Real WrapDegrees(Real degrees);
