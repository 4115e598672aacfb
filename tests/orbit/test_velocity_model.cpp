// The velocity model: its shape at the orbit's marked points, and its
// agreement with the motion along the line of sight of the visual orbit.
#include <gtest/gtest.h>

#include <cmath>

#include "orbit/ephemeris.h"
#include "orbit/velocity.h"

namespace {

// --- the model ----------------------------------------------------------------------

TEST(VelocityModel, ShapeAtTheOrbitsMarkedPoints) {
  // At periastron ν = 0: cos ω (1 + e); at apastron ν = 180: -cos ω (1 - e);
  // a circle with ω = 0 a quarter turn on: 0.
  struct Case {
    Real t, e, omega, expected;
  };
  const Case cases[] = {
      {2000.0, 0.5, 30, std::cos(30 * M_PI / 180) * 1.5},
      {2005.0, 0.5, 30, -std::cos(30 * M_PI / 180) * 0.5},
      {2002.5, 0.0, 0, 0},
      {2000.0, 0.9, 90, 0},
      {2005.0, 0.3, 180, 0.7},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(VelocityShape(c.t, 10, 2000, c.e, c.omega), c.expected, 1e-6) << c.t << " e " << c.e;
}

TEST(VelocityModel, RelativeVelocityIsTheRateOfTheDistanceAlongTheLineOfSight) {
  // z = r sin(ν + ω) sin i, positive away from the observer, for the orbit
  // that ApparentPosition draws: dz/dt (au a year turned into km/s) is
  // V2 - V1 with K = 2π a sin i / (P sqrt(1 - e²)). The sign of z is
  // checked on the sky: just after the ascending node the companion is
  // past Ω in the sense of its motion.
  const OrbitElements el{7.5, 2001.3, 0.6, 1.2, 55, 40, 110};  // a in au here
  const Real K = 2 * M_PI * el.axis * std::sin(el.inclination * M_PI / 180) /
                 (el.period * std::sqrt(1 - el.eccentricity * el.eccentricity)) * 4.740470463533348;
  const VelocityElements v{K * 0.4, K * 0.6, 3};
  auto z = [&](Real t) {
    Real rho, theta, E;
    ApparentPosition(t, el.period, el.periastron, el.eccentricity, el.axis, el.inclination, el.node,
                     el.longitude, rho, theta, E);
    const Real e = el.eccentricity;
    const Real r = el.axis * (1 - e * std::cos(E * M_PI / 180));
    const Real nu = 2 * std::atan(std::sqrt((1 + e) / (1 - e)) * std::tan(E * M_PI / 360));
    return r * std::sin(nu + el.longitude * M_PI / 180) * std::sin(el.inclination * M_PI / 180);
  };
  for (Real t : {2001.0, 2001.31, 2003.0, 2005.7, 2008.4}) {
    const Real h = 1e-5;
    const Real dzdt = (z(t + h) - z(t - h)) / (2 * h) * 4.740470463533348;
    Real v1, v2;
    RadialVelocities(t, el, v, v1, v2);
    EXPECT_NEAR(v2 - v1, dzdt, 1e-5 * K) << t;
    EXPECT_NEAR(0.4 * (v2 - 3) + 0.6 * (v1 - 3), 0, 1e-9) << "centre of mass at rest, " << t;
  }
}

}  // namespace
