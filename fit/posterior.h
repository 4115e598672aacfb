// The posterior of the seven elements given measurements: the priors, the
// fit's likelihood on a fast double-precision path, and two samplers of it,
// rejection sampling for short arcs ("orbits for the impatient": draw the
// shape, scale and rotate it onto one measure, accept by the likelihood of
// the others) and an affine-invariant ensemble MCMC (the stretch move of
// Goodman & Weare) with parallel tempering.
//
// Pure: no I/O, no clocks, no globals. Work is spread through the caller's
// ParallelFor; every walker and every block of draws has its own random
// stream, so a seed gives the same samples on any number of threads.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "fit/fit.h"
#include "orbit/thiele_innes.h"

class VelocityLikelihood;

namespace fit_detail {
// One measurement as the posterior's likelihood uses it: epoch (years), the
// measured direction, ρ (arcsec), the weights along and across (1/arcsec),
// and the precession shift of the frame (degrees, with its sine and cosine).
struct LikelihoodRow {
  Real epoch, sin_theta, cos_theta, rho, w_along, w_across, cos_shift, sin_shift, shift;
};
}  // namespace fit_detail

// A value with its 1σ error (0: exact).
struct PriorValue {
  Real value = 0;
  Real error = 0;
};

// The sampler's coordinates, in which every prior but Kepler's law is
// uniform: ln P, the mean anomaly at the reference epoch (degrees, not
// reduced), e, ln a, cos i, Ω and ω (degrees, not reduced), and the
// parallax (mas) when the axis follows from a parallax and a mass.
enum PosteriorCoordinate : int {
  kQLogPeriod,
  kQMeanAnomaly,
  kQEccentricity,
  kQLogAxis,
  kQCosInclination,
  kQNode,
  kQLongitude,
  kQParallax,
};
constexpr int kMaxCoordinates = 8;
using Coordinates = std::array<Real, kMaxCoordinates>;

struct PriorSettings {
  Real period_low = 1, period_high = 100;  // years, 0 < low < high: P log-uniform
  Real axis_low = 0.01, axis_high = 100;   // arcsec: a log-uniform (without a mass)
  // Both given: a³ = M P² ϖ³ (a, ϖ in arcsec, P in years, M in solar
  // masses), M and ϖ normal (kept positive); the mass's error > 0. A
  // parallax alone gives each sample its mass, a log-uniform.
  std::optional<PriorValue> parallax;  // mas
  std::optional<PriorValue> mass;      // solar masses
  ElementFlags fixed{};                    // held at `fixed_values`
  ElementArray fixed_values{};
  Real reference_epoch = 2000;  // Besselian years: where the mean anomaly is sampled
};

// Why these priors cannot be used; empty when they can.
std::string PriorProblem(const PriorSettings& prior);

// The posterior: log-likelihood (the fit's residuals and weights, θ + 180°
// as an equal mixture with --allow-flip) and log-prior.
class PosteriorModel {
 public:
  // `error_scale` multiplies every measurement's error (1: as given; the
  // fit's sqrt(reduced χ²) for measurements of equal weight).
  PosteriorModel(const std::vector<Measurement>& measurements, const PriorSettings& prior, bool allow_flip,
                 Real error_scale);

  const PriorSettings& Prior() const { return prior_; }
  bool AllowFlip() const { return allow_flip_; }
  bool KeplerPrior() const { return prior_.parallax && prior_.mass; }
  // Coordinates the samplers move: all but the held elements' (and the
  // parallax without a mass); 1..8.
  const std::vector<int>& Free() const { return free_; }
  int MeasurementCount() const { return static_cast<int>(data_.size()); }

