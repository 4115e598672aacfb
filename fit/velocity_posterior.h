// The radial velocities' term of the orbit's posterior.
//
// For given elements the velocity model (orbit/velocity.h) is linear in its
// own parameters: the systemic velocity γ, the amplitudes K1 (and K2 when
// the secondary has velocities) and one zero point for each instrument after
// the first. Their prior is uniform, with K1, K2 >= 0, so they are
// integrated out exactly: the term is
//   ln ∫ exp(-χ²/2) dγ dK dΔ = -χ²min/2 - ½ ln det N + ln P(K >= 0) + const,
// N the normal matrix of the linear fit and P(K >= 0) the mass of its
// Gaussian on the positive amplitudes. The sampler then moves only the
// seven elements, and the amplitudes' sign tells the node Ω where the
// secondary recedes from Ω + 180°, which positions alone cannot.
//
// Pure: no I/O; safe to call from several threads at once.
#pragma once

#include <string>
#include <vector>

#include "fit/combined.h"
#include "fit/fit.h"
#include "orbit/sampling.h"

// γ, K1, K2 and the zero points of up to 9 instruments after the first.
constexpr int kMaxVelocityParameters = 12;

// The velocity parameters of one posterior sample, km/s.
struct VelocitySample {
  VelocityElements velocity;  // K2 0 for a single-lined record
  std::vector<Real> offsets;  // for instruments 1, 2, ... (added to the model)
};

class VelocityLikelihood {
 public:
  // `velocities` with instruments numbered from 0 to `instruments` - 1.
  VelocityLikelihood(const std::vector<VelocityMeasurement>& velocities, int instruments);

  // Why these velocities cannot be used (fewer than their parameters, more
  // instruments than kMaxVelocityParameters leaves room for); empty when
  // they can.
  std::string Problem() const;
  bool DoubleLined() const { return double_lined_; }
  int Parameters() const { return parameters_; }
  int Count() const { return static_cast<int>(rows_.size()); }

  // The term above for elements `p`, <= 0 up to a constant that depends on
  // the velocities alone; -inf where the amplitudes cannot be positive.
  Real LogLikelihood(const ElementArray& p) const;

  // γ, K1, K2 and the offsets where their posterior given `p` peaks: the
  // linear fit, the amplitudes at 0 where it puts them below (NaN where the
  // velocities do not determine them).
  VelocitySample Best(const ElementArray& p) const;

  // γ, K1, K2 and the offsets drawn from their posterior given `p` (the
  // Gaussian of the linear fit on K >= 0), with `random`.
  VelocitySample Draw(const ElementArray& p, NormalSource& random) const;

 private:
  struct Row {
    Real epoch, rv, weight;  // weight 1/σ²
    Real sign;               // -1 the primary (V1 = γ - K1 f), +1 the secondary
    int amplitude;           // column of its K: 1 (K1) or 2 (K2)
    int offset;              // column of its zero point, or -1 for the reference instrument
  };
  std::vector<Row> rows_;
  int parameters_ = 0;  // γ, K1 [, K2], offsets
  bool double_lined_ = false;
};

// `orbit` on the node the velocities give the higher likelihood: Ω and ω
// turned by 180° (the same on the sky) when the other one wins.
OrbitElements OnTheVelocitiesNode(const VelocityLikelihood& term, const OrbitElements& orbit);

// ln Φ(x), the standard normal's cumulative distribution, accurate far into
// the lower tail (x down to -1e150).
Real LogNormalCdf(Real x);

// P(X <= h, Y <= k) of two standard normal variables of correlation `rho`
// in [-1, 1].
Real BivariateNormalCdf(Real h, Real k, Real rho);
