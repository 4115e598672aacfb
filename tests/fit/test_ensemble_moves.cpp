// The ensemble's moves leave known targets invariant: each move alone and
// mixed, on a correlated normal, a banana, and a density of the node and ω
// of the same period as an orbit's (so the chart's images and the twist's
// sense are exercised), against their exact means and quantiles.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "fit/ensemble_moves.h"
#include "fit/sampler_streams.h"

namespace {

constexpr double kDeg = std::numbers::pi / 180;

// An ensemble of `walkers` on log-density `log_density`, moved in halves as
// the sampler does; returns every walker's coordinates at every step after
// the first quarter.
std::vector<Coordinates> RunEnsemble(const MoveSettings& moves, const std::vector<int>& free,
                                     const std::function<double(const Coordinates&)>& log_density,
                                     const Coordinates& start, int walkers, int steps, uint64_t seed) {
  const PeriodicChart chart(free);
  std::vector<Coordinates> q(walkers, start);
  std::vector<double> lp(walkers);
  std::vector<NormalSource> streams;
  for (int w = 0; w < walkers; ++w) {
    streams.push_back(fit_detail::StreamOf(seed, w));
    for (int c : free) q[w][c] += 0.1 * streams[w].Normal();
    chart.Reduce(q[w]);
    lp[w] = log_density(q[w]);
  }
  const int half = walkers / 2;
  std::vector<Coordinates> kept;
  for (int step = 0; step < steps; ++step) {
    for (int h = 0; h < 2; ++h) {
      const int moving = h * half, other = (1 - h) * half;
      for (int i = 0; i < half; ++i) {
        const int j = moving + i;
        Coordinates trial;
        double log_factor = 0;
        if (!ProposeMove(moves, chart, free, q[j], half,
                         [&](int n) -> const Coordinates& { return q[other + n]; }, streams[j], trial, log_factor))
          continue;
        const double l = log_density(trial);
        if (std::log(streams[j].Uniform()) < log_factor + l - lp[j]) {
          q[j] = trial;
          lp[j] = l;
        }
      }
    }
    if (step >= steps / 4) kept.insert(kept.end(), q.begin(), q.end());
  }
  return kept;
}

double Mean(const std::vector<Coordinates>& v, const std::function<double(const Coordinates&)>& f) {
  double s = 0;
  for (const Coordinates& q : v) s += f(q);
  return s / v.size();
}

double Fraction(const std::vector<Coordinates>& v, const std::function<bool(const Coordinates&)>& f) {
  return Mean(v, [&](const Coordinates& q) { return f(q) ? 1.0 : 0.0; });
}

struct MoveCase {
  const char* name;
  MoveSettings moves;
};

MoveSettings Moves(double differential, double jump, double twist) {
  MoveSettings m;
  m.differential = differential;
  m.jump = jump;
  m.twist = twist;
  return m;
}

const MoveCase kMoveCases[] = {
    {"stretch alone", Moves(0, 0, 0)},
    {"differential evolution alone", Moves(1, 0, 0)},
    {"differential evolution with jumps", Moves(1, 0.5, 0)},
    {"twist and stretch", Moves(0, 0, 0.5)},
    {"the sampler's mixture", MoveSettings{}},
};

TEST(EnsembleMoves, CorrelatedNormalAndBanana) {
  // x normal (0, 1); y given x normal about b (x² - 1) with deviation 0.5
  // (b = 0: a correlated normal after the shear y + 0.8 x). Then y's mean
  // is 0 and P(x < 1) = 0.8413.
  for (const double b : {0.0, 1.0}) {
    for (const MoveCase& c : kMoveCases) {
      if (c.moves.twist > 0) continue;  // no angles here
      const auto log_density = [b](const Coordinates& q) {
        const double x = q[kQLogPeriod], y = q[kQEccentricity] + 0.8 * q[kQLogPeriod] * (b == 0);
        const double r = (y - b * (x * x - 1)) / 0.5;
        return -0.5 * (x * x + r * r);
      };
      const std::vector<Coordinates> s =
          RunEnsemble(c.moves, {kQLogPeriod, kQEccentricity}, log_density, Coordinates{}, 32, 12000, 7);
      const auto y = [b](const Coordinates& q) { return q[kQEccentricity] + 0.8 * q[kQLogPeriod] * (b == 0); };
      const std::string what = std::string(c.name) + (b == 0 ? ", normal" : ", banana");
      EXPECT_NEAR(Mean(s, [](const Coordinates& q) { return q[kQLogPeriod]; }), 0, 0.06) << what;
      EXPECT_NEAR(Mean(s, [](const Coordinates& q) { return q[kQLogPeriod] * q[kQLogPeriod]; }), 1, 0.08) << what;
      EXPECT_NEAR(Mean(s, y), 0, 0.1) << what;
      // P(y < 0) and P(y < 1): ∫ φ(x) Φ((k - b (x² - 1)) / 0.5) dx.
      EXPECT_NEAR(Fraction(s, [&](const Coordinates& q) { return y(q) < 0; }), b == 0 ? 0.5 : 0.64383, 0.025)
          << what;
      EXPECT_NEAR(Fraction(s, [&](const Coordinates& q) { return y(q) < 1; }), b == 0 ? 0.97725 : 0.83215, 0.02)
          << what;
      EXPECT_NEAR(Fraction(s, [](const Coordinates& q) { return q[kQLogPeriod] < 1; }), 0.8413, 0.02) << what;
    }
  }
}

TEST(EnsembleMoves, NodeAndLongitudeOfOrbitsPeriods) {
  // Von Mises densities on ω + Ω (κ = 2 about 60°) and ω - Ω (κ = 1 about
  // 200°), each unchanged by Ω + 180°, ω + 180°, so the node has
  // period 180°; cos i normal about 0.2 (deviation 0.4), which turns the
  // twist's sense. E cos(φ - μ) = I₁(κ)/I₀(κ).
  const auto log_density = [](const Coordinates& q) {
    const double sum = (q[kQLongitude] + q[kQNode]) * kDeg, difference = (q[kQLongitude] - q[kQNode]) * kDeg;
    const double c = (q[kQCosInclination] - 0.2) / 0.4;
    return 2 * std::cos(sum - 60 * kDeg) + std::cos(difference - 200 * kDeg) - 0.5 * c * c;
  };
  const double r2 = std::cyl_bessel_i(1, 2.0) / std::cyl_bessel_i(0, 2.0);
  const double r1 = std::cyl_bessel_i(1, 1.0) / std::cyl_bessel_i(0, 1.0);
  for (const MoveCase& c : kMoveCases) {
    Coordinates start{};
    start[kQNode] = 10;
    start[kQLongitude] = 50;
    const std::vector<Coordinates> s =
        RunEnsemble(c.moves, {kQCosInclination, kQNode, kQLongitude}, log_density, start, 32, 12000, 11);
    const auto sum = [](const Coordinates& q) { return (q[kQLongitude] + q[kQNode]) * kDeg; };
    const auto difference = [](const Coordinates& q) { return (q[kQLongitude] - q[kQNode]) * kDeg; };
    EXPECT_NEAR(Mean(s, [&](const Coordinates& q) { return std::cos(sum(q) - 60 * kDeg); }), r2, 0.03) << c.name;
    EXPECT_NEAR(Mean(s, [&](const Coordinates& q) { return std::sin(sum(q) - 60 * kDeg); }), 0, 0.03) << c.name;
    EXPECT_NEAR(Mean(s, [&](const Coordinates& q) { return std::cos(difference(q) - 200 * kDeg); }), r1, 0.03)
        << c.name;
    EXPECT_NEAR(Mean(s, [&](const Coordinates& q) { return std::sin(difference(q) - 200 * kDeg); }), 0, 0.03)
        << c.name;
    EXPECT_NEAR(Mean(s, [](const Coordinates& q) { return q[kQCosInclination]; }), 0.2, 0.03) << c.name;
    // Every walker is kept on the chart: the node in [0, 180), ω in [0, 360).
    EXPECT_EQ(Fraction(s, [](const Coordinates& q) {
                return q[kQNode] >= 0 && q[kQNode] < 180 && q[kQLongitude] >= 0 && q[kQLongitude] < 360;
              }),
              1.0)
        << c.name;
  }
}

}  // namespace
