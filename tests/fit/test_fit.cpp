// The orbit fit: its model against the program's, its derivatives, and its
// answers on synthetic measurements of known orbits with known noise: the
// orbit given back, errors that are honest over many trials, far starts,
// refusals, flipped measurements, held elements and the global search.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "fit/fit.h"
#include "fit/residuals.h"
#include "fit_data.h"
#include "orbit/ephemeris.h"

namespace {

constexpr Real kPi = 3.14159265358979323846;

// The difference of two angles in degrees, in (-180, 180].
Real AngleDifference(Real a, Real b) {
  Real d = std::fmod(a - b, 360.0);
  if (d > 180) d -= 360;
  if (d <= -180) d += 360;
  return d;
}

// How far the fitted element lies from the true one, in degrees for angles,
// the periastron epoch by whole periods to its nearest passage.
Real Deviation(int element, const OrbitElements& fitted, const OrbitElements& truth) {
  ElementArray f = ToArray(fitted), t = ToArray(truth);
  switch (element) {
    case kFitPeriastron: {
      Real d = f[element] - t[element];
      return d - std::round(d / fitted.period) * fitted.period;
    }
    case kFitNode:
    case kFitLongitude:
      return AngleDifference(f[element], t[element]);
    default:
      return f[element] - t[element];
  }
}

std::string Describe(const FitResult& r, const OrbitElements& truth) {
  std::string text = "converged " + std::to_string(r.converged) + " note '" + r.note + "' chi2 " +
                     std::to_string(r.chi2) + "\n";
  for (int k = 0; k < kFitElementCount; ++k)
    text += std::string("  ") + FitElementName(k) + " " + std::to_string(ToArray(r.elements)[k]) + " ± " +
            std::to_string(r.errors[k]) + " (true " + std::to_string(ToArray(truth)[k]) + ")\n";
  return text;
}

// ---------------------------------------------------------------------------
// The model

const OrbitElements kModelOrbits[] = {
    {10, 2000, 0.5, 1, 60, 30, 45},
    {79.91, 1894.13, 0.5923, 7.5, 136.53, 44.57, 147.27},  // Sirius
    {3.2, 2001.3, 0.96, 0.12, 91, 170, 300},
    {25, 1990, 0, 2, 0.5, 10, 0},
};

TEST(FitModel, ThieleInnesGivesTheProgramsPositions) {
  for (const OrbitElements& el : kModelOrbits) {
    ThieleInnes c = ThieleInnesOf(el.axis, el.inclination, el.node, el.longitude);
    for (Real t = 1990; t < 2030; t += 0.37) {
      Real rho, theta, E;
      ApparentPosition(t, el.period, el.periastron, el.eccentricity, el.axis, el.inclination, el.node,
                       el.longitude, rho, theta, E);
      Real x, y;
      SkyXY(theta, rho, x, y);
      const Real Er = E * kPi / 180;
      const Real X = std::cos(Er) - el.eccentricity;
      const Real Y = std::sqrt(1 - el.eccentricity * el.eccentricity) * std::sin(Er);
      EXPECT_NEAR(c.B * X + c.G * Y, x, 1e-9 * el.axis) << "P " << el.period << " t " << t;
      EXPECT_NEAR(c.A * X + c.F * Y, y, 1e-9 * el.axis) << "P " << el.period << " t " << t;
    }
  }
}

TEST(FitModel, GeometricElementsInvertTheConstants) {
  for (const OrbitElements& el : kModelOrbits) {
    Real a, i, node, omega;
    GeometricElements(ThieleInnesOf(el.axis, el.inclination, el.node, el.longitude), a, i, node, omega);
    EXPECT_NEAR(a, el.axis, 1e-12 * el.axis);
    EXPECT_NEAR(i, el.inclination, 1e-6);
    // The node comes back in [0, 180); the same orbit with both angles
    // turned by 180° when it was not.
    Real turn = el.node >= 180 ? 180 : 0;
    EXPECT_NEAR(AngleDifference(node, el.node - turn), 0, 1e-6) << el.period;
    EXPECT_NEAR(AngleDifference(omega, el.longitude + turn), 0, 1e-6) << el.period;
  }
}

TEST(FitModel, DerivativesMatchDifferences) {
  for (const OrbitElements& el : kModelOrbits) {
    if (el.inclination < 1) continue;  // derivative by i vanishes at 0: a difference cannot check it
    fit_detail::Prepared m;
    m.epoch = 2003.3;
    m.theta = 33;
    m.rho = el.axis;
    m.sin_theta = std::sin(33 * kPi / 180);
    m.cos_theta = std::cos(33 * kPi / 180);
    m.w_along = 2;
    m.w_across = 0.5;
    m.shift = 0.3;
    m.cos_shift = std::cos(0.3 * kPi / 180);
    m.sin_shift = std::sin(0.3 * kPi / 180);
    ElementArray p = ToArray(el);
    Real r[2], J[2][kFitElementCount];
    fit_detail::Residuals(p, m, 1, r, J);
    const Real steps[kFitElementCount] = {1e-6 * el.period, 1e-6 * el.period, 1e-7, 1e-6 * el.axis, 1e-5, 1e-5, 1e-5};
    for (int k = 0; k < kFitElementCount; ++k) {
      ElementArray up = p, down = p;
      up[k] += steps[k];
      down[k] -= steps[k];
      Real ru[2], rd[2];
      fit_detail::Residuals(up, m, 1, ru, nullptr);
      fit_detail::Residuals(down, m, 1, rd, nullptr);
      for (int row = 0; row < 2; ++row) {
        Real numeric = (ru[row] - rd[row]) / (2 * steps[k]);
        EXPECT_NEAR(J[row][k], numeric, 1e-5 * (std::fabs(numeric) + el.axis))
            << "P " << el.period << " d/d" << FitElementName(k) << " row " << row;
      }
    }
  }
}

TEST(FitModel, TheSearchsKeplerTableAgreesWithTheSolver) {
  for (Real e : {0.0, 0.15, 0.6, 0.89, 0.9, 0.95, 0.975}) {
    fit_detail::KeplerTable table(e);
    for (Real M = -13; M < 13; M += 0.00731) {
      Real s, c, ts, tc;
      KeplerSinCos(M, e, s, c);
      table.SinCos(M, ts, tc);
      ASSERT_NEAR(ts, s, 1e-9) << "e " << e << " M " << M;
      ASSERT_NEAR(tc, c, 1e-9) << "e " << e << " M " << M;
    }
  }
}

// ---------------------------------------------------------------------------
// Refusals

TEST(FitRefusal, TooFewOrAllAtOneEpoch) {
  SyntheticPlan plan;
  plan.orbit = kModelOrbits[0];
  plan.count = 6;
  EXPECT_EQ(FitRefusal(MakeMeasurements(plan)),
            "an orbit needs at least 7 usable measurements; there are 6");
  plan.count = 12;
  std::vector<Measurement> list = MakeMeasurements(plan);
  EXPECT_EQ(FitRefusal(list), "");
  for (int k = 0; k < 6; ++k) list[k].rho = std::nan("");
  EXPECT_EQ(FitRefusal(list), "an orbit needs at least 7 usable measurements; there are 6");
  list = MakeMeasurements(plan);
  for (Measurement& m : list) m.epoch = 2004.5;
  EXPECT_EQ(FitRefusal(list), "all the measurements are at one epoch: they say nothing of the motion");
}

Measurement Measured(Real epoch, Real theta, Real rho, std::optional<Real> theta_err = std::nullopt,
                     std::optional<Real> rho_err = std::nullopt, std::optional<Real> weight = std::nullopt) {
  Measurement m;
  m.epoch = epoch;
  m.theta = theta;
  m.rho = rho;
  m.theta_err = theta_err;
  m.rho_err = rho_err;
  m.weight = weight;
  return m;
}

TEST(FitRefusal, MeasurementProblems) {
  const struct {
    Measurement m;
    std::string problem;
  } cases[] = {
      {Measured(2000, 10, 1), ""},
      {Measured(2000, 10, -1), "rho is not a finite number of at least 0"},
      {Measured(std::nan(""), 10, 1), "the epoch is not a finite number"},
      {Measured(2000, INFINITY, 1), "theta is not a finite number"},
      {Measured(2000, 10, 1, 0.0), "theta_err is not a positive number"},
      {Measured(2000, 10, 1, std::nullopt, -0.1), "rho_err is not a positive number"},
      {Measured(2000, 10, 1, std::nullopt, std::nullopt, -2.0), "the weight is negative"},
      {Measured(2000, 10, 1, std::nullopt, std::nullopt, 0.0), "weight 0: left out"},
      {Measured(2000, 10, 0, 1.0), "rho is 0, so theta_err gives no error in the plane of the sky"},
      {Measured(2000, 10, 0, 1.0, 0.01), ""},
      // Numbers whose squares would overflow or vanish in the normal
      // equations, and epochs no observer wrote.
      {Measured(999.9, 10, 1), "the epoch is outside the years 1000 to 3000"},
      {Measured(1e308, 10, 1), "the epoch is outside the years 1000 to 3000"},
      {Measured(3000, 10, 1), ""},
      {Measured(2000, 10, 1e155), "rho is above 648000 arcsec (180 degrees)"},
      {Measured(2000, 10, 648000), ""},
      {Measured(2000, 10, 0.14, 429.7, 1.05), ""},  // sigma 1.05" at rho 0.14": theta unknown
      {Measured(2000, 10, 1000, 1e5), "theta_err at this rho is above 648000 arcsec across the measured direction"},
      {Measured(2000, 10, 1, std::nullopt, 1e-161), "rho_err is outside 1e-9 to 648000 arcsec"},
      {Measured(2000, 10, 1, std::nullopt, 1e6), "rho_err is outside 1e-9 to 648000 arcsec"},
      {Measured(2000, 10, 1e-300, 1.0, 0.01),
       "theta_err at this rho is below 1e-9 arcsec across the measured direction"},
      {Measured(2000, 10, 1, std::nullopt, std::nullopt, 1e300),
       "the weight is outside 2.4e-12 to 1e18 (errors of 1e-9 to 648000 arcsec)"},
      {Measured(2000, 10, 1, std::nullopt, std::nullopt, 1e-300),
       "the weight is outside 2.4e-12 to 1e18 (errors of 1e-9 to 648000 arcsec)"},
      {Measured(2000, 10, 1, std::nullopt, std::nullopt, 1e6), ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MeasurementProblem(c.m), c.problem) << c.m.epoch << " " << c.m.theta << " " << c.m.rho;
}

// ---------------------------------------------------------------------------
// Known orbits given back

struct RecoveryCase {
  const char* name;
  OrbitElements orbit;
  Real from, to;
  int count;
  Real sigma;
  bool face_on = false;  // node and longitude apart are not determined, their sum is
};

const RecoveryCase kRecoveryCases[] = {
    {"moderate e, 1.5 periods", {12, 2003, 0.3, 0.8, 50, 120, 80}, 2000, 2018, 40, 0.01},
    {"e 0.6, several periods", {5.5, 2001, 0.6, 0.35, 110, 20, 250}, 1995, 2017, 60, 0.005},
    {"e 0.95 through periastron", {30, 2010, 0.95, 1.2, 40, 75, 200}, 2000, 2035, 60, 0.01},
    {"edge-on", {8, 2004, 0.4, 0.5, 90, 140, 30}, 2000, 2012, 40, 0.005},
    {"face-on", {15, 2005, 0.5, 1, 0.5, 60, 100}, 2000, 2020, 40, 0.01, true},
    {"short arc", {100, 2040, 0.4, 2, 70, 30, 60}, 2000, 2025, 40, 0.005},
    {"retrograde, circular", {20, 2000, 0.02, 0.6, 145, 100, 10}, 1990, 2030, 40, 0.005},
};

TEST(FitRecovery, KnownOrbitsComeBack) {
  for (const RecoveryCase& c : kRecoveryCases) {
    SyntheticPlan plan;
    plan.orbit = c.orbit;
    plan.from = c.from;
    plan.to = c.to;
    plan.count = c.count;
    plan.sigma = c.sigma;
    plan.seed = 7;
    std::vector<Measurement> list = MakeMeasurements(plan);
    OrbitElements start = c.orbit;
    start.period *= 1.03;
    start.periastron += 0.02 * c.orbit.period;
    start.eccentricity = std::min(0.97, c.orbit.eccentricity + 0.03);
    start.axis *= 1.05;
    start.inclination += 4;
    start.node += 8;
    start.longitude -= 8;
    FitResult r = RefineOrbit(list, start, FitSettings{});
    SCOPED_TRACE(std::string(c.name) + "\n" + Describe(r, c.orbit));
    EXPECT_TRUE(r.converged);
    EXPECT_EQ(r.measurements, c.count);
    EXPECT_EQ(r.dof, 2 * c.count - 7);
    // The residuals are the noise: about sigma in each of x and y.
    EXPECT_NEAR(std::sqrt(r.chi2 / r.dof), c.sigma, 0.35 * c.sigma);
    for (int k = 0; k < kFitElementCount; ++k) {
      if (c.face_on && (k == kFitNode || k == kFitLongitude || k == kFitInclination)) continue;
      ASSERT_TRUE(std::isfinite(r.errors[k])) << FitElementName(k);
      EXPECT_LT(std::fabs(Deviation(k, r.elements, c.orbit)), 4 * r.errors[k]) << FitElementName(k);
    }
    if (c.face_on) {
      // Seen face-on, only Ω + ω tells where the periastron lies.
      Real sum = r.elements.node + r.elements.longitude;
      EXPECT_NEAR(AngleDifference(sum, c.orbit.node + c.orbit.longitude), 0, 2);
    }
  }
}

// Over many trials each element lies within its reported 1σ about 68 % of
// the time and within 3σ nearly always: the errors are honest, not just
// small. A few measurements per trial keep it quick; three orbits, two with
// errors in x and y (one of them at e = 0.93), one with errors in θ and ρ
// that the measurements carry.
TEST(FitCoverage, ErrorsAreHonest) {
  struct Mix {
    OrbitElements orbit;
    Real from, to;
    bool polar;
  };
  const Mix mixes[] = {
      {{10, 2003, 0.4, 1, 50, 30, 70}, 2000, 2012, false},
      {{16, 2006, 0.75, 0.6, 115, 150, 300}, 2000, 2018, true},
      {{12, 2004, 0.93, 0.8, 70, 60, 150}, 2000, 2014, false},
  };
  const int kTrials = 200;  // per orbit
  int within1[kFitElementCount] = {}, within3[kFitElementCount] = {};
  int trials = 0, failed = 0;
  for (const Mix& mix : mixes) {
    for (int t = 0; t < kTrials; ++t) {
      SyntheticPlan plan;
      plan.orbit = mix.orbit;
      plan.from = mix.from;
      plan.to = mix.to;
      plan.count = 14;
      plan.sigma = 0.015;
      plan.polar = mix.polar;
      plan.sigma_rho = 0.015;
      plan.sigma_theta = 1.2;
      plan.seed = 1000 + t;
      FitResult r = RefineOrbit(MakeMeasurements(plan), mix.orbit, FitSettings{});
      ++trials;
      if (!r.converged) {
        ++failed;
        continue;
      }
      for (int k = 0; k < kFitElementCount; ++k) {
        Real d = std::fabs(Deviation(k, r.elements, mix.orbit));
        within1[k] += d <= r.errors[k];
        within3[k] += d <= 3 * r.errors[k];
      }
    }
  }
  EXPECT_LE(failed, trials / 100);
  for (int k = 0; k < kFitElementCount; ++k) {
    Real f1 = Real(within1[k]) / trials, f3 = Real(within3[k]) / trials;
    EXPECT_GT(f1, 0.60) << FitElementName(k) << " within 1σ: " << f1;
    EXPECT_LT(f1, 0.76) << FitElementName(k) << " within 1σ: " << f1;
    EXPECT_GT(f3, 0.96) << FitElementName(k) << " within 3σ: " << f3;
    std::printf("%-12s within 1σ %.3f, within 3σ %.3f\n", FitElementName(k), f1, f3);
  }
}

// ---------------------------------------------------------------------------
// Starts, flips, held elements

SyntheticPlan TwoPeriods() { return TwoPeriodsPlan(); }

TEST(FitStart, FarOffStartConverges) {
  SyntheticPlan plan = TwoPeriods();
  std::vector<Measurement> list = MakeMeasurements(plan);
  OrbitElements start = plan.orbit;
  start.period *= 1.3;
  start.node += 90;
  FitResult r = RefineOrbit(list, start, FitSettings{});
  SCOPED_TRACE(Describe(r, plan.orbit));
  ASSERT_TRUE(r.converged);
  for (int k = 0; k < kFitElementCount; ++k)
    EXPECT_LT(std::fabs(Deviation(k, r.elements, plan.orbit)), 4 * r.errors[k]) << FitElementName(k);
}

TEST(FitStart, HopelessStartSaysSo) {
  // A start five times the period with the errors known: either it comes
  // back to the orbit or it says the orbit does not fit.
  SyntheticPlan plan = TwoPeriods();
  plan.polar = true;
  std::vector<Measurement> list = MakeMeasurements(plan);
  OrbitElements start = plan.orbit;
  start.period *= 5;
  start.eccentricity = 0.1;
  FitResult r = RefineOrbit(list, start, FitSettings{});
  bool found = std::fabs(Deviation(kFitPeriod, r.elements, plan.orbit)) < 4 * r.errors[kFitPeriod];
  EXPECT_TRUE(found || !r.converged || r.poor_fit) << Describe(r, plan.orbit);
  if (!found && r.converged) {
    EXPECT_NE(r.note, "");
  }
}

TEST(FitFlip, FlippedMeasurementsAreFoundAndListed) {
  SyntheticPlan plan = TwoPeriods();
  std::vector<Measurement> list = MakeMeasurements(plan);
  const std::vector<int> turned = {3, 11, 12, 30, 41};
  for (int k : turned) list[k].theta += 180;
  FitSettings settings;
  FitResult plain = RefineOrbit(list, plan.orbit, settings);
  settings.allow_flip = true;
  FitResult r = RefineOrbit(list, plan.orbit, settings);
  SCOPED_TRACE(Describe(r, plan.orbit));
  EXPECT_EQ(r.flipped, turned);
  EXPECT_LT(r.chi2, plain.chi2 / 50);
  EXPECT_LT(r.rms_theta, 2);
  for (int k = 0; k < kFitElementCount; ++k)
    EXPECT_LT(std::fabs(Deviation(k, r.elements, plan.orbit)), 4 * r.errors[k]) << FitElementName(k);
  // The search finds them too, without a start.
  FitSettings search = SearchSettingsAbout(plan.orbit.period);
  search.allow_flip = true;
  SearchResult s = SearchOrbit(list, {}, search);
  EXPECT_EQ(s.best.flipped, turned) << Describe(s.best, plan.orbit);
}

TEST(FitFix, HeldElementsStayAndLeaveTheirDegreeOfFreedom) {
  SyntheticPlan plan = TwoPeriods();
  plan.orbit.eccentricity = 0;
  std::vector<Measurement> list = MakeMeasurements(plan);
  FitSettings settings;
  settings.fixed[kFitEccentricity] = true;
  settings.fixed[kFitPeriod] = true;
  OrbitElements start = plan.orbit;
  start.node += 20;
  FitResult r = RefineOrbit(list, start, settings);
  SCOPED_TRACE(Describe(r, plan.orbit));
  ASSERT_TRUE(r.converged);
  EXPECT_EQ(r.elements.eccentricity, 0);
  EXPECT_EQ(r.elements.period, 20);
  EXPECT_EQ(r.errors[kFitEccentricity], 0);
  EXPECT_EQ(r.errors[kFitPeriod], 0);
  EXPECT_EQ(r.dof, 2 * plan.count - 5);
  EXPECT_LT(std::fabs(Deviation(kFitAxis, r.elements, plan.orbit)), 4 * r.errors[kFitAxis]);
}

// ---------------------------------------------------------------------------
// The global search

TEST(FitSearch, FindsTheOrbitOfOnePeriodWithoutAStart) {
  const OrbitElements orbits[] = {
      {20, 2003, 0.5, 1.0, 60, 30, 45},
      {7, 2001, 0.1, 0.3, 140, 100, 200},
      {40, 2012, 0.9, 2.0, 30, 160, 90},
  };
  for (const OrbitElements& orbit : orbits) {
    SyntheticPlan plan;
    plan.orbit = orbit;
    plan.from = 2000;
    plan.to = 2000 + orbit.period;
    plan.count = 40;
    plan.sigma = 0.01 * orbit.axis;
    plan.seed = 11;
    SearchResult s = SearchOrbit(MakeMeasurements(plan), {}, SearchSettingsAbout(orbit.period));
    SCOPED_TRACE(Describe(s.best, orbit));
    EXPECT_TRUE(s.best.converged);
    EXPECT_GT(s.grid_points, 1000);
    EXPECT_LE(s.period_low, orbit.period);
    EXPECT_GE(s.period_high, orbit.period);
    for (int k = 0; k < kFitElementCount; ++k)
      EXPECT_LT(std::fabs(Deviation(k, s.best.elements, orbit)), 4 * s.best.errors[k]) << FitElementName(k);
    EXPECT_EQ(s.nearly_as_good, 0);
  }
}

TEST(FitSearch, ManyMeasurementsStillFindTheOrbit) {
  // The grid looks at a spread of them; the refinement at all.
  SyntheticPlan plan = TwoPeriods();
  plan.count = 1000;
  SearchResult s = SearchOrbit(MakeMeasurements(plan), {}, SearchSettings());
  SCOPED_TRACE(Describe(s.best, plan.orbit));
  EXPECT_EQ(s.best.measurements, 1000);
  for (int k = 0; k < kFitElementCount; ++k)
    EXPECT_LT(std::fabs(Deviation(k, s.best.elements, plan.orbit)), 4 * s.best.errors[k]) << FitElementName(k);
}

TEST(FitSearch, HeldPeriodIsKept) {
  SyntheticPlan plan = TwoPeriods();
  FitSettings settings;
  settings.fixed[kFitPeriod] = true;
  OrbitElements held;
  held.period = 20;
  SearchResult s = SearchOrbit(MakeMeasurements(plan), held, settings);
  EXPECT_EQ(s.best.elements.period, 20);
  EXPECT_NEAR(s.best.elements.eccentricity, 0.5, 0.02);
}

TEST(FitSearch, ShortArcSaysItsPeriodIsUncertain) {
  // A tenth of a long orbit, noisy: its period is not known from it, and
  // the search says so, by a large error or another minimum nearly as good.
  const SyntheticPlan plan = ShortArcPlan(5);
  SearchResult s = SearchOrbit(MakeMeasurements(plan), {}, SearchSettings());
  // Either a minimum with a wide period, or another nearly as good, or no
  // minimum at all: χ² falling on toward ever longer periods, said so.
  const bool unbounded = !s.best.converged && s.best.note.find("toward longer periods") != std::string::npos;
  EXPECT_TRUE(s.nearly_as_good >= 1 || s.best.errors[kFitPeriod] > 0.3 * s.best.elements.period || unbounded)
      << Describe(s.best, plan.orbit);
  if (s.best.converged) {
    EXPECT_LT(std::fabs(Deviation(kFitPeriod, s.best.elements, plan.orbit)), 3 * s.best.errors[kFitPeriod]);
  }
}

TEST(FitSearch, ShortArcsOfSeveralNoisesAreHonest) {
  // The same arc with other noise: whatever the search ends with, a period
  // it calls converged holds the truth within 3σ. (Two of the six under
  // the sanitizers: each is a search of the whole range.)
#ifdef ORBITPLOT_SANITIZED
  const uint64_t seeds = 2;
#else
  const uint64_t seeds = 6;
#endif
  for (uint64_t seed = 1; seed <= seeds; ++seed) {
    const SyntheticPlan plan = ShortArcPlan(seed);
    SearchResult s = SearchOrbit(MakeMeasurements(plan), {}, SearchSettings());
    if (!s.best.converged) {
      EXPECT_NE(s.best.note, "") << seed;
      continue;
    }
    EXPECT_LT(std::fabs(Deviation(kFitPeriod, s.best.elements, plan.orbit)), 3 * s.best.errors[kFitPeriod])
        << "seed " << seed << "\n" << Describe(s.best, plan.orbit);
  }
}

// Sparse records (a measure a decade, bursts, gaps of several periods,
// measures reversed) of periods from 2 to 500 years: the search with
// --allow-flip finds the period, within 3 of its errors or 2 %, in at least
// 95 % of them. The normal suite tries one record in each of a few period
// bands; ORBITPLOT_SLOW=1 (make test-slow) tries a hundred.
TEST(FitSearch, SparseRecordsOfManyPeriods) {
  const bool slow = std::getenv("ORBITPLOT_SLOW") != nullptr;
  const int records = slow ? 100 : 8;
#ifdef ORBITPLOT_SANITIZED
  // Every third record of the quick set under the sanitizers: the same
  // records and seeds as the plain build checks, so the same periods.
  const int stride = slow ? 1 : 3;
#else
  const int stride = 1;
#endif
  int found = 0;
  int checked = 0;
  std::string missed;
  for (int k = stride / 2; k < records; k += stride) {
    ++checked;
    // Periods spread evenly in their logarithm from 2 to 500 years.
    const Real period = 2 * std::pow(250.0, (k + 0.5) / records);
    SparseRecord record = MakeSparseRecord(period, 500 + k);
    FitSettings settings = SearchSettingsAbout(period);
    settings.allow_flip = true;
    // The quick version on a tenth of the grid (which the sanitizers' settings
    // already are): its shortest period then comes from the budget rather
    // than the sampling.
#ifndef ORBITPLOT_SANITIZED
    if (!slow) settings.grid_budget /= 10;
#endif
    SearchResult s = SearchOrbit(record.list, {}, settings);
    const Real error = s.best.errors[kFitPeriod];
    const Real off = std::fabs(s.best.elements.period - period);
    const bool right = s.best.converged && (off <= 0.02 * period || (off <= 3 * error && error < 0.3 * period));
    found += right;
    if (!right)
      missed += "  P " + std::to_string(period) + " (" + std::to_string(record.list.size()) + " measures, " +
                std::to_string(record.reversed) + " reversed): found " + std::to_string(s.best.elements.period) +
                " ± " + std::to_string(error) + ", periods searched " + std::to_string(s.period_low) + " to " +
                std::to_string(s.period_high) + "\n";
  }
  EXPECT_GE(found, slow ? 95 : checked - (checked >= 8 ? 1 : 0)) << found << " of " << checked << "; missed:\n"
                                                                  << missed;
  if (!missed.empty()) std::printf("missed:\n%s", missed.c_str());
}

// A long record that fits no orbit: the refinements of the search stop at
// their limit of work and say so, the finalists on all the measurements
// sharing one limit, so that the work does not grow with the rows (without
// the limit, 8 rounds of flips of up to 200 steps on each of 4 finalists
// and 2 starts). An ordinary record stays below the limit, which then
// changes nothing.
TEST(FitSearch, TheWorkOfTheRefinementsIsBounded) {
  struct Case {
    int rows;
    bool allow_flip;
  };
#ifdef ORBITPLOT_SANITIZED
  const int shrink = 8;  // rows and limit alike: the bound is the same
#else
  const int shrink = 1;
#endif
  const Case cases[] = {{1500 / shrink, false}, {1500 / shrink, true}, {6000 / shrink, true}};
  for (const Case& c : cases) {
    FitSettings settings = SearchSettings();
    settings.allow_flip = c.allow_flip;
    settings.grid_budget = 2000000;  // the grid is not what is measured here
    settings.refine_budget = 300000 / shrink;
    const SearchResult s = SearchOrbit(NoiseRecord(c.rows, 77), {}, settings);
    SCOPED_TRACE(std::to_string(c.rows) + " rows, flips " + std::to_string(c.allow_flip));
    // Twelve minima refined on the grid's 120 measures and the finalists
    // on all, each over its limit by at most one step's trials (a few dozen
    // passes over its measures).
    const long long bound = 13 * settings.refine_budget + 50LL * (12 * 120 + 4 * c.rows);
    EXPECT_LE(s.refine_evaluations, bound);
    EXPECT_GT(s.refine_evaluations, settings.refine_budget);  // the limit was reached
    if (!s.best.converged) {
      EXPECT_NE(s.best.note.find("limit of work"), std::string::npos) << s.best.note;
    }
  }
  SyntheticPlan plan = TwoPeriods();
  plan.count = 200;
  const std::vector<Measurement> list = MakeMeasurements(plan);
#ifdef ORBITPLOT_SANITIZED
  const std::vector<bool> flips = {true};  // the search of more work only
#else
  const std::vector<bool> flips = {false, true};
#endif
  for (bool allow_flip : flips) {
    FitSettings limited = SearchSettings();
    limited.allow_flip = allow_flip;
    limited.period_min = 15;  // a short grid: the refinements are what is compared
    limited.period_max = 30;
    FitSettings unlimited = limited;
    unlimited.refine_budget = 1LL << 60;
    const SearchResult a = SearchOrbit(list, {}, limited), b = SearchOrbit(list, {}, unlimited);
    EXPECT_TRUE(a.best.converged) << a.best.note;
    EXPECT_EQ(a.best.chi2, b.best.chi2) << "flips " << allow_flip;
    EXPECT_EQ(ToArray(a.best.elements), ToArray(b.best.elements)) << "flips " << allow_flip;
    EXPECT_EQ(a.refine_evaluations, b.refine_evaluations) << "flips " << allow_flip;
  }
}

// The search says how far it has come: from 0 to 1 without going back,
// through its stages by name.
TEST(FitSearch, ProgressGoesForwardThroughTheStages) {
  for (int rows : {60, 1000}) {
    std::vector<std::pair<double, std::string>> said;
    FitSettings settings = SearchSettings();
    settings.allow_flip = true;
    settings.grid_budget = 2000000;
    settings.refine_budget = 300000;
    settings.progress = [&said](double fraction, const std::string& text) { said.emplace_back(fraction, text); };
    SearchOrbit(NoiseRecord(rows, 5), {}, settings);
    ASSERT_FALSE(said.empty());
    std::string stages;
    for (size_t k = 0; k < said.size(); ++k) {
      EXPECT_GE(said[k].first, 0);
      EXPECT_LE(said[k].first, 1);
      if (k > 0) {
        EXPECT_GE(said[k].first, said[k - 1].first) << said[k].second;
      }
      if (stages.find(said[k].second) == std::string::npos) stages += said[k].second + "; ";
    }
    EXPECT_EQ(said.back().first, 1);
    EXPECT_NE(stages.find("searching"), std::string::npos) << stages;
    EXPECT_NE(stages.find("minima"), std::string::npos) << stages;
    EXPECT_EQ(stages.find("on all") != std::string::npos, rows > 8 * 120) << stages;
  }
}

// ---------------------------------------------------------------------------
// Convergence, ill-defined elements, reversed measures, weights

// A fit started at its minimum is converged whatever the cap of its steps:
// that a minimum is reached is judged by how far a full step would go
// against the errors, not by the steps taken.
TEST(FitConvergence, AMinimumIsConvergedWhateverTheCap) {
  SyntheticPlan plan = TwoPeriods();
  std::vector<Measurement> list = MakeMeasurements(plan);
  FitResult first = RefineOrbit(list, plan.orbit, FitSettings{});
  ASSERT_TRUE(first.converged) << first.note;
  for (int cap : {0, 1, 3}) {
    FitSettings settings;
    settings.max_iterations = cap;
    FitResult again = RefineOrbit(list, first.elements, settings);
    EXPECT_TRUE(again.converged) << "cap " << cap << ": " << again.note;
    EXPECT_NEAR(again.chi2, first.chi2, 1e-9 * first.chi2);
  }
}

// Near i = 0 or 180 degrees θ and ρ change with the square of the
// distance to it, and a circular orbit has no periastron: an error wider
// than the element's range is said undetermined (NaN), never a number.
TEST(FitConvergence, ElementsWithoutMeaningAreUndeterminedNotHuge) {
  struct Case {
    const char* name;
    OrbitElements orbit;
    int element;
    Real range;
  };
  const Case cases[] = {
      {"i near 180", {12, 2003, 0.4, 1, 179.5, 30, 70}, kFitInclination, 90},
      {"i near 0", {12, 2003, 0.4, 1, 0.3, 30, 70}, kFitInclination, 90},
      {"e near 0", {12, 2003, 0.0005, 1, 60, 30, 70}, kFitLongitude, 720},
  };
  for (const Case& c : cases) {
    SyntheticPlan plan;
    plan.orbit = c.orbit;
    plan.from = 2000;
    plan.to = 2024;
    plan.count = 30;
    plan.sigma = 0.01;
    plan.seed = 5;
    OrbitElements start = c.orbit;
    start.inclination = c.orbit.inclination > 90 ? 178 : 2;
    FitResult r = RefineOrbit(MakeMeasurements(plan), start, FitSettings{});
    SCOPED_TRACE(std::string(c.name) + "\n" + Describe(r, c.orbit));
    for (int k = 0; k < kFitElementCount; ++k) {
      const Real range = k == kFitInclination ? 90 : (k == kFitNode || k == kFitLongitude) ? 180 : 1e300;
      EXPECT_TRUE(std::isnan(r.errors[k]) || r.errors[k] <= range) << FitElementName(k) << " ± " << r.errors[k];
    }
    EXPECT_TRUE(std::isnan(r.errors[c.element]) || r.errors[c.element] < c.range / 4) << FitElementName(c.element);
  }
}

// Of an orbit and the same turned by 180 degrees, the one that needs the
// fewer reversed measures: with most of a record reversed, the orbit turns
// and the few others are the flipped ones.
TEST(FitFlip, TheOrientationReversingFewerMeasures) {
  SyntheticPlan plan = TwoPeriods();
  std::vector<Measurement> list = MakeMeasurements(plan);
  std::vector<int> kept;
  for (size_t k = 0; k < list.size(); ++k) {
    if (k % 5 == 0) kept.push_back(static_cast<int>(k));
    else list[k].theta += 180;
  }
  FitSettings settings;
  settings.allow_flip = true;
  FitResult r = RefineOrbit(list, plan.orbit, settings);
  SCOPED_TRACE(Describe(r, plan.orbit));
  EXPECT_EQ(r.flipped, kept);
  EXPECT_NEAR(AngleDifference(r.elements.longitude, plan.orbit.longitude + 180), 0, 2);
}

// Without allow_flip, a measure that the orbit puts far off and whose
// reverse it puts near is named, and the others are not.
TEST(FitFlip, AReversedMeasureIsNamedWithoutAllowFlip) {
  SyntheticPlan plan = TwoPeriods();
  std::vector<Measurement> list = MakeMeasurements(plan);
  list[17].theta += 180;
  FitResult r = RefineOrbit(list, plan.orbit, FitSettings{});
  EXPECT_EQ(r.reversal_hints, std::vector<int>{17}) << Describe(r, plan.orbit);
  FitResult clean = RefineOrbit(MakeMeasurements(plan), plan.orbit, FitSettings{});
  EXPECT_TRUE(clean.reversal_hints.empty());
}

// A record mixing measures with and without errors: those without take the
// median of the others' errors, and the fit says so; a weight alone is
// used as one.
TEST(FitWeights, MixedRecordsAreWeighedAndSaidSo) {
  SyntheticPlan plan = TwoPeriods();
  plan.polar = true;
  plan.sigma_rho = 0.01;
  plan.sigma_theta = 0.5;
  std::vector<Measurement> list = MakeMeasurements(plan);
  for (size_t k = 0; k < list.size(); k += 3) list[k].theta_err = list[k].rho_err = std::nullopt;
  FitResult r = RefineOrbit(list, plan.orbit, FitSettings{});
  EXPECT_EQ(r.assigned, 17);
  EXPECT_EQ(r.with_errors, 33);
  EXPECT_TRUE(r.errors_known);
  EXPECT_GT(r.assigned_error, 0.005);
  EXPECT_LT(r.assigned_error, 0.02);
  // Weighed as 1 arcsec they would add nothing to χ²; with the others'
  // errors each adds about 2, as a measure with errors does.
  std::vector<Measurement> with_errors;
  for (const Measurement& m : list)
    if (m.rho_err) with_errors.push_back(m);
  FitResult fewer = RefineOrbit(with_errors, plan.orbit, FitSettings{});
  EXPECT_GT(r.chi2 - fewer.chi2, 17) << "the measures without errors hardly count";

  for (Measurement& m : list) {
    m.theta_err = m.rho_err = std::nullopt;
    m.weight = 4;
  }
  FitResult weighed = RefineOrbit(list, plan.orbit, FitSettings{});
  EXPECT_EQ(weighed.with_weights, 50);
  EXPECT_EQ(weighed.assigned, 0);
  EXPECT_FALSE(weighed.errors_known);
}

}  // namespace
