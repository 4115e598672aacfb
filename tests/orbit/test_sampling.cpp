// The uncertainty model: the portable draws, the redraws at the model's
// limits, the spread of θ (circular) and ρ, and the Monte Carlo deviations
// against first-order propagation through the same PositionAt.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "orbit/uncertainty.h"
#include "orbit/sampling.h"
#include "base/faults.h"

namespace {

// Sirius (AGC 1 AB, BdH2017) with the catalogue's formal errors.
const OrbitElements kSirius = [] {
  OrbitElements el;
  el.period = 50.1284;
  el.periastron = 1994.5715;
  el.eccentricity = 0.59142;
  el.axis = 7.4957;
  el.inclination = 136.336;
  el.node = 45.400;
  el.longitude = 149.161;
  return el;
}();
// In the order period, periastron, eccentricity, axis, inclination, node, longitude, with the
// angles in degrees. The same order gives the element indices 0 to 6 used below.
const ElementErrors kSiriusErrors = {0.0043, 0.0058, 0.00037, 0.0025, 0.040, 0.071, 0.075};

// The worked orbit of the model's checks.
const OrbitElements kWorked = [] {
  OrbitElements el;
  el.period = 10;
  el.periastron = 2000;
  el.eccentricity = 0.5;
  el.axis = 1;
  el.inclination = 60;
  el.node = 30;
  el.longitude = 45;
  return el;
}();

// Sets the errors, count and seed and leaves the rest of the plan at its defaults. A test that
// wants correlated draws sets the factor afterwards.
SamplingPlan Plan(const ElementErrors& errors, int samples = kDefaultSamples,
                  uint64_t seed = kDefaultSeed) {
  SamplingPlan plan;
  plan.errors = errors;
  plan.samples = samples;
  plan.seed = seed;
  return plan;
}

// Every other error stays 0. The index follows the order of ElementVector: 0 is the period, 3 the
// axis, 5 the node and 6 the longitude.
ElementErrors OnlyError(int element, Real error) {
  ElementVector v{};
  v[static_cast<size_t>(element)] = error;
  return ErrorsFromVector(v);
}

// Measures the error in steps between neighbouring doubles at the size of the expected value. For
// an expected 0 the step is the smallest subnormal, so the slightest error would count as an
// enormous number of steps.
Real Ulps(Real got, Real expected) {
  Real ulp = std::nextafter(std::fabs(expected), INFINITY) - std::fabs(expected);
  return std::fabs(got - expected) / ulp;
}

// --- the draws ------------------------------------------------------------------

TEST(SamplingDraws, GeneratorFollowsThePublishedSequenceAndSeedsAlike) {
  // xoshiro256** from the state {1, 2, 3, 4}: its authors' first outputs.
  NormalSource reference(std::array<uint64_t, 4>{1, 2, 3, 4});
  // Starting from four given state words leaves the expansion of a seed out of this check, so a
  // failure here points at the generator step itself.
  const uint64_t expected[] = {11520ull, 0ull, 1509978240ull, 1215971899390074240ull,
                               1216172134540287360ull};
  for (uint64_t want : expected) EXPECT_EQ(reference.NextBits(), want);

  // The default seed names these normal deviates on every machine: the
  // figures of a run are reproducible only while these hold to the bit.
  NormalSource source(kDefaultSeed);
  // Hexadecimal literals name the doubles exactly, which is why the comparison needs no tolerance.
  // Six in a row also catch a change in the order in which bits are consumed.
  const Real normals[] = {0x1.9356a7a1bbe22p-1, -0x1.7809adf637526p-1, -0x1.45648f30d6b8ep-1,
                          -0x1.7625de4f985f6p+0, 0x1.430bd816b81ecp-4, -0x1.3f86cda88b535p-1};
  for (Real want : normals) EXPECT_EQ(source.Normal(), want);
}

TEST(SamplingDraws, PortableLogIsWithinTwoUlpAndExactAtItsEdges) {
  for (Real x : {1e-300, 4.9e-324, 1e-10, 0.001, 0.3, 0.5, 0.70710678118654752, 0.9, 0.999999,
                 1.0000001, 2.0, 3.0, 10.0, 1e10, 1e300}) {
    // The reference is the platform's own logarithm, so its rounding error counts within the two
    // units as well.
    EXPECT_LE(Ulps(PortableLog(x), std::log(x)), 2) << "x = " << x;
  }
  NormalSource source(7);
  Real worst = 0;
  for (int k = 0; k < 200000; ++k) {
    // Scales by a power of two from -100 to 99, so the argument reduction is tried over many
    // magnitudes and not just near 1.
    Real x = std::ldexp(source.Uniform() + 0.5, static_cast<int>(source.NextBits() % 200) - 100);
    // log 1 is 0, where Ulps has no useful scale; that value is checked exactly after the loop.
    if (x == 1) continue;
    worst = std::max(worst, Ulps(PortableLog(x), std::log(x)));
  }
  EXPECT_LE(worst, 2);
  EXPECT_EQ(PortableLog(1), 0);
  EXPECT_EQ(PortableLog(0), -INFINITY);
  EXPECT_TRUE(std::isnan(PortableLog(-1)));
}

TEST(SamplingDraws, NormalDeviatesHaveMeanZeroAndDeviationOne) {
  NormalSource source(99);
  const int n = 400000;
  Real sum = 0, squares = 0, beyond_one = 0;
  for (int k = 0; k < n; ++k) {
    Real z = source.Normal();
    sum += z;
    squares += z * z;
    beyond_one += std::fabs(z) > 1;
  }
  // With 400000 draws the standard error of the mean is about 0.0016 and that of the mean square
  // about 0.0022, so 0.006 leaves room for chance. The seed is fixed, so the outcome does not vary
  // between runs.
  EXPECT_NEAR(sum / n, 0, 0.006);
  EXPECT_NEAR(squares / n, 1, 0.006);
  // Both tails beyond one deviation count, hence twice the lower quantile: about 0.317 of the
  // draws.
  EXPECT_NEAR(beyond_one / n, 2 * kLowerQuantile, 0.003);
}

TEST(SamplingDraws, TheSameSeedDrawsTheSameSamplesAndEachElementKeepsItsDeviates) {
  std::vector<OrbitElements> a, b, c;
  DrawElementSamples(kSirius, Plan(kSiriusErrors), a);
  DrawElementSamples(kSirius, Plan(kSiriusErrors), b);
  ASSERT_EQ(a.size(), static_cast<size_t>(kDefaultSamples));
  ASSERT_EQ(a.size(), b.size());
  // The vectors are compared exactly: a repeated run must agree to the bit, not merely in its
  // statistics.
  for (size_t k = 0; k < a.size(); ++k) EXPECT_EQ(AsVector(a[k]), AsVector(b[k])) << "sample " << k;

  DrawElementSamples(kSirius, Plan(kSiriusErrors, kDefaultSamples, kDefaultSeed + 1), c);
  EXPECT_NE(AsVector(a[0]), AsVector(c[0]));

  // The period's draws do not change when the node gets an error too.
  ElementErrors period_only = OnlyError(0, 0.0043);
  ElementErrors with_node = period_only;
  with_node.node = 0.071;
  // If elements without an error were skipped in one shared sequence, giving the node an error
  // would shift the period's deviates from the second sample on. Equal periods show that a change
  // to one element's error leaves the others' draws alone.
  DrawElementSamples(kSirius, Plan(period_only), a);
  DrawElementSamples(kSirius, Plan(with_node), b);
  for (size_t k = 0; k < a.size(); ++k) ASSERT_EQ(a[k].period, b[k].period) << "sample " << k;
}

TEST(SamplingDraws, KeptDeviatesDrawWhatAFreshSourceDraws) {
  // A cache that keeps only 50 deviates, read past its end, for orbits with
  // redraws (eccentricity near 0) and without, and for another seed.
  DeviateCache cache(50);
  OrbitElements near_circular = kWorked;
  near_circular.eccentricity = 0.01;
  ElementErrors errors = {0.01, 0.02, 0.02, 0.004, 0.5, 0.6, 0.7};
  struct Draw {
    OrbitElements elements;
    uint64_t seed;
  };
  // One cache serves all five runs, so each starts from whatever the last one left. The third
  // repeats the first after a run with redraws, and the last returns to seed 1 after seed 2:
  // deviates kept for one seed must not leak into another.
  const Draw draws[] = {{kWorked, 1}, {near_circular, 1}, {kWorked, 1}, {kWorked, 2}, {near_circular, 1}};
  for (const Draw& d : draws) {
    std::vector<OrbitElements> fresh, cached;
    DrawOutcome a = DrawElementSamples(d.elements, Plan(errors, 100, d.seed), fresh);
    DrawOutcome b = DrawElementSamples(d.elements, Plan(errors, 100, d.seed), cached, &cache);
    // The number of draws must agree too, since each redraw uses up further deviates. A mismatch
    // here means the two sources parted before the samples are even compared.
    EXPECT_EQ(a.drawn, b.drawn);
    ASSERT_EQ(fresh.size(), cached.size());
    for (size_t k = 0; k < fresh.size(); ++k)
      ASSERT_EQ(AsVector(fresh[k]), AsVector(cached[k])) << "seed " << d.seed << " sample " << k;
  }
}

TEST(SamplingDraws, OneElementsErrorMovesThatElementAlone) {
  const char* names[] = {"period", "periastron", "eccentricity", "axis", "inclination", "node",
                         "longitude"};
  const ElementVector nominal = AsVector(kWorked);
  const ElementVector errors = AsVector(ElementErrors{0.01, 0.02, 0.003, 0.004, 0.5, 0.6, 0.7});
  for (int e = 0; e < kElementCount; ++e) {
    SCOPED_TRACE(names[e]);
    std::vector<OrbitElements> samples;
    const Real sigma = errors[static_cast<size_t>(e)];
    // 20000 samples put the standard error of the relative deviation near 0.005 and that of the
    // mean near 0.007, well inside the bounds of 0.02 and 0.03. The errors are small against the
    // distance to the limits, so redraws do not clip the distribution.
    ASSERT_TRUE(DrawElementSamples(kWorked, Plan(OnlyError(e, sigma), 20000), samples).ok);
    Real sum = 0, squares = 0;
    for (const OrbitElements& sample : samples) {
      ElementVector v = AsVector(sample);
      for (int other = 0; other < kElementCount; ++other)
        if (other != e) {
          // Exact equality: an element with error 0 must keep its nominal bits, not merely stay
          // close to them.
          ASSERT_EQ(v[static_cast<size_t>(other)], nominal[static_cast<size_t>(other)]);
        }
      // Deviations are taken from the nominal value and not from the sample mean, so a shift of
      // the whole distribution would show in both figures.
      Real d = v[static_cast<size_t>(e)] - nominal[static_cast<size_t>(e)];
      sum += d;
      squares += d * d;
    }
    const Real n = static_cast<Real>(samples.size());
    EXPECT_NEAR(std::sqrt(squares / n) / sigma, 1, 0.02);
    EXPECT_NEAR(sum / n / sigma, 0, 0.03);
  }
}

TEST(SamplingDraws, SamplesOutsideTheLimitsAreDrawnAgain) {
  struct Case {
    const char* name;
    Real period, period_err, eccentricity, eccentricity_err, axis, axis_err;
  };
  // Each nominal value lies 0.4 to 0.6 deviations from its limit, so between a quarter and about a
  // third of the draws fall outside. For e 0.02 with error 0.05 the limit is 0.4 deviations away
  // and some 34 % are rejected.
  const Case cases[] = {
      {"e near 0", 10, 0, 0.02, 0.05, 1, 0},
      {"e near 1", 10, 0, 0.97, 0.05, 1, 0},
      {"P near 0", 0.1, 0.2, 0.5, 0, 1, 0},
      {"a near 0", 10, 0, 0.5, 0, 0.01, 0.02},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OrbitElements el = kWorked;
    el.period = c.period;
    el.eccentricity = c.eccentricity;
    el.axis = c.axis;
    ElementErrors errors;
    errors.period = c.period_err;
    errors.eccentricity = c.eccentricity_err;
    errors.axis = c.axis_err;
    std::vector<OrbitElements> samples;
    DrawOutcome outcome = DrawElementSamples(el, Plan(errors), samples);
    ASSERT_TRUE(outcome.ok);
    EXPECT_EQ(outcome.accepted, kDefaultSamples);
    // Even the mildest case, e near 1, rejects about 27 % of its draws, so asking for a tenth more
    // draws than samples proves that redrawing happens without depending on the exact count.
    EXPECT_GT(outcome.drawn, outcome.accepted + kDefaultSamples / 10) << "some were drawn again";
    ASSERT_EQ(samples.size(), static_cast<size_t>(kDefaultSamples));
    for (const OrbitElements& s : samples) {
      // The limits differ in their ends: the period must be above 0, the eccentricity may be 0 but
      // not 1, and the axis may be 0.
      ASSERT_GT(s.period, 0);
      ASSERT_GE(s.eccentricity, 0);
      ASSERT_LT(s.eccentricity, 1);
      ASSERT_GE(s.axis, 0);
    }
  }
}

TEST(SamplingDraws, ErrorsThatLeaveTooFewSamplesStopAtTheCapWithAReason) {
  OrbitElements el = kWorked;
  ElementErrors huge;
  huge.eccentricity = 1000;  // about 1 draw in 2500 inside [0, 1)
  std::vector<OrbitElements> samples;
  DrawOutcome outcome = DrawElementSamples(el, Plan(huge), samples);
  EXPECT_FALSE(outcome.ok);
  // Drawing stops exactly at the cap, which counts all draws, accepted or not. Without it, errors
  // like these would need about 2500 draws for each sample.
  EXPECT_EQ(outcome.drawn, static_cast<long long>(kDefaultSamples) * kMaxDrawsPerSample);
  EXPECT_LT(outcome.accepted, kDefaultSamples);

  SampleWork work;
  std::string problem;
  EXPECT_FALSE(DrawSamples(el, Plan(huge), work, problem));
  // Finding the text at position 0 is a test of the prefix; what follows it in the message is left
  // free.
  EXPECT_EQ(problem.rfind("the errors leave too few samples", 0), 0u) << problem;

  // Elements outside the limits themselves: said so, without drawing.
  el.period = -10;
  // The error here is on the node, so redrawing could never bring the period above 0. The nominal
  // elements have to be checked before any draw.
  EXPECT_FALSE(DrawSamples(el, Plan(OnlyError(5, 1)), work, problem));
  EXPECT_EQ(problem, "the period -10 is not above 0, so its samples cannot be drawn (they need a "
                     "period above 0)");
}

TEST(SamplingDraws, ADiagonalFactorDrawsAsTheErrorsAndACorrelatedOneCorrelates) {
  // A sample is the nominal vector plus the factor times a vector of independent deviates. With
  // the errors on the diagonal and zeros elsewhere, that must reduce to the independent draws bit
  // for bit.
  CovarianceFactor diagonal{};
  ElementVector sigma = AsVector(kSiriusErrors);
  for (int k = 0; k < kElementCount; ++k) diagonal[k][k] = sigma[static_cast<size_t>(k)];
  SamplingPlan plan = Plan(kSiriusErrors);
  std::vector<OrbitElements> independent, factored;
  DrawElementSamples(kSirius, plan, independent);
  // The plan holds a pointer, so the factor has to outlive every draw made with this plan.
  plan.factor = &diagonal;
  plan.errors = ElementErrors();  // not read with a factor
  // With all errors at 0, the factor alone must be enough for the plan to count as one that draws.
  EXPECT_TRUE(PlanDraws(plan));
  DrawElementSamples(kSirius, plan, factored);
  ASSERT_EQ(independent.size(), factored.size());
  for (size_t k = 0; k < independent.size(); ++k)
    ASSERT_EQ(AsVector(independent[k]), AsVector(factored[k])) << "sample " << k;

  // Period and periastron with correlation 0.9: L = [[s1, 0], [0.9 s2, sqrt(1 - 0.81) s2]].
  CovarianceFactor correlated{};
  // L times its transpose gives the covariance: the variance of the periastron is (0.81 + 0.19) *
  // s2 squared = s2 squared, and its covariance with the period is 0.9 * s1 * s2. The root is
  // there to keep the periastron's deviation at s2 whatever r is.
  const Real s1 = 0.01, s2 = 0.02, r = 0.9;
  correlated[0][0] = s1;
  correlated[1][0] = r * s2;
  correlated[1][1] = std::sqrt(1 - r * r) * s2;
  plan.factor = &correlated;
  plan.samples = 20000;
  DrawElementSamples(kSirius, plan, factored);
  Real sxy = 0, sxx = 0, syy = 0;
  for (const OrbitElements& s : factored) {
    Real x = s.period - kSirius.period, y = s.periastron - kSirius.periastron;
    sxy += x * y;
    sxx += x * x;
    syy += y * y;
    // The node's row of the factor is all zeros, so the node must stay exactly nominal.
    ASSERT_EQ(s.node, kSirius.node);
  }
  EXPECT_NEAR(sxy / std::sqrt(sxx * syy), r, 0.01);
  EXPECT_NEAR(std::sqrt(syy / 20000) / s2, 1, 0.02);
}

// --- the spread -----------------------------------------------------------------

TEST(SamplingSpread, QuantilesInterpolateBetweenOrderStatistics) {
  struct Case {
    std::vector<Real> values;
    Real q, expected;
  };
  // The quantile sits at q * (n - 1) in sorted order. For q 0.1 of five values that is 0.4, so the
  // result is 1 + 0.4 * (2 - 1) = 1.4; for the four values 1, 1, 2, 2 the median sits at 1.5,
  // halfway between 1 and 2.
  const Case cases[] = {
      {{5, 1, 4, 2, 3}, 0, 1},     {{5, 1, 4, 2, 3}, 1, 5},      {{5, 1, 4, 2, 3}, 0.5, 3},
      {{5, 1, 4, 2, 3}, 0.25, 2},  {{5, 1, 4, 2, 3}, 0.1, 1.4},  {{7}, 0.84, 7},
      {{2, 2, 1, 1}, 0.5, 1.5},
  };
  for (const Case& c : cases) {
    std::vector<Real> v = c.values;
    EXPECT_DOUBLE_EQ(Quantile(v.data(), v.size(), c.q), c.expected) << "q = " << c.q;
  }
}

// Both quantiles from one array: the second found among the values above
// the first must be the value a fresh search finds, ties and the ends too.
TEST(SamplingSpread, AQuantilePairIsTwoSeparateQuantiles) {
  std::vector<std::vector<Real>> arrays = {{7}, {2, 1}, {3, 3, 3}, {5, 1, 4, 2, 3}, {2, 2, 1, 1}};
  NormalSource source(7);
  std::vector<Real> many, tied;
  for (int k = 0; k < 2001; ++k) {
    many.push_back(source.Normal());
    tied.push_back(std::round(source.Normal() * 3));  // a few values, each many times
  }
  arrays.push_back(many);
  arrays.push_back(tied);
  // The last pair is nearly equal: among 2001 values the positions are about 600 and 600.02, so
  // both quantiles draw on the same neighbours. The pair of equal q leaves no values between the
  // two searches.
  const Real pairs[][2] = {{kLowerQuantile, kUpperQuantile}, {0, 1}, {0.5, 0.5}, {0.3, 0.30001}};
  for (const std::vector<Real>& values : arrays)
    for (const auto& q : pairs) {
      // Each call gets its own copy, since it is handed a writable array; a search must not profit
      // from an order left by another.
      std::vector<Real> a = values, b = values, c = values;
      Real lo, hi;
      QuantilePair(a.data(), a.size(), q[0], q[1], lo, hi);
      EXPECT_EQ(lo, Quantile(b.data(), b.size(), q[0])) << values.size() << " values, q " << q[0];
      EXPECT_EQ(hi, Quantile(c.data(), c.size(), q[1])) << values.size() << " values, q " << q[1];
    }
}

TEST(SamplingSpread, AThetaSpreadAcrossZeroIsSmallAndItsIntervalSpansZero) {
  NormalSource source(5);
  const int n = 20000;
  const Real sigma = 0.5;
  for (Real centre : {0.0, 359.8, 180.0}) {
    SCOPED_TRACE("centre " + std::to_string(centre));
    std::vector<Real> theta(n), rho(n, 1.0);
    for (Real& t : theta) {
      // Adding 360 first keeps the argument of fmod positive, as fmod would keep a negative sign:
      // a draw of -2 about centre 0 becomes 358.
      t = std::fmod(centre + sigma * source.Normal() + 360, 360);
    }
    PositionSpread spread = SpreadOf(theta.data(), rho.data(), n);
    EXPECT_NEAR(spread.theta_sigma / sigma, 1, 0.02);
    // The remainder folds the difference into half a turn either way, so a mean of 359.99 for
    // centre 0 counts as 0.01 off and not as 359.99.
    EXPECT_NEAR(std::remainder(spread.theta_mean - centre, 360), 0, 0.02);
    EXPECT_NEAR(std::remainder(spread.theta_lo - (centre - sigma), 360), 0, 0.03);
    EXPECT_NEAR(std::remainder(spread.theta_hi - (centre + sigma), 360), 0, 0.03);
    for (Real bound : {spread.theta_mean, spread.theta_lo, spread.theta_hi}) {
      EXPECT_GE(bound, 0);
      EXPECT_LT(bound, 360);
    }
    if (centre != 180) {
      // For centre 0 the bounds are near 359.5 and 0.5. The lower bound exceeding the upper is how
      // an interval across north is told, so code that reads them must not sort them.
      EXPECT_GT(spread.theta_lo, spread.theta_hi) << "the interval spans 0/360";
    }
    EXPECT_EQ(spread.rho_sigma, 0);
    EXPECT_EQ(spread.rho_lo, 1);
    EXPECT_EQ(spread.rho_hi, 1);
  }
}

TEST(SamplingSpread, EqualPositionsHaveNoSpreadAndOppositeOnesNoMeanDirection) {
  std::vector<Real> theta(100, 123.25), rho(100, 2.5);
  PositionSpread spread = SpreadOf(theta.data(), rho.data(), theta.size());
  EXPECT_NEAR(spread.theta_sigma, 0, 1e-12);
  EXPECT_NEAR(spread.theta_lo, 123.25, 1e-12);
  EXPECT_NEAR(spread.theta_hi, 123.25, 1e-12);
  EXPECT_EQ(spread.rho_sigma, 0);

  // Half at 10, half at 190: the resultant is 0 within rounding, the
  // deviation beyond any arc, and no floating-point fault on the way.
  std::vector<Real> split = {10, 190, 10, 190};
  std::vector<Real> ones(4, 1.0);
  // Drops flags left by earlier work, so that the code read afterwards speaks for SpreadOf alone.
  ClearArithmeticFaults();
  spread = SpreadOf(split.data(), ones.data(), split.size());
  EXPECT_EQ(ArithmeticFaultCode(), 0);
  EXPECT_GT(spread.theta_sigma, 180);
}

// --- Monte Carlo against first-order propagation ----------------------------------

struct Linear {
  Real theta_sigma, rho_sigma;
};

// sqrt(sum (d/dx_k * sigma_k)^2) with central differences of PositionAt in
// each element, steps of a hundredth of its error.
Linear FirstOrder(const OrbitElements& el, const ElementErrors& errors, const Precession& precession,
                  Real epoch) {
  const ElementVector centre = AsVector(el), sigma = AsVector(errors);
  Real theta2 = 0, rho2 = 0;
  for (int k = 0; k < kElementCount; ++k) {
    const Real s = sigma[static_cast<size_t>(k)];
    // Without an error the step would be zero and the element would add nothing to the sum.
    if (s == 0) continue;
    ElementVector up = centre, down = centre;
    up[static_cast<size_t>(k)] += s / 100;
    down[static_cast<size_t>(k)] -= s / 100;
    EphemerisRow a, b;
    PositionAt(FromVector(up), precession, epoch, a);
    PositionAt(FromVector(down), precession, epoch, b);
    // The two positions lie s / 50 apart in the element, so half their difference times 100 is the
    // derivative times s: the element's share of the deviation, already in degrees. The remainder
    // keeps a step across 0/360 small.
    const Real dtheta = std::remainder(a.theta - b.theta, 360) / 2 * 100;
    const Real drho = (a.rho - b.rho) / 2 * 100;
    theta2 += dtheta * dtheta;
    rho2 += drho * drho;
  }
  // The shares add as squares because the elements are drawn independently. A correlated plan
  // would need the cross terms, so this reference holds for plain errors only.
  return {std::sqrt(theta2), std::sqrt(rho2)};
}

ElementErrors Scaled(const ElementErrors& e, Real factor) {
  return {e.period * factor,      e.periastron * factor, e.eccentricity * factor, e.axis * factor,
          e.inclination * factor, e.node * factor,       e.longitude * factor};
}

TEST(SamplingAgainstFirstOrder, SmallErrorsGiveTheLinearDeviationsWithinTwoPercent) {
  Precession sirius_sky;
  sirius_sky.on = true;
  sirius_sky.ra = 101.28717;
  sirius_sky.dec = -16.71611;
  OrbitElements eccentric = kWorked;
  eccentric.eccentricity = 0.9;
  struct Case {
    const char* name;
    OrbitElements elements;
    ElementErrors errors;
    Precession precession;
    Real epoch;
  };
  const ElementErrors relative = {1e-3, 1e-3, 1e-4, 1e-3, 0.05, 0.05, 0.05};
  // The cases near periastron are the hardest for a linear estimate, as the companion moves
  // fastest there. The case with a tenth of the errors brings the orbit closer to the linear
  // limit.
  const Case cases[] = {
      {"Sirius 2025", kSirius, kSiriusErrors, Precession(), 2025},
      {"Sirius 2030, precession", kSirius, kSiriusErrors, sirius_sky, 2030},
      {"Sirius at periastron 2044.7", kSirius, kSiriusErrors, Precession(), 2044.7},
      {"Sirius, the errors a tenth", kSirius, Scaled(kSiriusErrors, 0.1), Precession(), 2040},
      {"worked orbit 2002", kWorked, relative, Precession(), 2002},
      {"worked orbit 2008", kWorked, relative, Precession(), 2008},
      {"e = 0.9 near periastron", eccentric, relative, Precession(), 2009.8},
  };
  // One work area is used for all cases, so each DrawSamples must fully replace the samples of the
  // case before it. SpreadAt reads the samples from there and has to come after a successful draw.
  SampleWork work;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string problem;
    ASSERT_TRUE(DrawSamples(c.elements, Plan(c.errors, 20000), work, problem)) << problem;
    PositionSpread spread = SpreadAt(c.precession, c.epoch, work);
    Linear linear = FirstOrder(c.elements, c.errors, c.precession, c.epoch);
    // At 20000 samples chance alone accounts for about 0.5 %, which leaves the rest of the 2 % for
    // the curvature that the linear estimate ignores.
    EXPECT_NEAR(spread.theta_sigma / linear.theta_sigma, 1, 0.02)
        << "Monte Carlo " << spread.theta_sigma << " first order " << linear.theta_sigma;
    EXPECT_NEAR(spread.rho_sigma / linear.rho_sigma, 1, 0.02)
        << "Monte Carlo " << spread.rho_sigma << " first order " << linear.rho_sigma;
    // Normal to first order: the 68 % interval is about mean +- sigma.
    const Real theta_half = std::remainder(spread.theta_hi - spread.theta_lo, 360) / 2;
    // Interval ends scatter more from run to run than a deviation does, hence twice the tolerance.
    EXPECT_NEAR(theta_half / linear.theta_sigma, 1, 0.04);
    EXPECT_NEAR((spread.rho_hi - spread.rho_lo) / 2 / linear.rho_sigma, 1, 0.04);
  }
}

