// Observed minus computed: a measurement against the orbit, and the
// statistics of many. Pure: numbers in, numbers out.
#pragma once

#include "base/angles.h"
#include "orbit/sky_position.h"

// One measurement against the orbit.
struct Residual {
  Real theta_calc = 0;     // computed position angle, degrees, [0, 360)
  Real rho_calc = 0;       // computed separation, arcseconds
  Real dtheta = 0;         // theta O - C, degrees, wrapped into (-180, 180]
  Real drho = 0;           // rho O - C, arcseconds
  Real tangential = 0;     // rho_calc * dtheta (dtheta in radians), arcseconds
  Real total = 0;          // sqrt(drho^2 + tangential^2), arcseconds
  Real flipped_total = 0;  // the total with the measured theta turned by 180 degrees
  bool quadrant = false;   // the flipped measurement fits far better: see below
};

// A measurement is flagged as a quadrant case when turning its theta by 180
// degrees makes its total residual less than a third of what it is:
// flipped_total < total / kQuadrantFactor. With rho as computed, that is a
// theta more than 135 degrees off; a residual of 0 is never flagged.
constexpr Real kQuadrantFactor = 3;


// The residual of a measurement (theta_obs degrees, rho_obs arcseconds)
// against a computed position.
Residual ResidualOf(Real theta_obs, Real rho_obs, Real theta_calc, Real rho_calc);

// The residual at `epoch` (Besselian years) against the orbit, computed as
// PositionAt computes it (theta referred to the equinox of the epoch when
// `precession.on`). Faults are left in the floating-point flags.
Residual ResidualAt(const OrbitElements& elements, const Precession& precession, Real epoch,
                    Real theta_obs, Real rho_obs);

// Running sums of many residuals, each with its weight (1 when the file
// gives none). A weight of 0 leaves a measurement out of the statistics.
struct ResidualSums {
  long long count = 0;      // measurements with a weight above 0
  long long left_out = 0;   // measurements of weight 0
  long long quadrant = 0;   // flagged measurements of a weight above 0
  Extended weight = 0, dtheta = 0, dtheta2 = 0, drho = 0, drho2 = 0;

  void Add(const Residual& residual, Real weight);
  // Adds sums made apart; adding in a fixed order gives the same figures
  // however the work was shared.
  void Add(const ResidualSums& other);
};

// Running sums of residuals in units of the σ of their computed position
// (from the elements' errors), of measurements of a weight above 0; a
// residual whose σ is 0 (NaN here) is left out of its sums. Unweighted: the
// σ already says how far off the orbit may be.
struct SigmaSums {
  long long theta_count = 0, rho_count = 0;
  Extended theta2 = 0, rho2 = 0;  // sums of (Δ/σ)²
  long long beyond = 0;           // |Δθ/σθ| > 3 or |Δρ/σρ| > 3

  void Add(Real dtheta_sigma, Real drho_sigma);
  void Add(const SigmaSums& other);
  // Root mean squares of Δθ/σθ and Δρ/σρ; NaN when none was added.
  Real RmsTheta() const;
  Real RmsRho() const;
};

// `residual` in units of `sigma`: NaN when sigma is not above `noise`
// (nothing moves that way but for rounding, so no ratio says anything), 0
// for an infinite sigma.
Real InSigmas(Real residual, Real sigma, Real noise = 0);

// The σ of θ and of ρ that are rounding alone: the samples' positions
// differ by the last bits of their arithmetic (θ where only the axis has an
// error, say), some 1e-12 degrees. Far below any error of a measurement.
constexpr Real kThetaSigmaNoise = 1e-9;     // degrees
constexpr Real kRhoSigmaNoise = 1e-9;       // times ρ

struct ResidualSummary {
  long long count = 0;
  long long left_out = 0;
  long long quadrant = 0;
  // Weighted means and root mean squares about 0 (sum w x / sum w,
  // sqrt(sum w x^2 / sum w)); NaN when count is 0.
  Real mean_dtheta = 0, rms_dtheta = 0;  // degrees
  Real mean_drho = 0, rms_drho = 0;      // arcseconds
  long long outliers = 0;                // counted by the caller with BeyondThreeRms
};

ResidualSummary Summarize(const ResidualSums& sums);

// Whether a measurement of a weight above 0 lies beyond 3 RMS:
// |dtheta| > 3 rms_dtheta or |drho| > 3 rms_drho.
bool BeyondThreeRms(Real dtheta, Real drho, const ResidualSummary& summary);
