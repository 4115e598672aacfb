// Combined orbits: measured positions and radial velocities fitted together.
//
// The parameters are the seven elements of the visual orbit and the
// velocity parameters K1, K2, γ and one zero point for each instrument after
// the first, in that order. The velocity model and its convention are those
// of orbit/velocity.h: ω is the visual orbit's (the secondary about the
// primary), Ω the node where the secondary recedes, so that the velocities
// tell Ω from Ω + 180°, which positions alone cannot.
//
// Pure: functions of their arguments, no I/O.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "fit/fit.h"
#include "orbit/masses.h"
#include "orbit/velocity.h"

// One measured velocity of one star.
struct VelocityMeasurement {
  Real epoch = 0;      // Besselian years
  Real rv = 0;         // km/s
  Real error = 1;      // km/s, > 0
  bool secondary = false;
  int instrument = 0;  // 0 the reference; k > 0 has the offset k - 1
};

// Where the velocity parameters stand in the combined parameter vector.
enum CombinedParameter : int {
  kFitK1 = kFitElementCount,
  kFitK2,
  kFitGamma,
  kFitFirstOffset,  // then one for each instrument after the first
};

struct CombinedSettings {
  ElementFlags fixed{};  // elements held at the start's values
  int max_iterations = 200;
  // A position may count with θ + 180° (the quadrant ambiguity), chosen
  // anew at each minimum as the visual fit chooses it. The velocities then
  // still tell the orbit from the one turned by 180° on the sky.
  bool allow_flip = false;
  // The most model evaluations (one per position or velocity and trial
  // orbit) one refinement may spend, its rounds of flips included, and the
  // search's refinements together; at it the refinement stops where it is
  // and says so. As the visual fit's (FitSettings::refine_budget): far
  // beyond what a real record needs, it bounds a long file that fits no
  // orbit.
  long long refine_budget = 10000000;
  // The most evaluations the search's periodogram may spend (one per
  // velocity it looks at and period): a range too wide for it starts at a
  // longer period. A few seconds of one core.
  long long grid_budget = 200000000;
  // Called now and then by the search with the part done (0..1) and what it
  // is doing; from one thread at a time. None: nothing is said.
  std::function<void(double, const std::string&)> progress;
};

struct CombinedResult {
  bool converged = false;
  std::string note;  // why not converged, or what limited it; empty when nothing
  OrbitElements elements;
  VelocityElements velocity;
  std::vector<Real> offsets;  // km/s, added to the model for instruments 1, 2, ...
  // Formal 1σ errors, covariance and correlations of the whole parameter
  // vector (7 elements, K1, K2, γ, offsets), scaled by the reduced χ²: 0 for
  // a held parameter or one the data have nothing on (K2 of a single-lined
  // record, a, i and Ω of velocities alone), NaN for one they do not
  // determine.
  std::vector<Real> values, errors;
  std::vector<std::vector<Real>> covariance, correlation;
  std::vector<bool> free;  // which parameters were fitted
  Real chi2 = 0, chi2_positions = 0, chi2_velocities = 0;
  int positions = 0, primary_velocities = 0, secondary_velocities = 0;
  int dof = 0;
  std::vector<int> flipped;         // indices of the positions counted with θ + 180°
  Real rms_theta = 0, rms_rho = 0;  // degrees, arcseconds
  Real rms_rv1 = 0, rms_rv2 = 0;    // km/s
  int iterations = 0;
  // Model evaluations spent (one per position or velocity and trial orbit).
  long long evaluations = 0;
  // With positions: the χ² of the velocities at the best K1, K2, γ and
  // offsets with the other node (Ω + 180°, ω + 180°, the same on the sky),
  // the one the velocities turned down.
  Real other_node_chi2 = 0;
  bool velocities_only = false;
};

// The name of parameter k of the combined vector: the element names, "K1",
// "K2", "gamma", "offset1", "offset2", ...
std::string CombinedParameterName(int k);

// Why no combined fit can be made (no velocities; too few data for the
// parameters); empty when one can. `instruments` counts the reference.
std::string CombinedRefusal(const std::vector<Measurement>& positions,
                            const std::vector<VelocityMeasurement>& velocities, int instruments);

// Refines `start` on the positions and velocities together. Without
// positions only P, T, e, ω and the velocity parameters move (a, i and Ω
// keep the start's values). Both nodes of the start are tried, each with
// the velocity parameters that fit it best by linear least squares; the
// better one is refined. Elements come back with e in [0, 1), i in
// [0, 180], Ω and ω in [0, 360), T in the passage nearest the start's.
CombinedResult FitCombined(const std::vector<Measurement>& positions,
                           const std::vector<VelocityMeasurement>& velocities, int instruments,
                           const OrbitElements& start, const CombinedSettings& settings);

// The model's velocity for `m`, km/s (its instrument's offset added).
Real ModelVelocity(const OrbitElements& elements, const VelocityElements& velocity,
                   const std::vector<Real>& offsets, const VelocityMeasurement& m);

// Masses with their 1σ errors, propagated linearly from a fit's covariance
// (and from the parallax's error, taken as independent of the fit).
struct MassesWithErrors {
  BinaryMasses value, error;
};

// Where the masses come from.
enum class MassSource {
  kVelocities,  // K1, K2 and the visual orbit: each star's mass and the orbital parallax
  kParallax,    // a parallax and the visual orbit: the total (each star's too with K1)
};

// The masses of a parameter vector in the order of the combined fit (7
// elements, K1, K2, γ, ...) with its covariance (NaN or 0 where unknown:
// an error that cannot be known is NaN). For kParallax, `parallax` and
// `parallax_error` in arcseconds; `use_k1` asks for each star's mass too.
MassesWithErrors MassesOfParameters(const std::vector<Real>& values, const std::vector<std::vector<Real>>& covariance,
                                    MassSource source, Real parallax = 0, Real parallax_error = 0,
                                    bool use_k1 = false);

// A combined orbit without a start: the velocities' periodogram (circular
// orbits, every period the sampling tells apart, steps of 0.02 of a turn
// over the span) gives the candidate periods; at each, a grid of e and of
// the phase of T scores the velocities (linear in γ, the amplitudes and the
// offsets) and the positions (the four Thiele–Innes constants); the best
// points, and `extra_starts` (the positions' own best orbits), are refined
// by FitCombined within one `settings.refine_budget` between them, the
// lowest χ² kept. Positions are needed (a, i and Ω);
// the caller has checked CombinedRefusal.
struct CombinedSearchResult {
  CombinedResult best;
  long long grid_points = 0;   // periods of the periodogram plus (P, T, e) points
  // Model evaluations of the periodogram and the grid (one per velocity or
  // position looked at and point): a long record's grid looks at some
  // thousands of its rows, spread over them, so that this does not grow
  // with the rows.
  long long grid_evaluations = 0;
  int refined = 0;             // starts refined
  long long refine_evaluations = 0;  // model evaluations of their refinements together
  Real period_low = 0, period_high = 0;  // years: the periodogram's range
};
CombinedSearchResult SearchCombined(const std::vector<Measurement>& positions,
                                    const std::vector<VelocityMeasurement>& velocities, int instruments,
                                    const std::vector<OrbitElements>& extra_starts,
                                    const CombinedSettings& settings, unsigned threads);
