// Synthetic measurements for the fit's tests and benchmarks: positions of a
// known orbit at chosen epochs with Gaussian noise of a known size, made
// with a stated seed by the program's own portable generator, so that a
// seed gives the same measurements with every compiler and library.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fit/combined.h"
#include "fit/fit.h"
#include "orbit/velocity.h"
#include "orbit/sampling.h"

// `count` epochs spread evenly over [from, to] with a random jitter of a
// quarter step (so that no period of the data is an exact multiple of the
// spacing); each position moved by noise of `sigma` arcseconds in x and y.
// With `polar`, the noise is sigma_rho in ρ and sigma_theta degrees in θ
// instead, and the measurements carry those errors.
struct SyntheticPlan {
  OrbitElements orbit;
  Real from = 2000, to = 2010;
  int count = 30;
  Real sigma = 0.01;  // arcseconds, in x and y
  bool polar = false;
  Real sigma_rho = 0.01, sigma_theta = 1;  // arcseconds, degrees
  uint64_t seed = 1;
};

inline std::vector<Measurement> MakeMeasurements(const SyntheticPlan& plan) {
  NormalSource random(plan.seed);
  auto normal = [&random] { return random.Normal(); };
  auto jitter = [&random] { return random.Uniform() / 2 - 0.25; };
  std::vector<Measurement> list;
  const Real step = plan.count > 1 ? (plan.to - plan.from) / (plan.count - 1) : 0;
  for (int k = 0; k < plan.count; ++k) {
    Measurement m;
    m.epoch = plan.from + step * (k + (k > 0 && k + 1 < plan.count ? jitter() : 0));
    Real theta, rho;
    ModelPosition(plan.orbit, m, theta, rho);
    if (plan.polar) {
      m.rho = std::fabs(rho + plan.sigma_rho * normal());
      m.theta = theta + plan.sigma_theta * normal();
      m.rho_err = plan.sigma_rho;
      m.theta_err = plan.sigma_theta;
    } else {
      Real x, y;
      SkyXY(theta, rho, x, y);
      x += plan.sigma * normal();
      y += plan.sigma * normal();
      m.rho = std::hypot(x, y);
      m.theta = std::atan2(x, y) * 180 / 3.14159265358979323846;
      if (m.theta < 0) m.theta += 360;
    }
    list.push_back(m);
  }
  return list;
}

// The measurements as the observations file of the README's fitting
// example writes them: epochs to 0.001 year, θ to 0.01°, ρ to 0.001″.
inline std::string MeasurementsCsv(const std::vector<Measurement>& list) {
  std::string text = "epoch,theta,rho,theta_err,rho_err\n";
  char line[128];
  for (const Measurement& m : list) {
    Real theta = std::fmod(m.theta, 360.0);
    if (theta < 0) theta += 360;
    std::snprintf(line, sizeof line, "%.3f,%.2f,%.3f,%g,%g\n", m.epoch, theta, m.rho,
                  m.theta_err.value_or(0), m.rho_err.value_or(0));
    text += line;
  }
  return text;
}

// Two periods of a 20-year orbit, 50 measurements of 0.01 arcsec from 1995
// to 2035: a record that fixes every element.
inline SyntheticPlan TwoPeriodsPlan() {
  SyntheticPlan plan;
  plan.orbit = {20, 2003, 0.5, 1.0, 60, 30, 45};
  plan.from = 1995;
  plan.to = 2035;
  plan.count = 50;
  plan.sigma = 0.01;
  plan.seed = 3;
  return plan;
}

// A tenth of a long orbit (P = 150 y, 25 measurements from 2000 to 2015,
// 0.02 arcsec of noise): too short an arc to know the period from.
inline SyntheticPlan ShortArcPlan(uint64_t seed) {
  SyntheticPlan plan;
  plan.orbit = {150, 2060, 0.5, 1.5, 60, 40, 100};
  plan.from = 2000;
  plan.to = 2015;
  plan.count = 25;
  plan.sigma = 0.02;
  plan.seed = seed;
  return plan;
}

