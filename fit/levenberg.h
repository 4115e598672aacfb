// The Levenberg–Marquardt loop of the fits: the visual fit's seven elements
// (refine.cpp) and the combined fit's elements with the velocity
// parameters (combined.cpp) take their steps by it. Each fit gives its own
// model: the normal equations, χ², how a step moves the parameters and how
// they come back into range, whether its work is spent.
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/real.h"

namespace fit_detail {

// gᵀ H⁻¹ g: how much a Gauss–Newton step would lower χ², the normal
// matrix scaled to a unit diagonal and ridged a little where it is singular.
template <class Matrix, class Vector>
Real NewtonDecrement(const Matrix& H, const Vector& g) {
  const int n = static_cast<int>(g.size());
  Vector d(n);
  for (int a = 0; a < n; ++a) d(a) = H(a, a) > 0 ? 1 / std::sqrt(H(a, a)) : 0;
  Matrix S = d.asDiagonal() * H * d.asDiagonal();
  for (int a = 0; a < n; ++a) S(a, a) += 1e-12;
  const Vector scaled = d.asDiagonal() * g;
  return scaled.dot(S.ldlt().solve(scaled));
}

// The largest |gₐ| / sqrt(Hₐₐ χ²): how far from orthogonal the residuals
// are to a column of the Jacobian, free of units.
template <class Matrix, class Vector>
Real GradientScale(const Matrix& H, const Vector& g, Real chi2) {
  Real worst = 0;
  for (int a = 0; a < g.size(); ++a)
    if (H(a, a) > 0) worst = std::max(worst, std::fabs(g(a)) / std::sqrt(H(a, a) * std::max<Real>(chi2, 1e-300)));
  return worst;
}

struct LevenbergControl {
  int max_iterations = 200;
  int dof = 1;  // data less free parameters, at least 1
  // After an accepted step, go on in its direction (2, 4, ... 64 times it)
  // while χ² falls: along a long flat valley the steps are far too short.
  bool extend = false;
  // Where no step lowers χ² any more, take it for the minimum also when a
  // Gauss–Newton step would lower χ² by less than 1e-4 of χ²/dof (and when
  // the model says the residuals are at its rounding); and at the cap of
  // steps likewise.
  bool newton_checks = false;
};

template <class Params>
struct LevenbergOutcome {
  Params p{};
  Real chi2 = std::numeric_limits<Real>::infinity();
  bool converged = false;
  bool stopped = false;  // the model's work was spent
  bool stalled = false;  // no step lowers χ² any more, though it is not at a minimum
  int iterations = 0;
};

// Refines `p` (in range) on `model`, which gives
//   void Normal(const Params&, Matrix& H, Vector& g, Real& chi2) const:
//       JᵀJ, Jᵀr and χ² over the free parameters (inf where not finite);
//   Real Chi2(const Params&) const;
//   void Move(Params&, const Vector& step, Real factor) const;
//   bool Normalize(Params&) const: back into range, false off the model;
//   bool Spent() const, void Progress() const: the limit of work, checked
//       before each step;
//   bool AtRounding(Real chi2) const: the residuals at the rounding of
//       the data themselves.
// Converged when the residuals are all but orthogonal to the Jacobian's
// columns, or when a full Gauss–Newton step would lower χ² by a vanishing
// part of the noise (the parameters within 1e-5 of their errors of the
// minimum).
template <class Matrix, class Vector, class Params, class Model>
LevenbergOutcome<Params> Levenberg(const Model& model, Params p, const LevenbergControl& control) {
  LevenbergOutcome<Params> out;
  Matrix H;
  Vector g;
  Real chi2;
  model.Normal(p, H, g, chi2);
  const int n = static_cast<int>(g.size());
  Real lambda = 1e-3;
  int stalls = 0;
  for (out.iterations = 0; out.iterations < control.max_iterations; ++out.iterations) {
    if (!std::isfinite(chi2)) break;
    if (model.Spent()) {
      out.stopped = true;
      break;
    }
    model.Progress();
    if (GradientScale(H, g, chi2) < 1e-9 || chi2 == 0 || NewtonDecrement(H, g) < 1e-10 * chi2 / control.dof) {
      out.converged = true;
      break;
    }
    const Real largest = H.diagonal().maxCoeff();
    bool accepted = false;
    while (!accepted && lambda < 1e12) {
      Matrix A = H;
      for (int a = 0; a < n; ++a) A(a, a) += lambda * std::max(H(a, a), 1e-12 * largest);
      const Vector step = A.ldlt().solve(-g);
      Params trial = p;
      model.Move(trial, step, 1);
      Real trial_chi2 = model.Normalize(trial) ? model.Chi2(trial) : std::numeric_limits<Real>::infinity();
      if (trial_chi2 < chi2) {
        for (Real factor = 2; control.extend && factor <= 64; factor *= 2) {
          Params further = p;
          model.Move(further, step, factor);
          const Real further_chi2 =
              model.Normalize(further) ? model.Chi2(further) : std::numeric_limits<Real>::infinity();
          if (!(further_chi2 < trial_chi2)) break;
          trial = further;
          trial_chi2 = further_chi2;
        }
        const Real decrease = chi2 - trial_chi2;
        p = trial;
        model.Normal(p, H, g, chi2);
        lambda = std::max(lambda / 5, 1e-12);
        accepted = true;
        // Steps that no longer change χ² within rounding: at the minimum.
        stalls = decrease <= 1e-13 * chi2 ? stalls + 1 : 0;
      } else {
        lambda *= 6;
      }
    }
    if (!accepted || stalls >= 3) {
      // The minimum within rounding, unless the gradient says there is
      // still a way down.
      out.converged = GradientScale(H, g, chi2) < 1e-4 ||
                      (control.newton_checks &&
                       (model.AtRounding(chi2) || NewtonDecrement(H, g) < 1e-4 * chi2 / control.dof));
      out.stalled = !out.converged;
      break;
    }
  }
  // At the cap of steps, or where no step is taken any more: converged when
  // a full Gauss–Newton step would move the parameters by less than a
  // hundredth of their errors, the minimum found within what the data tell.
  if (control.newton_checks && !out.converged && std::isfinite(chi2) && n > 0 &&
      NewtonDecrement(H, g) < 1e-4 * chi2 / control.dof) {
    out.converged = true;
    out.stalled = false;
  }
  out.p = p;
  out.chi2 = chi2;
  return out;
}

}  // namespace fit_detail
