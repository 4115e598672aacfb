// What the commands take from a posterior's samples: the median orbit, the
// widths of the elements' intervals, and the quantiles of the positions.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "fit/posterior_orbits.h"

namespace {

OrbitElements Orbit(Real period, Real node, Real longitude) {
  return {period, 2010, 0.4, 0.8, 55, node, longitude};
}

TEST(PosteriorOrbits, MedianOrbitTakesTheAnglesRoundTheCircle) {
  // The node's samples lie across 0/360: a plain median would be 180.
  const std::vector<OrbitElements> samples = {Orbit(10, 350, 170), Orbit(12, 355, 175), Orbit(11, 3, 185),
                                              Orbit(13, 8, 190), Orbit(14, 2, 180)};
  const OrbitElements m = MedianOrbit(samples);
  EXPECT_NEAR(m.period, 12, 1e-12);
  EXPECT_NEAR(m.node, 2, 1e-9);
  EXPECT_NEAR(m.longitude, 180, 1e-9);
  EXPECT_EQ(m.eccentricity, 0.4);
  const ElementErrors half = HalfWidthsOf(samples);
  EXPECT_EQ(half.eccentricity, 0) << "the same in every sample";
  EXPECT_GT(half.node, 3);
  EXPECT_LT(half.node, 10) << "the node's interval is the short way across 0";
  EXPECT_GT(half.period, 0.5);
  EXPECT_LT(half.period, 2);
}

TEST(PosteriorOrbits, PositionQuantilesOfOneOrbitAreItsPositionAndAcrossZeroRunThroughIt) {
  const OrbitElements el = {20, 2005, 0.3, 1.2, 40, 10, 80};
  const StarPrecession none{Precession{}};
  std::vector<Real> theta, rho;
  for (Real epoch : {2000.0, 2007.3, 2019.9}) {
    const std::vector<PlaneOrbit> same(5, PlaneOrbitOf(el));
    const PositionQuantiles q = PositionQuantilesAt(same, none, epoch, theta, rho);
    Real t, r;
    PlanePosition(PlaneOrbitOf(el), epoch, t, r);
    EXPECT_NEAR(q.theta.median, t, 1e-9) << epoch;
    EXPECT_NEAR(q.theta.low95, t, 1e-9) << epoch;
    EXPECT_NEAR(q.rho.median, r, 1e-12) << epoch;
    EXPECT_NEAR(q.rho.high95, r, 1e-12) << epoch;
  }
  // Orbits turned by their node about the sky: the positions' θ are those
  // of the first turned, here across north.
  std::vector<PlaneOrbit> turned;
  Real t0, r0;
  PlanePosition(PlaneOrbitOf(el), 2007.3, t0, r0);
  for (Real d = -10; d <= 10; d += 1) turned.push_back(PlaneOrbitOf({20, 2005, 0.3, 1.2, 40, 10 - t0 + d, 80}));
  const PositionQuantiles q = PositionQuantilesAt(turned, none, 2007.3, theta, rho);
  EXPECT_NEAR(q.theta.median, 0, 1e-6);
  EXPECT_GT(q.theta.low68, 350) << "the low end before north";
  EXPECT_LT(q.theta.high68, 10);
  EXPECT_NEAR(q.rho.median, r0, 1e-9) << "a turn about the sky keeps ρ";
}

TEST(PosteriorOrbits, EvenlySpreadTakesTheSameIndicesEveryTime) {
  struct Case {
    size_t n, count;
    std::vector<size_t> want;
  };
  const Case cases[] = {{3, 5, {0, 1, 2}}, {10, 5, {0, 2, 4, 6, 8}}, {7, 3, {0, 2, 4}}, {0, 4, {}}};
  for (const Case& c : cases) EXPECT_EQ(EvenlySpread(c.n, c.count), c.want) << c.n << " " << c.count;
}

}  // namespace
