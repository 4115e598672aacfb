// The positions of samples in vector lanes against PlanePosition one sample
// at a time: the same positions within the stated units of the last place,
// the same fault flags, on both lane widths.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "orbit/plane_batch.h"

namespace {

constexpr int kFaults = FE_DIVBYZERO | FE_OVERFLOW | FE_INVALID;

struct Case {
  const char* name;
  OrbitElements el;
};

OrbitElements Elements(Real P, Real T, Real e, Real a, Real i, Real node, Real omega) {
  OrbitElements el;
  el.period = P;
  el.periastron = T;
  el.eccentricity = e;
  el.axis = a;
  el.inclination = i;
  el.node = node;
  el.longitude = omega;
  return el;
}

const Case kCases[] = {
    {"Sirius", Elements(50.1284, 1994.5715, 0.59142, 7.4957, 136.336, 45.4, 149.161)},
    {"circular", Elements(10, 2000, 0, 1, 60, 30, 45)},
    {"face-on", Elements(3.7, 2000.3, 0.3, 0.8, 0, 10, 200)},
    {"edge-on", Elements(12, 1999, 0.45, 1.5, 90, 170, 90)},
    {"face-on retrograde", Elements(7.1, 2003, 0.6, 2, 180, 300, 15)},
    {"e 0.999", Elements(50.1284, 1994.5715, 0.999, 7.4957, 136.336, 45.4, 149.161)},
    {"e 0.999999", Elements(100, 1950, 0.999999, 0.4, 33, 12, 359)},
    {"zero axis", Elements(20, 2000, 0.5, 0, 45, 0, 0)},
};

// Samples of one orbit, scattered about it as the uncertainties scatter
// them: n of them, n not a multiple of any lane width.
std::vector<PlaneOrbit> SamplesOf(const OrbitElements& el, size_t n, std::mt19937_64& draw) {
  std::normal_distribution<Real> normal(0, 1);
  std::vector<PlaneOrbit> planes;
  while (planes.size() < n) {
    OrbitElements s = el;
    s.period *= 1 + 0.01 * normal(draw);
    s.periastron += 0.05 * normal(draw);
    s.eccentricity = el.eccentricity * (1 + 1e-4 * normal(draw));
    s.inclination += 0.5 * normal(draw);
    s.node += 0.5 * normal(draw);
    s.longitude += 0.5 * normal(draw);
    if (!(s.eccentricity >= 0 && s.eccentricity < 1)) continue;
    planes.push_back(PlaneOrbitOf(s));
  }
  return planes;
}

struct Out {
  std::vector<Real> theta, rho, east, north;
  explicit Out(size_t n) : theta(n), rho(n), east(n), north(n) {}
};

// The lanes' results against one sample at a time, at epochs over two
// periods. The tolerance: some units of the last place of libmvec's sine,
// magnified by Kepler's equation up to 1 / (1 - e) near periastron.
TEST(PlanePositions, AgreeWithOneSampleAtATimeOnBothLaneWidths) {
  std::mt19937_64 draw(41);
  for (const int width : {2, 4}) {
    if (width == 4 && !HasFourLanes()) continue;  // the 2-lane kernel is still checked
    for (const Case& c : kCases) {
      const std::vector<PlaneOrbit> planes = SamplesOf(c.el, 203, draw);
      const Real tolerance = 2e-14 / (1 - c.el.eccentricity);
      for (int k = 0; k < 60; ++k) {
        const Real t = c.el.periastron + c.el.period * (k / 30.0 - 1) + 1e-3;
        Out one(planes.size()), lanes(planes.size());
        std::feclearexcept(kFaults);
        for (size_t n = 0; n < planes.size(); ++n)
          PlanePosition(planes[n], t, one.theta[n], one.rho[n], one.east[n], one.north[n]);
        const int oneFlags = std::fetestexcept(kFaults);
        std::feclearexcept(kFaults);
        PlanePositionsInLanes(width, planes.data(), planes.size(), t, lanes.theta.data(), lanes.rho.data(),
                              lanes.east.data(), lanes.north.data());
        ASSERT_EQ(std::fetestexcept(kFaults), oneFlags) << c.name << " width " << width << " at " << t;
        for (size_t n = 0; n < planes.size(); ++n) {
          // The error lies in the sky components, in the unit of the axis:
          // θ and the direction lose digits where ρ is small against it.
          const Real axis = planes[n].axis > 0 ? planes[n].axis : 1;
          const Real unitRho = one.rho[n] / axis;
          const Real unitTolerance = tolerance / (unitRho > 0 ? std::fmin(unitRho, 1.0) : 1.0);
          const Real dTheta = std::remainder(lanes.theta[n] - one.theta[n], 360.0);
          ASSERT_LE(std::fabs(dTheta), unitTolerance * 57.3)
              << c.name << " width " << width << " sample " << n << " at " << t << ": theta " << lanes.theta[n]
              << " vs " << one.theta[n];
          ASSERT_LE(std::fabs(lanes.rho[n] - one.rho[n]), tolerance * axis)
              << c.name << " width " << width << " sample " << n << " at " << t << ": rho " << lanes.rho[n]
              << " vs " << one.rho[n];
          ASSERT_LE(std::fabs(lanes.east[n] - one.east[n]) + std::fabs(lanes.north[n] - one.north[n]),
                    unitTolerance)
              << c.name << " width " << width << " sample " << n << " at " << t;
          ASSERT_TRUE(lanes.theta[n] >= 0 && lanes.theta[n] < 360) << lanes.theta[n];
        }
      }
    }
  }
}

// Same inputs, same bits: the spread of a seed must not change from run to
// run on one machine.
TEST(PlanePositions, SameInputsGiveTheSameBits) {
  std::mt19937_64 draw(43);
  const std::vector<PlaneOrbit> planes = SamplesOf(kCases[0].el, 101, draw);
  Out a(planes.size()), b(planes.size());
  PlanePositions(planes.data(), planes.size(), 2025, a.theta.data(), a.rho.data(), a.east.data(), a.north.data());
  PlanePositions(planes.data(), planes.size(), 2025, b.theta.data(), b.rho.data(), b.east.data(), b.north.data());
  EXPECT_EQ(a.theta, b.theta);
  EXPECT_EQ(a.rho, b.rho);
}

// An epoch whose phase overflows in some samples only: the same flags as
// one sample at a time (the mean anomaly reduced as ApparentPosition
// reduces it), and the other samples' positions untouched by it.
TEST(PlanePositions, OverflowingPhaseRaisesTheFlagsOfOneSampleAtATime) {
  std::mt19937_64 draw(47);
  for (const int width : {2, 4}) {
    if (width == 4 && !HasFourLanes()) continue;
    std::vector<PlaneOrbit> planes = SamplesOf(kCases[0].el, 9, draw);
    planes[1].mean_motion = std::numeric_limits<Real>::max();
    planes[6].periastron = std::nan("");
    for (const Real t : {2025.0, 1e300}) {
      Out one(planes.size()), lanes(planes.size());
      std::feclearexcept(kFaults);
      for (size_t n = 0; n < planes.size(); ++n)
        PlanePosition(planes[n], t, one.theta[n], one.rho[n], one.east[n], one.north[n]);
      const int oneFlags = std::fetestexcept(kFaults);
      std::feclearexcept(kFaults);
      PlanePositionsInLanes(width, planes.data(), planes.size(), t, lanes.theta.data(), lanes.rho.data(),
                            lanes.east.data(), lanes.north.data());
      EXPECT_EQ(std::fetestexcept(kFaults), oneFlags) << "width " << width << " at " << t;
      EXPECT_NE(oneFlags, 0) << "at " << t;
      for (size_t n = 0; n < planes.size(); ++n)
        if (std::isfinite(one.rho[n])) {
          EXPECT_NEAR(lanes.rho[n], one.rho[n], 1e-12) << "sample " << n;
        }
    }
  }
}

}  // namespace
