/*
 * Draws random sets of orbit elements around a nominal orbit and measures the spread of the
 * positions they give. DrawElementSamples turns normal deviates, from a NormalSource or replayed
 * by a DeviateCache, into elements, either independently from the errors or through the triangular
 * factor that SetCorrelatedErrors prepares. SpreadOf and SpreadOfDirections reduce the resulting
 * angles and separations to means, sigmas and quantiles. The generator and the logarithm are
 * written out here, so a seed does not depend on a library's own versions of them.
 */
#include "orbit/sampling.h"

#include "base/angles.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Steps the state by an odd constant and returns a scrambled copy, so one seed yields a series of
// words.
uint64_t SplitMix64(uint64_t& state) {
  uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// k must lie in 1 to 63, since a shift by 64 is undefined; the callers use 7 and 45.
uint64_t RotateLeft(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

// Deviation of `degrees` from `from`, brought into [-180, 180].
Real Deviation(Real degrees, Real from) { return std::remainder(degrees - from, 360.0); }


}  // namespace

// A NaN error differs from 0 and so counts as an error.
bool HasErrors(const ElementErrors& e) {
  for (Real error : AsVector(e))
    if (error != 0) return true;
  return false;
}

// This order is shared by FromVector, the error vectors and the rows and columns of the factor;
// change them together.
ElementVector AsVector(const OrbitElements& el) {
  return {el.period, el.periastron, el.eccentricity, el.axis, el.inclination, el.node, el.longitude};
}

OrbitElements FromVector(const ElementVector& v) {
  OrbitElements el;
  el.period = v[0];
  el.periastron = v[1];
  el.eccentricity = v[2];
  el.axis = v[3];
  el.inclination = v[4];
  el.node = v[5];
  el.longitude = v[6];
  return el;
}

ElementVector AsVector(const ElementErrors& e) {
  return {e.period, e.periastron, e.eccentricity, e.axis, e.inclination, e.node, e.longitude};
}

ElementErrors ErrorsFromVector(const ElementVector& v) { return {v[0], v[1], v[2], v[3], v[4], v[5], v[6]}; }

// The four mixed states differ and the mixing is one to one, so the words cannot all be zero, a
// state NextBits would never leave.
NormalSource::NormalSource(uint64_t seed) {
  uint64_t mix = seed;
  for (uint64_t& word : state_) word = SplitMix64(mix);
}

NormalSource::NormalSource(const std::array<uint64_t, 4>& state) {
  for (int k = 0; k < 4; ++k) state_[k] = state[static_cast<size_t>(k)];
}

// The xoshiro256** step: the result and t are taken from state_[1] before the update changes it,
// and the order of the xors matters.
uint64_t NormalSource::NextBits() {
  const uint64_t result = RotateLeft(state_[1] * 5, 7) * 9;
  const uint64_t t = state_[1] << 17;
  state_[2] ^= state_[0];
  state_[3] ^= state_[1];
  state_[1] ^= state_[2];
  state_[0] ^= state_[3];
  state_[2] ^= t;
  state_[3] = RotateLeft(state_[3], 45);
  return result;
}

// The top 53 bits fit a Real exactly, giving multiples of 2^-53 in [0, 1).
Real NormalSource::Uniform() { return static_cast<Real>(NextBits() >> 11) * 0x1.0p-53; }

// Marsaglia's polar method: a point drawn uniformly inside the unit circle gives two independent
// normal deviates, the second kept for the next call. Rejecting s == 0 avoids a division by zero.
// Rejected points use up bits as well, so the number of NextBits calls per deviate varies.
Real NormalSource::Normal() {
  if (has_spare_) {
    has_spare_ = false;
    return spare_;
  }
  Real u, v, s;
  do {
    u = 2 * Uniform() - 1;
    v = 2 * Uniform() - 1;
    s = u * u + v * v;
  } while (s >= 1 || s == 0);
  // sqrt is correctly rounded by IEEE 754, so this is portable too.
  const Real f = std::sqrt(-2 * PortableLog(s) / s);
  spare_ = v * f;
  has_spare_ = true;
  return u * f;
}

Real PortableLog(Real x) {
  if (std::isnan(x) || x < 0) return std::numeric_limits<Real>::quiet_NaN();
  if (x == 0) return -std::numeric_limits<Real>::infinity();
  if (std::isinf(x)) return x;
  // x = m 2^k with m in [sqrt(1/2), sqrt(2)); frexp and the scaling by 2 are
  // exact.
  int k;
  // For x = 10 frexp gives 0.625 and k = 4; the step below makes that m = 1.25 and k = 3, and the
  // result is 3 ln 2 + ln 1.25 = 2.302585.
  Real m = std::frexp(x, &k);
  if (m < 0.70710678118654752440) {
    m = m * 2;
    k = k - 1;
  }
  // ln m = 2 atanh s = 2 (s + s^3/3 + s^5/5 + ...), s = (m - 1)/(m + 1),
  // |s| < 0.1716: s^2 < 0.0295, so terms to s^25 leave less than 1e-18.
  const Real s = (m - 1) / (m + 1);
  const Real s2 = s * s;
  // Horner's scheme from the smallest term up; it stops at 1/3 because the leading 2s is added
  // apart, which keeps its accuracy.
  Real series = 1.0 / 25;
  for (int odd = 23; odd >= 3; odd -= 2) series = 1.0 / odd + s2 * series;
  const Real log_m = 2 * s + 2 * s * (s2 * series);
  // ln 2 split so that k * kLn2High is exact for |k| < 2^11 (its low bits
  // are zero).
  constexpr Real kLn2High = 6.93147180369123816490e-01;
  constexpr Real kLn2Low = 1.90821492927058770002e-10;
  const Real kr = static_cast<Real>(k);
  // The small parts are summed first, so that their low bits are not lost against the large exact
  // product.
  return kr * kLn2High + (log_m + kr * kLn2Low);
}

// The same seed again only rewinds the reading, so the kept deviates are replayed; a new seed
// discards them.
void DeviateCache::Start(uint64_t seed) {
  if (!started_ || seed != seed_) {
    started_ = true;
    seed_ = seed;
    kept_.clear();
    frontier_ = NormalSource(seed);
  }
  read_ = 0;
}

// Gives the sequence a fresh NormalSource of that seed would give. Up to limit_ deviates are kept;
// past them, beyond_ starts as a copy of frontier_, which itself stays at the end of the kept part
// so that the next reading can continue from there again.
Real DeviateCache::Next() {
  const size_t k = read_++;
  if (k < kept_.size()) return kept_[k];
  if (kept_.size() < limit_) {
    kept_.push_back(frontier_.Normal());
    return kept_.back();
  }
  if (k == kept_.size()) beyond_ = frontier_;
  return beyond_.Normal();
}

bool PlanDraws(const SamplingPlan& plan) {
  return plan.factor != nullptr || HasErrors(plan.errors);
}

DrawOutcome DrawElementSamples(const OrbitElements& nominal, const SamplingPlan& plan,
                               std::vector<OrbitElements>& samples, DeviateCache* cache) {
  samples.clear();
  DrawOutcome outcome;
  if (plan.samples <= 0) return outcome;
  samples.reserve(static_cast<size_t>(plan.samples));
  const ElementVector centre = AsVector(nominal);
  const ElementVector sigma = AsVector(plan.errors);
  // Bounds the loop when the limits on the elements reject nearly every draw; the samples accepted
  // until then stay in the vector, with ok false.
  const long long cap = static_cast<long long>(plan.samples) * kMaxDrawsPerSample;
  NormalSource source(plan.seed);
  if (cache != nullptr) cache->Start(plan.seed);
  while (outcome.accepted < plan.samples) {
    if (outcome.drawn >= cap) {
      outcome.ok = false;
      return outcome;
    }
    ++outcome.drawn;
    ElementVector z;
    // Every try takes a full vector of deviates, even for elements without an error, so each
    // element keeps its place in the sequence.
    for (Real& deviate : z) deviate = cache != nullptr ? cache->Next() : source.Normal();
    ElementVector value = centre;
    if (plan.factor != nullptr) {
      const CovarianceFactor& L = *plan.factor;
      // Adds L z to the centre, which gives the shifts the covariance L times its transpose; L is
      // lower triangular, so row r stops at column r.
      for (int r = 0; r < kElementCount; ++r) {
        Real shift = 0;
        for (int c = 0; c <= r; ++c) shift = shift + L[r][c] * z[c];
        value[r] = value[r] + shift;
      }
    } else {
      for (int r = 0; r < kElementCount; ++r)
        if (sigma[r] != 0) value[r] = value[r] + sigma[r] * z[r];
    }
    const OrbitElements sample = FromVector(value);
    // An impossible orbit is dropped whole and drawn again, not clamped, which would pile samples
    // up at the limit. The negations reject NaN as well.
    if (!(sample.period > 0) || !(sample.eccentricity >= 0 && sample.eccentricity < 1) ||
        !(sample.axis >= 0))
      continue;
    samples.push_back(sample);
    ++outcome.accepted;
  }
  return outcome;
}

namespace {

// The quantile q of x[first..n) once x[0..first) holds only values not
// above any of x[first..n): the order statistics of the whole from `first`
// on lie in that part. Reorders that part.
Real QuantileFrom(Real* x, size_t first, size_t n, Real q) {
  // Interpolates between order statistics: n = 11 and q = 0.16 give position 1.6, hence x[1] + 0.6
  // (x[2] - x[1]) in sorted order. Needs n >= 1, as n - 1 would wrap round.
  const Real position = static_cast<Real>(n - 1) * q;
  size_t below = static_cast<size_t>(position);
  if (below >= n - 1) below = n - 1;
  if (below < first) below = first;
  std::nth_element(x + first, x + below, x + n);
  const Real low = x[below];
  if (below + 1 >= n) return low;
  // The next order statistic is the least of those after it.
  const Real high = *std::min_element(x + below + 1, x + n);
  const Real fraction = position - static_cast<Real>(below);
  // Returning low directly keeps an infinite neighbour from turning into NaN through a product
  // with 0.
  return fraction == 0 ? low : low + (high - low) * fraction;
}

}  // namespace

Real Quantile(Real* x, size_t n, Real q) { return QuantileFrom(x, 0, n, q); }

// Needs q_lo <= q_hi, since the second search never looks below the index of the first.
void QuantilePair(Real* x, size_t n, Real q_lo, Real q_hi, Real& lo, Real& hi) {
  lo = QuantileFrom(x, 0, n, q_lo);
  // x[0..below] now holds the least below + 1 values: the upper quantile
  // needs only the rest ordered.
  size_t below = static_cast<size_t>(static_cast<Real>(n - 1) * q_lo);
  if (below >= n - 1) below = n - 1;
  // Starts at below, not after it, because both quantiles may fall between the same two order
  // statistics.
  hi = QuantileFrom(x, below, n, q_hi);
}

PositionSpread SpreadOf(Real* theta, Real* rho, size_t n) {
  return SpreadOfDirections(theta, nullptr, nullptr, rho, n);
}

// Overwrites theta with deviations and reorders theta and rho, so their entries no longer match
// the samples afterwards. east and north are given together or both null, when the directions come
// from theta.
PositionSpread SpreadOfDirections(Real* theta, const Real* east, const Real* north, Real* rho,
                                  size_t n) {
  PositionSpread spread;
  if (n == 0) return spread;
  const Real to_radians = kPi / 180;
  auto direction = [&](size_t k, Real& s, Real& c) {
    if (east != nullptr) {
      s = east[k];
      c = north[k];
    } else {
      s = std::sin(theta[k] * to_radians);
      c = std::cos(theta[k] * to_radians);
    }
  };
  Real sum_cos = 0, sum_sin = 0;
  for (size_t k = 0; k < n; ++k) {
    Real s, c;
    direction(k, s, c);
    sum_cos = sum_cos + c;
    sum_sin = sum_sin + s;
  }
  // The direction of the summed unit vectors: 359 and 1 degrees average to 0, not 180.
  const Real mean = std::atan2(sum_sin, sum_cos);
  spread.theta_mean = OneTurn(mean / to_radians);
  // R = mean cos d over the deviations d from the mean direction, taken as
  // 1 - mean 2 sin^2(d/2), 2 sin(d/2) the chord between the two directions:
  // no cancellation when the spread is small.
  const Real mean_sin = std::sin(mean), mean_cos = std::cos(mean);
  Real versine = 0;
  for (size_t k = 0; k < n; ++k) {
    Real s, c;
    direction(k, s, c);
    const Real ds = s - mean_sin, dc = c - mean_cos;
    versine = versine + (ds * ds + dc * dc) / 2;
    // Deviations can be sorted across north: 350 against a mean of 10 becomes -20.
    theta[k] = Deviation(theta[k], spread.theta_mean);
  }
  const Real q = versine / static_cast<Real>(n);
  // The circular standard deviation sqrt(-2 ln R) with R = 1 - q; log1p keeps a tiny q accurate.
  // Samples at 1 degree either side give q = 1.523e-4 and a sigma of 1.00 degree. At q >= 1 no
  // direction is preferred and the logarithm has no finite value.
  spread.theta_sigma = q < 1 ? std::sqrt(-2 * std::log1p(-q)) / to_radians
                             : std::numeric_limits<Real>::infinity();
  Real lo, hi;
  QuantilePair(theta, n, kLowerQuantile, kUpperQuantile, lo, hi);
  // The bounds may straddle north: a mean of 1 with deviations of -3 and 3 gives 358 and 4, so
  // theta_lo can exceed theta_hi.
  spread.theta_lo = OneTurn(spread.theta_mean + lo);
  spread.theta_hi = OneTurn(spread.theta_mean + hi);

  Real sum = 0;
  for (size_t k = 0; k < n; ++k) sum = sum + rho[k];
  spread.rho_mean = sum / static_cast<Real>(n);
  Real squares = 0;
  for (size_t k = 0; k < n; ++k) {
    const Real d = rho[k] - spread.rho_mean;
    squares = squares + d * d;
  }
  // Divides by n - 1 because the mean comes from the same samples; a single sample has no spread.
  spread.rho_sigma = n > 1 ? std::sqrt(squares / static_cast<Real>(n - 1)) : 0;
  QuantilePair(rho, n, kLowerQuantile, kUpperQuantile, spread.rho_lo, spread.rho_hi);
  return spread;
}

// A Cholesky factorisation of the covariance, column by column, reading only the correlations
// below the diagonal. An element without an error gets a zero row and column, and so stays at its
// nominal value.
bool CorrelatedFactor(const ElementVector& errors, const CovarianceFactor& correlations,
                      CovarianceFactor& factor) {
  for (auto& row : factor) row.fill(0);
  for (int j = 0; j < kElementCount; ++j) {
    const Real cjj = errors[j] * errors[j];
    if (!(cjj > 0)) continue;
    Real d = cjj;
    for (int k = 0; k < j; ++k) d -= factor[j][k] * factor[j][k];
    // Clearly negative variance means the correlations contradict each other; the tolerance,
    // relative to cjj, lets rounding through.
    if (d < -1e-9 * cjj) return false;
    // A correlation of ±1 leaves no variance of its own: the element
    // follows the others.
    if (d <= 1e-12 * cjj) continue;
    factor[j][j] = std::sqrt(d);
    for (int i = j + 1; i < kElementCount; ++i) {
      // Errors 2 and 3 with correlation 0.5 give 2 in the first diagonal place, 3 / 2 = 1.5 below
      // it and then sqrt(9 - 2.25) = 2.598.
      Real v = correlations[i][j] * errors[i] * errors[j];
      for (int k = 0; k < j; ++k) v -= factor[i][k] * factor[j][k];
      factor[i][j] = v / factor[j][j];
    }
  }
  return true;
}

// The factor is built apart, so a failure leaves the plan as it was. On success factor points at
// the matrix that owned_factor keeps alive, so replace the two together.
bool SetCorrelatedErrors(SamplingPlan& plan, const ElementErrors& errors, const CovarianceFactor& correlations) {
  auto factor = std::make_shared<CovarianceFactor>();
  if (!CorrelatedFactor(AsVector(errors), correlations, *factor)) return false;
  plan.errors = errors;
  plan.owned_factor = factor;
  plan.factor = factor.get();
  return true;
}
