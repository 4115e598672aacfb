// The uncertainty of a predicted position from the errors of the elements:
// the elements drawn many times from normal distributions around their
// values, each draw's position computed, and the spread of the positions
// summed up per epoch. Pure: no state beyond the generator handed in, no I/O.
//
// Every draw is fixed to the bit: the generator (xoshiro256**, seeded by
// splitmix64) and the normal deviates (Marsaglia's polar method over a
// logarithm of our own, built of + - * / alone) give the same numbers on
// every machine and with every standard library, so that a seed names one
// set of samples everywhere.
#pragma once

#include <array>
#include <memory>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/real.h"
#include "orbit/elements.h"

// The formal errors (standard deviations) of the seven elements, in the
// units of OrbitElements: years, years, -, arcseconds, degrees. 0: exact.
struct ElementErrors {
  Real period = 0;
  Real periastron = 0;
  Real eccentricity = 0;
  Real axis = 0;
  Real inclination = 0;
  Real node = 0;
  Real longitude = 0;
};

// True when any error is not 0.
bool HasErrors(const ElementErrors& errors);

// The elements as a vector, in the order of OrbitElements (period,
// periastron, eccentricity, axis, inclination, node, longitude).
constexpr int kElementCount = 7;
using ElementVector = std::array<Real, kElementCount>;
ElementVector AsVector(const OrbitElements& elements);
OrbitElements FromVector(const ElementVector& values);
ElementVector AsVector(const ElementErrors& errors);
ElementErrors ErrorsFromVector(const ElementVector& errors);

// A lower-triangular factor L of the elements' covariance matrix C = L Lᵀ,
// in the order of ElementVector, row by row: L[r][c] for c <= r (the entries
// above the diagonal are not read). For correlated errors, from a fit; the
// catalogue's errors are independent, L = diag(errors).
using CovarianceFactor = std::array<ElementVector, kElementCount>;

// The default seed of the commands.
constexpr uint64_t kDefaultSeed = 2024;
// The default number of samples.
constexpr int kDefaultSamples = 2000;

// A seeded generator of uniform and normal deviates, the same sequence for
// a seed on every machine.
class NormalSource {
 public:
  explicit NormalSource(uint64_t seed);
  // From the generator's state as it is (not all 0), for checks against
  // the generator's published sequences.
  explicit NormalSource(const std::array<uint64_t, 4>& state);

  // The next 64 random bits (xoshiro256**).
  uint64_t NextBits();
  // Uniform in [0, 1), a multiple of 2^-53.
  Real Uniform();
  // Standard normal (mean 0, deviation 1): Marsaglia's polar method, whose
  // pairs are handed out one at a time.
  Real Normal();

 private:
  uint64_t state_[4];
  Real spare_ = 0;
  bool has_spare_ = false;
};

// Natural logarithm of x > 0 from + - * / and exact scaling alone, so that
// it is the same to the bit on every machine; within 2 ulp of the true
// value. 0 gives -infinity; x <= 0 or NaN give NaN (no flag is raised for
// x > 0).
Real PortableLog(Real x);

// What is drawn: how many samples, from which seed, with which errors.
struct SamplingPlan {
  ElementErrors errors;
  int samples = kDefaultSamples;  // >= 2
  uint64_t seed = kDefaultSeed;
  // When not null, correlated draws: nominal + L z, z of seven independent
  // standard normals; `errors` is then not read.
  const CovarianceFactor* factor = nullptr;
  // The factor `factor` points at when the plan keeps its own (errors with
  // their correlations read from an elements file's row); shared, so that
  // copies of the plan point at the same.
  std::shared_ptr<const CovarianceFactor> owned_factor;
};

// The lower Cholesky factor of the covariance C[i][j] = r[i][j] s[i] s[j]
// of the errors s (each >= 0) and their correlations r (1 on the diagonal,
// in [-1, 1]); an element of error 0 gets a row and column of 0. False when
// the correlations are not those of any errors (C not positive
// semi-definite beyond rounding).
bool CorrelatedFactor(const ElementVector& errors, const CovarianceFactor& correlations,
                      CovarianceFactor& factor);

