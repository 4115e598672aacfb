// The velocities' term of the posterior: the normal distribution's tails it
// rests on, the term against a direct integration over γ and the amplitudes,
// the node it chooses, the draws of the velocity parameters, and the
// sampler with positions and velocities together.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/angles.h"
#include "fit/posterior.h"
#include "fit/velocity_posterior.h"
#include "fit_data.h"
#include "posterior_checks.h"

namespace {

// Under the sanitizers the sampler runs some ten times slower: fewer
// samples there.
#ifdef ORBITPLOT_SANITIZED
constexpr int kScale = 4;
#else
constexpr int kScale = 1;
#endif

TEST(VelocityPosterior, NormalTailsAndTheBivariateCdf) {
  // Reference values from scipy.stats (norm.logcdf, multivariate_normal.cdf
  // at 1e-12).
  struct Tail {
    Real x, log_cdf;
  };
  for (const Tail& t : {Tail{0, std::log(0.5)}, Tail{-1, -1.841021645009264}, Tail{-10, -53.23128515051248},
                        Tail{-29.99, -454.0209613044682}, Tail{-30.01, -454.62162649784125},
                        Tail{-40, -804.6084420137539}, Tail{3, std::log(0.9986501019683699)}})
    EXPECT_NEAR(LogNormalCdf(t.x), t.log_cdf, 1e-9 * std::max<Real>(1, std::fabs(t.log_cdf))) << t.x;
  struct Pair {
    Real h, k, rho, cdf;
  };
  const Pair pairs[] = {
      {0.3, -0.7, 0.5, 0.206523779785739},   {1.2, 0.4, -0.8, 0.5407932409754916},
      {-2, -1.5, 0.95, 0.022100008764184904}, {2.5, 3, 0.99, 0.9937902703698944},
      {-1, 2, -0.99, 0.1359051219832797},   {0.5, 0.5, 0.0, 0.4781203353511159},
      // The limits: independent, the same variable, opposite ones.
      {0, 0, 0, 0.25}, {0, 0, 1, 0.5}, {0, 0, -1, 0}, {1, -1, 1, 0.15865525393145707},
  };
  for (const Pair& p : pairs)
    EXPECT_NEAR(BivariateNormalCdf(p.h, p.k, p.rho), p.cdf, 1e-9) << p.h << " " << p.k << " " << p.rho;
}

// A small record of a known orbit: `count` epochs, the secondary's at each
// when `double_lined`.
std::vector<VelocityMeasurement> Record(const OrbitElements& orbit, const VelocityElements& velocity, int count,
                                        bool double_lined, Real sigma, uint64_t seed) {
  VelocityPlan plan;
  plan.orbit = orbit;
  plan.velocity = velocity;
  plan.count = count;
  plan.sigma = sigma;
  plan.secondary_every = double_lined ? 1 : 0;
  plan.seed = seed;
  return MakeVelocities(plan);
}

// ln ∫ exp(-χ²/2) over γ and K1 >= 0 (and K2 >= 0) by Simpson's rule on a
// grid of ±10σ about `centre` (its widths `half`).
Real IntegratedLog(const OrbitElements& orbit, const std::vector<VelocityMeasurement>& v, bool double_lined,
                   const Real centre[3], const Real half[3]) {
  const int n = double_lined ? 3 : 2, steps = 120;
  auto weight = [&](int j) { return j == 0 || j == steps ? 1.0 : j % 2 == 1 ? 4.0 : 2.0; };
  Real low[3], high[3];
  for (int d = 0; d < n; ++d) {
    low[d] = centre[d] - half[d];
    high[d] = centre[d] + half[d];
    if (d > 0) low[d] = std::max<Real>(0, low[d]);  // the amplitudes' prior
  }
  std::vector<Real> shapes;
  for (const VelocityMeasurement& m : v)
    shapes.push_back(VelocityShape(m.epoch, orbit.period, orbit.periastron, orbit.eccentricity, orbit.longitude));
  // exp of -χ²/2 less its least value on the grid, added back at the end.
  std::vector<Real> chi2s;
  const int n3 = n == 3 ? steps : 0;
  Real least = INFINITY;
  for (int pass = 0; pass < 2; ++pass) {
    Real sum = 0;
    size_t at = 0;
    for (int a = 0; a <= steps; ++a)
      for (int b = 0; b <= steps; ++b)
        for (int c = 0; c <= n3; ++c) {
          const Real g = low[0] + (high[0] - low[0]) * a / steps, k1 = low[1] + (high[1] - low[1]) * b / steps;
          const Real k2 = n == 3 ? low[2] + (high[2] - low[2]) * c / steps : 0;
          Real chi2;
          if (pass == 0) {
            chi2 = 0;
            for (size_t i = 0; i < v.size(); ++i) {
              const Real model = v[i].secondary ? g + k2 * shapes[i] : g - k1 * shapes[i];
              const Real r = (v[i].rv - model) / v[i].error;
              chi2 += r * r;
            }
            chi2s.push_back(chi2);
            least = std::min(least, chi2);
            continue;
          }
          chi2 = chi2s[at++];
          sum += weight(a) * weight(b) * (n == 3 ? weight(c) : 1) * std::exp(-0.5 * (chi2 - least));
        }
    if (pass == 1) {
      Real volume = 1;
      for (int d = 0; d < n; ++d) volume *= (high[d] - low[d]) / (3 * steps);
      return std::log(sum * volume) - 0.5 * least;
    }
  }
  return 0;
}

TEST(VelocityPosterior, TheTermIsTheIntegralOverGammaAndTheAmplitudes) {
  const OrbitElements& orbit = kShortPairOrbit;
  struct Case {
    const char* name;
    VelocityElements velocity;
    bool double_lined;
    Real sigma;
  };
  const Case cases[] = {
      {"single-lined, K1 well above 0", {6, 0, 2}, false, 0.5},
      {"single-lined, K1 about its error: the prior's edge cuts the Gaussian", {0.3, 0, 2}, false, 0.6},
      {"double-lined", {5, 9, -3}, true, 0.8},
      {"double-lined, K2 near 0", {4, 0.4, -3}, true, 0.8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<VelocityMeasurement> v = Record(orbit, c.velocity, 12, c.double_lined, c.sigma, 41);
    const VelocityLikelihood term(v, 1);
    ASSERT_EQ(term.Problem(), "");
    ASSERT_EQ(term.DoubleLined(), c.double_lined);
    // The grid about the truth, ten errors of a velocity over √count wide.
    const Real centre[3] = {c.velocity.gamma, c.velocity.k1, c.velocity.k2};
    const Real half[3] = {3 * c.sigma, 6 * c.sigma, 6 * c.sigma};
    const Real direct = IntegratedLog(orbit, v, c.double_lined, centre, half);
    const Real constant = 0.5 * (c.double_lined ? 3 : 2) * std::log(2 * kPi);
    EXPECT_NEAR(term.LogLikelihood(ToArray(orbit)) + constant, direct, 1e-5);
  }
}

TEST(VelocityPosterior, TheVelocitiesChooseTheNodeAndDrawPositiveAmplitudes) {
  const OrbitElements& orbit = kShortPairOrbit;
  OrbitElements other = orbit;
  other.node += 180;
  other.longitude += 180;
  for (bool double_lined : {false, true}) {
    SCOPED_TRACE(double_lined ? "double-lined" : "single-lined");
    const VelocityElements velocity{6, double_lined ? Real(9) : Real(0), 2};
    const std::vector<VelocityMeasurement> v = Record(orbit, velocity, 16, double_lined, 0.5, 43);
    const VelocityLikelihood term(v, 1);
    // The same orbit on the sky, the velocities of the other sign.
    EXPECT_GT(term.LogLikelihood(ToArray(orbit)) - term.LogLikelihood(ToArray(other)), 100);
    // Draws about the amplitudes and γ a least-squares fit at the same
    // elements gives, never negative.
    CombinedSettings held;
    held.fixed.fill(true);
    const CombinedResult fit = FitCombined({}, v, 1, orbit, held);
    NormalSource random(5);
    const int n = 4000;
    Real sum[3] = {0, 0, 0};
    for (int k = 0; k < n; ++k) {
      const VelocitySample s = term.Draw(ToArray(orbit), random);
      EXPECT_GE(s.velocity.k1, 0);
      EXPECT_GE(s.velocity.k2, 0);
      sum[0] += s.velocity.k1;
      sum[1] += s.velocity.k2;
      sum[2] += s.velocity.gamma;
    }
    EXPECT_NEAR(sum[0] / n, fit.velocity.k1, 0.05);
    EXPECT_NEAR(sum[1] / n, fit.velocity.k2, 0.05);
    EXPECT_NEAR(sum[2] / n, fit.velocity.gamma, 0.05);
    EXPECT_EQ(term.Draw(ToArray(orbit), random).offsets.size(), 0u);
    // The peak is the least-squares fit itself.
    const VelocitySample peak = term.Best(ToArray(orbit));
    EXPECT_NEAR(peak.velocity.k1, fit.velocity.k1, 1e-9);
    EXPECT_NEAR(peak.velocity.k2, fit.velocity.k2, 1e-9);
    EXPECT_NEAR(peak.velocity.gamma, fit.velocity.gamma, 1e-9);
  }
}

TEST(VelocityPosterior, TooFewVelocitiesOrTooManyInstrumentsAreSaid) {
  const OrbitElements& orbit = kShortPairOrbit;
  std::vector<VelocityMeasurement> two = Record(orbit, {6, 0, 2}, 2, false, 0.5, 1);
  EXPECT_EQ(VelocityLikelihood(two, 1).Problem(),
            "2 velocities cannot give their 2 parameters (gamma, the amplitudes, the instruments' zero points)");
  std::vector<VelocityMeasurement> many = Record(orbit, {6, 0, 2}, 40, false, 0.5, 1);
  EXPECT_EQ(VelocityLikelihood(many, 12).Problem(), "more than 10 instruments: the sampler takes at most 10");
  EXPECT_EQ(VelocityLikelihood(many, 11).Problem(), "");
}

TEST(VelocityPosterior, TheSamplerWithPositionsAndVelocitiesKeepsTheNodeTheyChoose) {
  // The same positions, and velocities of either sign: the orbit as given,
  // and turned by 180° in Ω and ω, whose node lies in [180°, 360°). The
  // sampler must reach either node, neither folded onto the other.
  OrbitElements turned = kShortPairOrbit;
  turned.node += 180;
  turned.longitude += 180;
  for (const OrbitElements& orbit : {kShortPairOrbit, turned}) {
    SCOPED_TRACE("node " + std::to_string(orbit.node));
    const VelocityElements& velocity = kShortPairVelocity;
    const std::vector<Measurement> positions = ShortPairPositions();
    const std::vector<VelocityMeasurement> v = Record(orbit, velocity, 10, true, 0.5, 19);
    const VelocityLikelihood term(v, 1);
    PosteriorModel model(positions, TestPrior(positions, 1, 20), false, 1);
    model.SetVelocities(&term);
    // Started on the node the positions cannot tell from the right one.
    OrbitElements wrong = orbit;
    wrong.node = std::fmod(wrong.node + 180, 360.0);
    wrong.longitude = std::fmod(wrong.longitude + 180, 360.0);
    FitResult start = FitAt(positions, wrong);
    start.elements = OnTheVelocitiesNode(term, start.elements);
    EXPECT_LT(std::fabs(std::remainder(start.elements.node - orbit.node, 360.0)), 5);
    SamplerControl control;
    control.samples = 1000 / kScale;
    McmcSettings settings;
    settings.temperatures = 1;
#ifdef ORBITPLOT_SANITIZED
    // Shorter chains of fewer walkers: the node and the amplitudes still
    // come out, with wider intervals.
    settings.walkers = 16;
    settings.tau_factor = 15;
#endif
    const SamplerResult r = SampleMcmc(model, {start}, control, settings);
    ASSERT_TRUE(r.converged) << r.note;
    // Every sample on the velocities' node; the elements and the amplitudes
    // drawn about the truth.
    std::vector<Real> nodes, k1s, k2s, periods;
    NormalSource random(3);
    for (const PosteriorSample& s : r.samples) {
      ASSERT_LT(std::fabs(std::remainder(s.elements[kFitNode] - orbit.node, 360.0)), 20) << s.elements[kFitNode];
      nodes.push_back(s.elements[kFitNode]);
      periods.push_back(s.elements[kFitPeriod]);
      const VelocitySample drawn = term.Draw(s.elements, random);
      k1s.push_back(drawn.velocity.k1);
      k2s.push_back(drawn.velocity.k2);
    }
    struct Check {
      const char* name;
      std::vector<Real>* values;
      Real truth;
      bool circular;
    };
    for (const Check& c : {Check{"node", &nodes, orbit.node, true}, Check{"period", &periods, orbit.period, false},
                           Check{"K1", &k1s, velocity.k1, false}, Check{"K2", &k2s, velocity.k2, false}}) {
      const Quantiles q = QuantilesOf(*c.values, c.circular);
      const Real half = c.circular ? std::remainder(q.high68 - q.low68, 360.0) / 2 : (q.high68 - q.low68) / 2;
      const Real off = c.circular ? std::remainder(q.median - c.truth, 360.0) : q.median - c.truth;
      EXPECT_GT(half, 0) << c.name;
      EXPECT_LT(std::fabs(off), 4 * half) << c.name << ": median " << q.median << ", 68 % half width " << half;
    }
  }
}

}  // namespace