TEST(SamplingAgainstFirstOrder, EachElementsErrorMovesThetaAndRhoAsItShould) {
  // θ does not depend on a, and ρ does not depend on the node: an error in
  // one of them alone leaves the other coordinate as it is.
  struct Case {
    const char* name;
    int element;
    Real error;
    bool theta_moves, rho_moves;
  };
  const Case cases[] = {
      {"axis", 3, 0.01, false, true},
      {"node", 5, 0.5, true, false},
      {"period", 0, 0.01, true, true},
      {"longitude", 6, 0.5, true, true},
  };
  SampleWork work;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string problem;
    ElementErrors errors = OnlyError(c.element, c.error);
    ASSERT_TRUE(DrawSamples(kWorked, Plan(errors, 20000), work, problem));
    PositionSpread spread = SpreadAt(Precession(), 2002, work);
    Linear linear = FirstOrder(kWorked, errors, Precession(), 2002);
    // Where the coordinate should stand still the linear deviation is zero or mere rounding, so a
    // ratio would mean nothing and an absolute bound takes its place.
    if (c.theta_moves)
      EXPECT_NEAR(spread.theta_sigma / linear.theta_sigma, 1, 0.02);
    else
      EXPECT_LT(spread.theta_sigma, 1e-9);
    if (c.rho_moves)
      EXPECT_NEAR(spread.rho_sigma / linear.rho_sigma, 1, 0.02);
    else
      EXPECT_LT(spread.rho_sigma, 1e-9);
  }
}

TEST(SamplingAgainstFirstOrder, ThetaCrossingZeroOnARealOrbitKeepsASmallDeviation) {
  // The worked orbit at 1999 stands at 2.4353 degrees; a node 2.4353
  // smaller puts it on 0, and a node error of 1 degree spreads it across.
  OrbitElements el = kWorked;
  // The position angle follows the node degree for degree, so lowering the node by the angle at
  // this epoch puts the companion on north.
  el.node = 30 - 2.4353;
  SampleWork work;
  std::string problem;
  ASSERT_TRUE(DrawSamples(el, Plan(OnlyError(5, 1.0), 20000), work, problem));
  PositionSpread spread = SpreadAt(Precession(), 1999, work);
  // The node's error of 1 degree passes straight into θ, so the expected deviation is 1 without
  // any propagation. The bounds should lie near 359 and 1; a plain average of angles on both sides
  // of north would land near 180 instead.
  EXPECT_NEAR(spread.theta_sigma, 1, 0.02);
  EXPECT_GT(spread.theta_lo, 358);
  EXPECT_LT(spread.theta_hi, 2);
}

}  // namespace