  // The elements of coordinates `q`, normalised as the fit's (e in [0, 1),
  // i in [0, 180], Ω and ω in [0, 360), T in the passage nearest the
  // reference epoch). The held elements come from the prior settings.
  ElementArray ToElements(const Coordinates& q) const;
  // Coordinates of elements (the held ones' taken from the prior), the
  // parallax at its prior's value.
  Coordinates ToCoordinates(const ElementArray& p) const;
  // ln of the prior density in the coordinates (up to a constant), -inf
  // outside the prior's support.
  Real LogPriorQ(const Coordinates& q) const;
  // ln of the prior density of the elements themselves (per year, year, 1,
  // arcsec, degree, degree, degree; with the Kepler prior also per mas of
  // the parallax), for the posterior file; -inf outside the support.
  Real LogPriorOfElements(const ElementArray& p, Real parallax_mas) const;
  // The parallax of coordinates `q`, mas: the coordinate with the Kepler
  // prior, else the prior's value (0 without a parallax).
  Real ParallaxOf(const Coordinates& q) const;
  // The total mass (solar masses) of elements at parallax `parallax_mas`.
  static Real MassOf(const ElementArray& p, Real parallax_mas);

  // Adds the radial velocities' term (velocity_posterior.h) to the
  // likelihood, null for none; it must outlive the model's use. Set before
  // sampling: the samplers then tell the two nodes apart.
  void SetVelocities(const VelocityLikelihood* velocities) { velocities_ = velocities; }
  const VelocityLikelihood* Velocities() const { return velocities_; }

  // Σ over the measurements of ln of their likelihood, without constants:
  // -χ²/2 (each term <= 0), after the velocities' term when there is one. `skip` leaves one measurement out (-1: none);
  // the sum stops early, returning -inf, once it falls below `floor`.
  Real LogLikelihood(const ElementArray& p, int skip = -1, Real floor = -1e300) const;
  // out[k] = LogLikelihood(p[k]) for k < count, to rounding: the orbits go
  // 4 at a time through the vector lanes where the processor has AVX2 and
  // FMA (the sines and cosines from libmvec), else one by one. Same inputs,
  // same bits on one machine, whatever `count` and the orbits' order.
  void LogLikelihoods(const ElementArray* p, size_t count, Real* out) const;
  // The same on lanes of one width: 1 (LogLikelihood itself) or 4 (AVX2 and
  // FMA, which the processor must have: HasFourLanes). For tests and
  // benchmarks.
  void LogLikelihoodsInLanes(int width, const ElementArray* p, size_t count, Real* out) const;
  // The same through ApparentPosition and the fit's own residuals: the
  // reference the fast path is checked against.
  Real LogLikelihoodReference(const ElementArray& p) const;

  // The measurement the rejection sampler scales and rotates onto (nearest
  // the middle of the time span), in the model's internal order; its epoch,
  // θ, ρ, shift and errors along and across.
  struct Anchor {
    int index = 0;
    Real epoch = 0, theta = 0, rho = 0, shift = 0;
    Real sigma_along = 1, sigma_across = 1;
  };
  Anchor AnchorMeasure() const;
  // The measurements other than `anchor` (internal order), farthest from
  // its epoch first: the order in which a rejection test fails soonest.
  std::vector<int> OrderAwayFrom(int anchor) const;
  // LogLikelihood without the velocities' term, for an orbit given by its
  // period (years), periastron (years), eccentricity and Thiele–Innes
  // constants (arcsec), over the measurements in `order` only; -inf once the
  // sum falls below `floor`.
  Real LogLikelihoodOfShape(Real period, Real periastron, Real e, const ThieleInnes& ti,
                            const std::vector<int>& order, Real floor) const;

  // Without flips, an orbit's position at every epoch is linear in
  // c = (a cos Ω, a sin Ω) for the rest of its elements held, so its
  // log-likelihood is exactly a quadratic in c:
  //   -χ²_min / 2 - (c - mean)ᵀ N (c - mean) / 2.
  struct TurnNormal {
    Real mean_cos = 0, mean_sin = 0;  // arcsec
    Real n11 = 0, n12 = 0, n22 = 0;   // N, arcsec⁻²: (cos, cos), (cos, sin), (sin, sin)
    Real chi2_min = 0;
  };
  // That quadratic for the orbit of period (years), periastron (years),
  // eccentricity and Thiele–Innes constants at a = 1, Ω = 0 (`unit`), over
  // the measurements in `order`, which must hold them all (the sum's
  // terms in that order). False, with `out` unfinished, once the partial
  // sums show that -χ²_min / 2 - ln(det N) / 2 is below `floor` (both only
  // fall as measurements are added), and at the end when it is.
  // Only without flips and velocities.
  bool TurnNormalOfShape(Real period, Real periastron, Real e, const ThieleInnes& unit,
                         const std::vector<int>& order, Real floor, TurnNormal& out) const;

