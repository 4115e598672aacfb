// Orbit fitting: the seven elements from measured positions, by weighted
// least squares in the plane of the sky, with formal errors.
//
// Pure: functions of their arguments, no I/O, no globals. The model is the
// program's own ApparentPosition, so that a fitted orbit gives back the same
// θ and ρ through every other command.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/real.h"
#include "orbit/elements.h"
#include "orbit/sampling.h"
#include "orbit/thiele_innes.h"

// One measured position of the companion.
struct Measurement {
  Real epoch = 0;  // Besselian years
  Real theta = 0;  // position angle, degrees (any turn)
  Real rho = 0;    // separation, arcseconds, >= 0
  // Errors and weight as the observer gives them; none given: equal weight
  // in the plane of the sky. A weight w gives both directions the error
  // 1 / sqrt(w) (w = 0 leaves the measurement out).
  std::optional<Real> theta_err;  // degrees, > 0
  std::optional<Real> rho_err;    // arcseconds, > 0
  std::optional<Real> weight;     // >= 0
  // Added to the model's θ at this epoch before comparing (the precession of
  // the position angle to the equinox of the date), degrees.
  Real theta_shift = 0;
};

// The elements in the order of every array below.
enum FitElement : int {
  kFitPeriod,
  kFitPeriastron,
  kFitEccentricity,
  kFitAxis,
  kFitInclination,
  kFitNode,
  kFitLongitude,
};
constexpr int kFitElementCount = kElementCount;

// The elements' vector of the model and the sampling (orbit/sampling.h).
using ElementArray = ElementVector;
using ElementMatrix = std::array<ElementArray, kFitElementCount>;
using ElementFlags = std::array<bool, kFitElementCount>;

// "period", "periastron", "eccentricity", "axis", "inclination", "node",
// "longitude": the names of the element options.
const char* FitElementName(int element);
// The element of that name, or -1.
int FitElementByName(const std::string& name);

ElementArray ToArray(const OrbitElements& elements);
OrbitElements FromArray(const ElementArray& values);

// How far apart the search's periods lie: a step of the grid moves the
// phase at the ends of the span by this part of a turn.
constexpr Real kSearchPhaseStep = 0.02;

// The largest eccentricity a fit may reach.
constexpr Real kFitMaxEccentricity = 0.9999;

struct FitSettings {
  ElementFlags fixed{};     // held at the starting orbit's values
  bool allow_flip = false;  // a measurement may count with θ + 180° (quadrant ambiguity)
  int max_iterations = 200;  // Levenberg–Marquardt steps, each refinement
  unsigned threads = 1;      // worker threads of the global search, >= 1
  // The periods the search scans, years; 0: the search's own range (from
  // the shortest the sampling tells apart to many times the span).
  Real period_min = 0, period_max = 0;
  // The most Kepler solves the search's grid may spend (one per
  // measurement and grid point); beyond it the shortest periods are left
  // out and that is said. About 2 s of one core.
  long long grid_budget = 200000000;
  // The most model evaluations (one per measurement and trial orbit) one
  // refinement may spend, its starts and rounds of flips included; at it the
  // refinement stops where it is and says so. About 2 s of one core: far
  // beyond what a record of a few thousand measures needs to converge, it
  // bounds a long file that fits no orbit.
  long long refine_budget = 10000000;
  // Called now and then by the search with the part done (0..1) and what it
  // is doing; from one thread at a time. None: nothing is said.
  std::function<void(double, const std::string&)> progress;
};

// The measurements a fit takes: epochs in years, separations and errors in
// arcseconds. Within them every square and product of the fit stays far
// from overflow and underflow.
constexpr Real kFitFirstEpoch = 1000, kFitLastEpoch = 3000;
constexpr Real kFitMaxRho = 648000;   // 180 degrees
constexpr Real kFitMinError = 1e-9;   // arcseconds, along or across

// Why a measurement cannot be used; empty when it can.
std::string MeasurementProblem(const Measurement& m);

// Why no fit can be made from these measurements (fewer than seven usable,
// all at one epoch); empty when one can.
std::string FitRefusal(const std::vector<Measurement>& measurements);

struct FitResult {
  bool converged = false;
  std::string note;  // why it did not converge, or what limited it; empty when nothing
  // Each thing said of the fit, in order; `note` is them joined by "; ".
  std::vector<std::string> notes;
  OrbitElements elements;
  // Formal 1σ errors from the covariance at the minimum, scaled by the
  // reduced χ²: 0 for a fixed element, NaN for one the measurements do not
  // determine (a face-on orbit's node and longitude apart).
  ElementArray errors{};
  ElementMatrix covariance{};   // scaled like the errors; 0 rows for fixed elements
  ElementMatrix correlation{};  // 1 on the diagonal; NaN where undetermined
  Real chi2 = 0;          // Σ of squared weighted residuals (arcsec² with equal weights)
  int measurements = 0;   // used: N
  int dof = 0;            // 2N - free elements
  Real rms_theta = 0;     // RMS of θ observed - computed, degrees
  Real rms_rho = 0;       // RMS of ρ observed - computed, arcseconds
  std::vector<int> used;     // indices of the measurements used
  std::vector<int> flipped;  // indices of those counted with θ + 180°
  // Indices of measurements not flipped that the orbit puts more than 4σ
  // off while their reverse (θ + 180°) lies 4 times nearer: most likely
  // reversed in the record (without allow_flip, a hint to use it).
  std::vector<int> reversal_hints;
  int iterations = 0;
  // Model evaluations spent (one per measurement and trial orbit).
  long long evaluations = 0;
  // Every measurement gave its errors, and the residuals are far larger
  // than those errors allow (reduced χ² beyond 1 + 5 sqrt(2 / dof)): a wrong
  // minimum, or errors too small. Said in `note` too.
  bool errors_known = false;
  // How the measurements used were weighed: by their errors, by a weight
  // alone, or (in a record where others have errors) by the median of those
  // errors, `assigned_error` arcseconds; the rest equally.
  int with_errors = 0, with_weights = 0, assigned = 0;
  Real assigned_error = 0;
  bool poor_fit = false;
};