// `plan` drawing `errors` with their `correlations` (its own factor); false
// as CorrelatedFactor.
bool SetCorrelatedErrors(SamplingPlan& plan, const ElementErrors& errors, const CovarianceFactor& correlations);

// True when the plan draws anything: a factor, or some error not 0.
bool PlanDraws(const SamplingPlan& plan);

// Draws beyond this many per sample wanted: the errors leave too few
// samples inside the model's limits.
constexpr int kMaxDrawsPerSample = 100;

// Why a draw failed.
struct DrawOutcome {
  bool ok = true;
  long long drawn = 0;     // samples drawn in all
  long long accepted = 0;  // of them inside the limits
};

// The normal deviates of one seed, kept for the next draw from the same
// seed: every orbit of a list is drawn from the one seed, so its deviates
// are made once per thread instead of once per orbit. The first `limit`
// are kept; past them they are made afresh, in the same sequence.
class DeviateCache {
 public:
  explicit DeviateCache(size_t limit = 1 << 17) : limit_(limit) {}

  // Starts a read of the deviates of `seed` from the first.
  void Start(uint64_t seed);
  // The next deviate of the read.
  Real Next();

 private:
  size_t limit_;
  bool started_ = false;
  uint64_t seed_ = 0;
  std::vector<Real> kept_;
  NormalSource frontier_{0};  // the source just after the deviates kept
  NormalSource beyond_{0};    // the source of a read past them
  size_t read_ = 0;
};

// Draws `plan.samples` element sets around `nominal` into `samples`: each
// sample takes seven normal deviates, always in the order of ElementVector
// (so that the draws of one element do not change when another's error
// does), and is drawn again whole when its period is not above 0, its
// eccentricity outside [0, 1) or its semimajor axis below 0. After
// kMaxDrawsPerSample times as many draws as samples wanted the draw stops:
// `ok` false, `samples` holding those accepted.
//
// With `cache`, the deviates come from it (the same numbers, made once).
DrawOutcome DrawElementSamples(const OrbitElements& nominal, const SamplingPlan& plan,
                               std::vector<OrbitElements>& samples, DeviateCache* cache = nullptr);

// The 68 % interval: the quantiles at Φ(-1) and Φ(1).
constexpr Real kLowerQuantile = 0.15865525393145705;
constexpr Real kUpperQuantile = 0.84134474606854295;

// The spread of the positions of the samples at one epoch.
struct PositionSpread {
  Real theta_mean = 0;   // circular mean, degrees, [0, 360)
  Real theta_sigma = 0;  // circular standard deviation sqrt(-2 ln R), degrees; infinity for R = 0
  // The 68 % interval of θ, degrees in [0, 360): from theta_lo up to
  // theta_hi, passing through 360 when theta_lo > theta_hi. Taken from the
  // deviations from the circular mean, so that a spread across 0/360 is
  // one short arc.
  Real theta_lo = 0;
  Real theta_hi = 0;
  Real rho_mean = 0;   // arcseconds
  Real rho_sigma = 0;  // standard deviation (n - 1), arcseconds
  Real rho_lo = 0;     // 68 % interval, arcseconds
  Real rho_hi = 0;
};

// The spread of `n` >= 2 positions: θ in degrees (any value, taken modulo
// 360), ρ in arcseconds. Reorders both arrays. Raises no floating-point
// flag for finite input.
PositionSpread SpreadOf(Real* theta, Real* rho, size_t n);

// SpreadOf with the direction of each position given as well: `east` sin θ
// and `north` cos θ, so that no angle needs its sine and cosine again.
// Null `east` and `north`: from θ, as SpreadOf.
PositionSpread SpreadOfDirections(Real* theta, const Real* east, const Real* north, Real* rho,
                                  size_t n);

// The quantile q in [0, 1] of x[0..n), n >= 1, interpolated linearly
// between the order statistics at (n - 1) q. Reorders x.
Real Quantile(Real* x, size_t n, Real q);

// Quantile at q_lo and at q_hi >= q_lo, the same values, the second found
// among the values above the first only. Reorders x.
void QuantilePair(Real* x, size_t n, Real q_lo, Real q_hi, Real& lo, Real& hi);