 private:
  using Row = fit_detail::LikelihoodRow;
  // One measurement's -χ²/2 (or its flip mixture) for an orbit of mean
  // motion n (rad/yr), β = sqrt(1 - e²).
  Real TermOf(const Row& m, Real n, Real T, Real e, Real beta, const ThieleInnes& ti) const;
  PriorSettings prior_;
  bool allow_flip_;
  const VelocityLikelihood* velocities_ = nullptr;
  std::vector<Row> data_;
  std::vector<int> free_;
  Real log_period_range_, log_axis_range_;
  // ln of the prior's ends: its support in the coordinates.
  Real log_period_low_, log_period_high_, log_axis_low_, log_axis_high_;
};

// sin E and cos E of Kepler's equation for mean anomaly M (radians, any
// turn) and 0 <= e < 1, within about 1e-12 rad, by the fast path's table
// start and Newton steps.
void FastKeplerSinCos(Real M, Real e, Real& sinE, Real& cosE);
// The same at mean anomaly M₀ + dM (radians) from sin E₀ and cos E₀ at M₀,
// by Newton's steps without libm calls; false, nothing written, where E
// is more than 0.3 rad from E₀ or the steps do not settle.
bool KeplerSinCosFrom(Real sinE0, Real cosE0, Real e, Real dM, Real& sinE, Real& cosE);

// Sky position (x east, y north, arcsec) of the elements at epoch t,
// unshifted, by the fast double-precision path: Kepler's equation from a
// table start and Newton steps, the Thiele–Innes form.
void FastSkyPosition(const ElementArray& p, Real t, Real& x, Real& y);

// Runs work(k) for every k in [0, count), on as many threads as the caller
// has; returns when all are done.
using ParallelFor = std::function<void(size_t count, const std::function<void(size_t)>& work)>;
// One thread.
void SerialFor(size_t count, const std::function<void(size_t)>& work);

struct PosteriorSample {
  ElementArray elements{};
  Real log_likelihood = 0;
  Real log_prior = 0;  // LogPriorOfElements
  Real mass = 0;       // with a parallax, else 0
  Real parallax = 0;   // mas: the sample's, with a parallax, else 0
};

struct SamplerControl {
  int samples = 10000;  // kept, >= 1
  uint64_t seed = 2024;
  ParallelFor parallel = SerialFor;
  unsigned threads = 1;  // how many threads `parallel` spreads work over
  // Checked between steps (blocks of draws): true ends the run early, its
  // samples so far kept and marked not converged.
  std::function<bool()> stop = [] { return false; };
  // Called between steps with the fraction done (0..1) and a short text.
  std::function<void(double, const std::string&)> progress;
};

struct SamplerResult {
  std::string method;  // "ofti" or "mcmc"
  std::vector<PosteriorSample> samples;
  bool converged = false;
  bool interrupted = false;
  std::string note;  // why it did not converge
  double acceptance = 0;  // OFTI: accepted / drawn; MCMC: cold chains' moves accepted
  double tau = 0;         // MCMC: largest integrated autocorrelation time, steps; OFTI: 1
  double ess = 0;         // effective sample size
  double r_hat = 0;       // largest across the independent ensembles; OFTI: NaN
  long long evaluations = 0;  // likelihoods computed
  long long steps = 0;        // MCMC: steps per walker; OFTI: draws
  double swap_acceptance = 0;  // MCMC: adjacent temperatures
};