// The README's example: xi UMa (STF1523AB) after the orbit of Mason et al.
// 1995 in the Sixth Orbit Catalog, 60 measurements from 1950 to 2025 with
// errors of 0.6° in θ and 0.03″ in ρ.
inline SyntheticPlan ReadmeExamplePlan() {
  SyntheticPlan plan;
  plan.orbit = {59.878, 1935.195, 0.398, 2.536, 122.13, 101.85, 127.94};
  plan.from = 1950;
  plan.to = 2025;
  plan.count = 60;
  plan.polar = true;
  plan.sigma_theta = 0.6;
  plan.sigma_rho = 0.03;
  plan.seed = 2026;
  return plan;
}

// Velocities of a known combined orbit at `count` epochs spread evenly over
// [from, to] with a jitter of a quarter step, each with Gaussian noise of
// `sigma` km/s: the primary's at every epoch, the secondary's at every
// `secondary_every`-th (0: none, a single-lined record). With `instruments`
// > 1 the epochs take the instruments in turn, instrument k reading
// `offset_step` * k km/s high.
struct VelocityPlan {
  OrbitElements orbit;
  VelocityElements velocity;
  Real from = 2000, to = 2010;
  int count = 40;
  Real sigma = 0.5;
  int secondary_every = 1;
  int instruments = 1;
  Real offset_step = 1.5;
  uint64_t seed = 7;
};

inline std::vector<VelocityMeasurement> MakeVelocities(const VelocityPlan& plan) {
  NormalSource random(plan.seed);
  std::vector<VelocityMeasurement> list;
  const Real step = plan.count > 1 ? (plan.to - plan.from) / (plan.count - 1) : 0;
  for (int k = 0; k < plan.count; ++k) {
    const Real epoch = plan.from + step * (k + (random.Uniform() / 2 - 0.25));
    Real v1, v2;
    RadialVelocities(epoch, plan.orbit, plan.velocity, v1, v2);
    const int instrument = k % plan.instruments;
    const Real offset = plan.offset_step * instrument;
    list.push_back({epoch, v1 + offset + plan.sigma * random.Normal(), plan.sigma, false, instrument});
    if (plan.secondary_every > 0 && k % plan.secondary_every == 0)
      list.push_back({epoch, v2 + offset + plan.sigma * random.Normal(), plan.sigma, true, instrument});
  }
  return list;
}

// The global search's settings in the tests: four threads, and under the
// sanitizers (some ten times slower) a tenth of the program's grid budget,
// which starts the grid at a longer period.
inline FitSettings SearchSettings() {
  FitSettings settings;
  settings.threads = 4;
#ifdef ORBITPLOT_SANITIZED
  settings.grid_budget /= 10;
#endif
  return settings;
}

// The same for a test that knows its record's period and is not about the
// range searched: under the sanitizers (where the code, not the reach of the
// grid, is under test) the grid scans periods within a factor 3 of it, the
// plain build the search's whole range.
inline FitSettings SearchSettingsAbout(Real period) {
  FitSettings settings = SearchSettings();
#ifdef ORBITPLOT_SANITIZED
  settings.period_min = period / 3;
  settings.period_max = period * 3;
#else
  (void)period;
#endif
  return settings;
}

// Positions that no orbit fits: θ uniform over the turn, ρ uniform in 0.1
// to 2 arcsec, epochs uniform over 1900 to 2020, no errors.
inline std::vector<Measurement> NoiseRecord(int count, uint64_t seed) {
  NormalSource random(seed);
  std::vector<Measurement> list;
  for (int k = 0; k < count; ++k) {
    Measurement m;
    m.epoch = 1900 + 120 * random.Uniform();
    m.theta = 360 * random.Uniform();
    m.rho = 0.1 + 1.9 * random.Uniform();
    list.push_back(m);
  }
  return list;
}

// A sparse record as real ones are: a measure about a decade over a span
// of 40 to 150 years (four periods where the period allows), and bursts of
// four to six measures; for a period short against the span the bursts
// cover half a period each, with gaps of 3 to 10 periods between them, else
// two years each at three times. Noise 0.01 arcsec in x and y of an orbit of
// a = 1 arcsec, the errors given; a share of 5 to 20 % of the measures
// reversed by 180 degrees. Orbit: e below 0.8, orientation at random.
struct SparseRecord {
  OrbitElements orbit;
  std::vector<Measurement> list;
  int reversed = 0;
};

