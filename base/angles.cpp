#include "base/angles.h"

#include <cmath>
#include <limits>

Real OneTurn(Real degrees) {
  Real turn = std::fmod(degrees, 360.0);  // exact, in (-360, 360)
  if (turn < 0) turn += 360;
  if (turn >= 360) turn = 0;  // -1e-17 + 360 rounds to 360
  return turn;
}

Real WrapDegrees(Real degrees) {
  // Not through fmod, which would raise the invalid-operation flag.
  if (!std::isfinite(degrees)) return std::numeric_limits<Real>::quiet_NaN();
  Real wrapped = std::fmod(degrees, 360.0);  // exact, in (-360, 360)
  if (wrapped > 180) wrapped -= 360;
  else if (wrapped <= -180) wrapped += 360;
  return wrapped;
}
