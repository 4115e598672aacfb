// The least-squares problem of a fit, shared by the refinement and the
// search: the usable measurements with their weights, the residuals in the
// plane of the sky and their derivatives.
#pragma once

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "fit/fit.h"

namespace fit_detail {

// A usable measurement, ready for the residuals. Each gives two residuals:
// along the measured direction (the error of ρ) and across it (ρ times the
// error of θ), each divided by its error, so that θ's wrap and ρ near 0
// cause no trouble and unequal θ and ρ errors weigh as they should.
struct Prepared {
  int index = 0;             // in the caller's list
  Real epoch = 0;            // Besselian years
  Real theta = 0, rho = 0;   // as measured, θ in [0, 360)
  Real sin_theta = 0, cos_theta = 0;
  Real w_along = 1, w_across = 1;  // 1 / error, arcsec⁻¹
  Real cos_shift = 1, sin_shift = 0;
  Real shift = 0;  // degrees
  bool errors_given = false;  // theta_err or rho_err, not a weight alone
  bool weight_given = false;  // a weight alone
  // Neither, among measurements with errors: it weighs by the median of
  // their errors.
  bool error_assigned = false;
};

// The usable measurements, each with its weights. A measurement with
// neither errors nor a weight in a record where others have errors takes
// the median of their errors (the quadratic mean of along and across), which
// `assigned_error` gets (arcseconds; 0 when none is needed).
std::vector<Prepared> Prepare(const std::vector<Measurement>& measurements, Real* assigned_error = nullptr);

// The model's sky position at `m` (its shift applied): x = ρ sin θ,
// y = ρ cos θ from ApparentPosition, and θ, ρ themselves.
void ModelXY(const ElementArray& p, const Prepared& m, Real& x, Real& y, Real& theta, Real& rho);

// The two residuals of `m` counted with the sign `flip` (+1, or -1 for
// θ + 180°); with `jacobian` non-null also their derivatives by the seven
// elements (per year, per unit of e, per arcsecond, per degree), from the
// Thiele–Innes form of the same orbit at ApparentPosition's eccentric
// anomaly.
void Residuals(const ElementArray& p, const Prepared& m, int flip, Real r[2],
               Real (*jacobian)[kFitElementCount]);

// Kepler's equation for one eccentricity, fast: the eccentric anomaly at
// kNodes + 1 mean anomalies over [0, π] with its sine and cosine, then three
// Newton steps from the nearest of them, the sine and cosine of the small
// correction by their series. Within 1e-9 rad up to e = 0.975.
class KeplerTable {
 public:
  // Below e = 0.9 a node lies within 2e-3 rad of the root, and two steps
  // take that below 1e-10.
  explicit KeplerTable(Real e) : e_(e), steps_(e < 0.9 ? 2 : 3), nodes_(kNodes + 1) {
    for (int j = 0; j <= kNodes; ++j) {
      Real s, c;
      KeplerSinCos(std::numbers::pi * j / kNodes, e, s, c);
      nodes_[j] = {std::atan2(s, c), s, c};
      if (nodes_[j].E < 0) nodes_[j].E += 2 * std::numbers::pi;
    }
  }

  void SinCos(Real M, Real& sinE, Real& cosE) const {
    Real folded = M - 2 * std::numbers::pi * std::floor(M / (2 * std::numbers::pi));
    const bool mirrored = folded > std::numbers::pi;
    if (mirrored) folded = 2 * std::numbers::pi - folded;
    const int j = std::clamp(static_cast<int>(folded * (kNodes / std::numbers::pi) + 0.5), 0, kNodes);
    const Node& n = nodes_[j];
    Real d = 0, s = n.s, c = n.c;
    for (int step = 0; step < steps_; ++step) {
      const Real f = n.E + d - e_ * s - folded;
      d -= f / (1 - e_ * c);
      const Real d2 = d * d;
      const Real sd = d * (1 - d2 / 6 * (1 - d2 / 20));
      const Real cd = 1 - d2 / 2 * (1 - d2 / 12 * (1 - d2 / 30));
      s = n.s * cd + n.c * sd;
      c = n.c * cd - n.s * sd;
    }
    if (!(std::fabs(d) < 0.1)) {
      KeplerSinCos(folded, e_, s, c);
    }
    sinE = mirrored ? -s : s;
    cosE = c;
  }

 private:
  static constexpr int kNodes = 4096;
  struct Node {
    Real E, s, c;
  };
  Real e_;
  int steps_;
  std::vector<Node> nodes_;
};

// The Thiele–Innes constants that fit best for fixed P, T and e, by linear
// least squares, and their χ²: false when the measurements do not determine
// them. With `allow_flip` the flips (+1 or -1 per measurement, in and out)
// are chosen anew from the solution until they settle.
bool SolveThieleInnes(const std::vector<Prepared>& data, Real P, Real T, Real e, bool allow_flip,
                      std::vector<int>& flips, ThieleInnes& constants, Real& chi2);

// Adds `text` to what is said of the fit: its notes, and `note` joined.
void AddNote(FitResult& result, const std::string& text);

// `value` to `digits` significant digits without an exponent: 27.7, 1860.
std::string Rounded(Real value, int digits);

}  // namespace fit_detail