inline SparseRecord MakeSparseRecord(Real period, uint64_t seed) {
  NormalSource random(seed);
  auto uniform = [&random] { return random.Uniform(); };
  SparseRecord record;
  OrbitElements& o = record.orbit;
  o.period = period;
  o.eccentricity = 0.8 * uniform();
  o.axis = 1;
  o.inclination = std::acos(2 * uniform() - 1) * 180 / 3.14159265358979323846;
  o.node = 180 * uniform();
  o.longitude = 360 * uniform();
  o.periastron = 2000 + period * uniform();
  const Real span = std::clamp<Real>(4 * period, 40, 150);
  const Real from = 1860 + 20 * uniform(), to = from + span;
  std::vector<Real> epochs;
  for (Real t = from + 5 * uniform(); t < to; t += 7 + 6 * uniform()) epochs.push_back(t);
  auto burst = [&](Real start, Real length) {
    const int count = 4 + static_cast<int>(3 * uniform());
    for (int k = 0; k < count; ++k) epochs.push_back(start + length * (k + 0.5 * uniform()) / count);
  };
  if (period * 8 <= span) {
    for (Real t = from + period * uniform(); t < to; t += period * (3 + 7 * uniform())) burst(t, period / 2);
  } else {
    for (int k = 0; k < 3; ++k) burst(from + (span - 2) * uniform(), 2);
  }
  const Real share = 0.05 + 0.15 * uniform();
  for (Real t : epochs) {
    Measurement m;
    m.epoch = t;
    Real theta, rho, x, y;
    ModelPosition(o, m, theta, rho);
    SkyXY(theta, rho, x, y);
    x += 0.01 * random.Normal();
    y += 0.01 * random.Normal();
    m.rho = std::hypot(x, y);
    m.theta = std::atan2(x, y) * 180 / 3.14159265358979323846;
    if (m.theta < 0) m.theta += 360;
    m.rho_err = 0.01;
    m.theta_err = 0.01 / std::max<Real>(m.rho, 1e-3) * 180 / 3.14159265358979323846;
    if (uniform() < share) {
      m.theta = std::fmod(m.theta + 180, 360.0);
      ++record.reversed;
    }
    record.list.push_back(m);
  }
  return record;
}

// A record the size of HIP 111170's, from its orbit: 14 positions over 35
// years with 3 degrees and 0.004 arcsec of noise (too few for the
// positions' own search to find the period), 142 velocities of the primary
// and 29 of the secondary over 24 years with 1.1 km/s.
inline const OrbitElements kHipLikeOrbit{1.7314, 1965.47, 0.366, 0.0674, 66.6, 81.96, 351.9};
inline const VelocityElements kHipLikeVelocity{11.09, 20.76, -9.56};

inline std::vector<Measurement> HipLikePositions() {
  SyntheticPlan plan;
  plan.orbit = kHipLikeOrbit;
  plan.from = 1985.5;
  plan.to = 2019.9;
  plan.count = 14;
  plan.polar = true;
  plan.sigma_rho = 0.004;
  plan.sigma_theta = 3;
  plan.seed = 111170;
  return MakeMeasurements(plan);
}

inline std::vector<VelocityMeasurement> HipLikeVelocities() {
  VelocityPlan plan;
  plan.orbit = kHipLikeOrbit;
  plan.velocity = kHipLikeVelocity;
  plan.from = 1964.7;
  plan.to = 1988.0;
  plan.count = 142;
  plan.sigma = 1.1;
  plan.secondary_every = 5;
  plan.seed = 111171;
  return MakeVelocities(plan);
}

// A double-lined pair of 3.2 years: 12 positions from 2000 to 2008 (1° in
// θ, 4 mas in ρ) and its velocities (K1 6, K2 9, γ 2 km/s), for the tests
// of the posterior with velocities.
inline const OrbitElements kShortPairOrbit{3.2, 2003.1, 0.45, 0.2, 60, 30, 75};
inline const VelocityElements kShortPairVelocity{6, 9, 2};

inline std::vector<Measurement> ShortPairPositions() {
  SyntheticPlan plan;
  plan.orbit = kShortPairOrbit;
  plan.from = 2000;
  plan.to = 2008;
  plan.count = 12;
  plan.polar = true;
  plan.sigma_theta = 1;
  plan.sigma_rho = 0.004;
  plan.seed = 17;
  return MakeMeasurements(plan);
}