// The indices (in `measurements`) of those whose residual along or across
// the measured direction exceeds `k` (> 0) times the fit's unit of
// residual, sqrt(χ²/dof), at `result`'s orbit, counted flipped as it counts
// them; none when the fit has no degree of freedom.
std::vector<int> MeasurementsBeyond(const std::vector<Measurement>& measurements, const FitResult& result, Real k);

// Refines `start` by Levenberg–Marquardt on all free elements. The caller
// has checked FitRefusal. The elements come back normalised: e in [0, 1),
// a > 0, i in [0, 180], node in [0, 180) (Ω and ω both turned by 180° when
// both are free), ω in [0, 360), the periastron epoch in the passage nearest
// the start's.
FitResult RefineOrbit(const std::vector<Measurement>& measurements, const OrbitElements& start,
                      const FitSettings& settings);

// RefineOrbit within a limit of work shared with other refinements:
// `spent` (model evaluations, >= 0) is what they have spent of
// `settings.refine_budget` so far, and this one adds its own to it.
FitResult RefineOrbitSharing(const std::vector<Measurement>& measurements, const OrbitElements& start,
                             const FitSettings& settings, long long& spent);

// The measurements beyond `k` (> 0) sigma of `first` left out and the orbit
// refined again from where it is, until none is beyond, too few are left to
// fit, a refinement does not converge, or 50 rounds are done. The rounds
// share one `settings.refine_budget`: when it is spent the last round stops
// where it is and says so, as one refinement does.
struct RejectionResult {
  FitResult fit;              // the last refinement's, on the measurements kept
  std::vector<int> kept;      // indices into the measurements given, in their order
  std::vector<int> rejected;  // indices left out, in the order they were left out
  long long evaluations = 0;  // model evaluations of every round together
};
RejectionResult RefineRejecting(const std::vector<Measurement>& measurements, const FitResult& first, Real k,
                                const FitSettings& settings);

struct SearchResult {
  FitResult best;
  // Other minima, best first, distinct from the best in period,
  // eccentricity or the sense of the motion (i below or above 90°); each
  // with its own χ². Refinements that end at a bound (e at its limit) are
  // not minima and are not among them.
  std::vector<FitResult> others;
  // When the best fits within its errors (every measure has them, the
  // reduced χ² is near 1): each minimum's probability relative to the
  // best's, exp(-Δχ²/2), in the order of `others`; else empty.
  std::vector<Real> relative_probability;
  // The others whose χ² is within 9 reduced-χ² units of the best's: orbits
  // the measurements hardly tell apart from it (a short arc's period).
  int nearly_as_good = 0;
  long long grid_points = 0;  // (P, T, e) triples tried
  // Model evaluations of every refinement of the search together.
  long long refine_evaluations = 0;
  long long periods = 0;      // periods of the grid
  Real period_low = 0, period_high = 0;  // years: the range scanned
  Real sampling_low = 0;      // years: the shortest period the sampling tells apart
  bool budget_limited = false;  // the grid's budget raised the shortest period above it
  // The best period lies at an end of the range scanned: one beyond it may
  // fit better.
  bool best_at_edge = false;
};

// Finds an orbit without a start: a grid over P (logarithmic, the range from
// the time span and the apparent motion of the measurements), the phase of
// T and e; for each the four Thiele–Innes constants by linear least squares;
// the best few refined by RefineOrbit. Fixed elements take their values from
// `fixed_values` (only those flagged in the settings are read). The caller
// has checked FitRefusal.
SearchResult SearchOrbit(const std::vector<Measurement>& measurements,
                         const OrbitElements& fixed_values, const FitSettings& settings);

// The measured position in the plane of the sky: x = ρ sin θ, y = ρ cos θ,
// arcseconds.
void SkyXY(Real theta, Real rho, Real& x, Real& y);

// The model's θ and ρ for `m`'s epoch (with its shift), as ApparentPosition
// gives them.
void ModelPosition(const OrbitElements& elements, const Measurement& m, Real& theta, Real& rho);

// The Thiele–Innes constants of the elements (ThieleInnes, ThieleInnesOf)
// are the model's own, in orbit/thiele_innes.h.
// The geometric elements of the constants: a > 0, i in [0, 180],
// node in [0, 180), omega in [0, 360).
void GeometricElements(const ThieleInnes& c, Real& a, Real& i, Real& node, Real& omega);