// Rejection sampling: P, e, i, ω and the phase drawn from the prior, a and
// Ω from the Gaussian the likelihood is in them (without flips or
// velocities; else from a draw of the anchor measure, so its likelihood
// term is drawn, not computed), accepted with the weight of what the draw
// leaves out and the prior's remainder. Draws in blocks of fixed size,
// each block its own stream. The caller has checked that the axis and the
// node are free.
SamplerResult SampleOfti(const PosteriorModel& model, const SamplerControl& control,
                         long long max_draws = 2'000'000'000LL);

// Rejection sampling's outlook on a record: its acceptance on a pilot run of
// about `pilot_draws` draws, and whether at that rate `control.samples`
// orbits would come within half of `max_draws` draws (else the sampler to
// use is the MCMC).
struct OftiOutlook {
  double acceptance = 0;  // orbits kept / drawn in the pilot
  long long kept = 0, drawn = 0;
  bool workable = false;
  // The pilot run itself (no progress shown): when it converged, what
  // SampleOfti gives with the same control.
  SamplerResult pilot;
};
OftiOutlook OftiOutlookOf(const PosteriorModel& model, const SamplerControl& control,
                          long long max_draws = 2'000'000'000LL, long long pilot_draws = 1LL << 21);

struct McmcSettings {
  int walkers = 32;        // per temperature and ensemble, even, >= 2 x free coordinates
  int temperatures = 10;   // β = ladder^k: down to 0.002, swaps taken about half the time
  Real ladder = 0.5;
  int ensembles = 2;       // independent, for R̂
  Real stretch = 2;        // the stretch move's a
  // The fraction of differential-evolution moves (the others stretch). 0:
  // at 20 %, on a short arc e's posterior was off the rejection sampler's
  // (KS p = 1e-4); the move is there to be asked for.
  Real differential = 0;
  Real jump = 0.1;         // of those, the fraction that jump between modes (γ = 1)
  Real twist = 0.1;        // the fraction of twists of the node and ω (a face-on orbit's ridge)
  long long max_steps = 400000;  // per walker: the cap (a τ of 2,000 converges within it)
  int first_check = 1000;  // steps before the first convergence check
  // Kept steps per walker > tau_factor × τ. 100: at 50 the medians of a
  // well-covered record strayed from run to run by up to 0.12σ, where 4000
  // independent samples allow 0.03σ: rare excursions that τ's estimate
  // misses.
  Real tau_factor = 100;
  Real r_hat_limit = 1.05;
};

// Ensemble MCMC from walkers placed about `starts` (the fit's minima, best
// first; each with its errors for the spread). Runs until the kept half of
// the chains holds more than 100 τ steps per walker and `samples` effective
// samples, and R̂ is below its limit, or the cap.
SamplerResult SampleMcmc(const PosteriorModel& model, const std::vector<FitResult>& starts,
                         const SamplerControl& control, const McmcSettings& settings = {});

// Integrated autocorrelation time of chains (walkers × steps, each row one
// walker's series) from the walkers' mean autocorrelation function, with
// Sokal's window (the smallest M >= 5 τ(M)); >= 1.
double IntegratedAutocorrelationTime(const std::vector<std::vector<double>>& chains);

// Gelman–Rubin R̂ of m >= 2 chains of equal length n >= 2.
double GelmanRubin(const std::vector<std::vector<double>>& chains);

// Ω and ω of the samples moved to one branch: each orbit and the one with
// Ω + 180°, ω + 180° give the same positions; the node is kept within 90°
// of the samples' mean node (modulo 180°) and both angles put in [0, 360).
// Nothing is moved when either angle is held.
void NormaliseNodes(std::vector<PosteriorSample>& samples, const ElementFlags& fixed);

// Median, 68 % and 95 % central intervals of values; for a circular
// quantity (period 360) the intervals are taken about the circular mean
// and given in [0, 360) (the low end may be above the high one).
struct Quantiles {
  Real median = 0, low68 = 0, high68 = 0, low95 = 0, high95 = 0;
};
Quantiles QuantilesOf(std::vector<Real> values, bool circular = false);
