// The moves of the ensemble MCMC: each walker is moved against the walkers
// of the other half of its group, which stay put meanwhile, by one of
//  - the stretch move of Goodman & Weare (2010): along the line through a
//    partner, scaled by z with density ∝ 1/√z on [1/a, a]; Hastings factor
//    z^(d-1);
//  - the differential-evolution move of ter Braak (2006): by γ times the
//    difference of two other walkers, γ = 2.38/√(2d) (or 1, a jump between
//    modes), a symmetric proposal.
//  - a twist of the node and ω in opposite senses (the same sense for a
//    retrograde orbit), by a normal step of a scale drawn from 1°, 10° and
//    90°: a face-on orbit's positions depend on ω + Ω alone (ω - Ω when
//    retrograde), a ridge the other moves cross slowly. Symmetric, and its
//    sense does not change with the step.
// Each leaves the target invariant given the other half, so a mixture
// chosen at random does too.
//
// The angles are periodic: the mean anomaly and ω with 360°, and the node
// with 180° when ω is free too and nothing tells Ω + 180°, ω + 180° from
// the orbit (the positions alone do not; radial velocities do), else 360°.
// Walkers keep one representative of each point.
#pragma once

#include <array>
#include <cmath>
#include <vector>

#include "fit/posterior.h"
#include "orbit/sampling.h"

struct PeriodicChart {
  bool mean = false, node = false, omega = false;
  Real node_period = 360;

  // `nodes_alike`: the likelihood is the same at Ω + 180°, ω + 180° (false
  // with radial velocities, whose sign tells the two apart).
  explicit PeriodicChart(const std::vector<int>& free, bool nodes_alike = true);

  // `of` moved by whole periods to lie nearest `near`; the periods moved.
  std::array<long long, 3> Image(const Coordinates& of, const Coordinates& near, Coordinates& image) const;
  // The representative: the node in [0, period), ω and M in [0, 360).
  void Reduce(Coordinates& q) const;
};

struct MoveSettings {
  Real stretch = 2;         // the stretch move's a, > 1
  Real differential = 0.5;  // the fraction of differential-evolution moves, 0..1
  Real jump = 0.1;          // of those, the fraction with γ = 1
  Real twist = 0.1;         // the fraction of twists (with the node and ω free), 0..1 - differential
};

// A trial point for walker `x` (coordinates `free` move) against the other
// half, `count` >= 2 walkers whose coordinates `other(k)` gives. False when
// the move is refused outright (a stretch whose partner's nearest image
// would differ on the way back: its reverse is not the same move). Else
// `trial` is reduced and `log_factor` is the log of the proposal's Hastings
// factor, to add to the log of the target's ratio.
template <class Other>
bool ProposeMove(const MoveSettings& settings, const PeriodicChart& chart, const std::vector<int>& free,
                 const Coordinates& x, int count, const Other& other, NormalSource& source, Coordinates& trial,
                 Real& log_factor) {
  const int dim = static_cast<int>(free.size());
  trial = x;
  const Real pick = source.Uniform();
  if (pick >= settings.differential && pick < settings.differential + settings.twist && chart.node &&
      chart.omega) {
    static constexpr Real kScales[3] = {1, 10, 90};
    const Real step = kScales[static_cast<int>(source.Uniform() * 3) % 3] * source.Normal();
    trial[kQNode] += step;
    trial[kQLongitude] += x[kQCosInclination] < 0 ? step : -step;
    chart.Reduce(trial);
    log_factor = 0;
    return true;
  }
  if (pick < settings.differential) {
    // Two distinct walkers of the other half, in random order: the reverse
    // move takes the same pair the other way round.
    const int a = static_cast<int>(source.Uniform() * count) % count;
    int b = static_cast<int>(source.Uniform() * (count - 1)) % (count - 1);
    if (b >= a) ++b;
    const Coordinates& qa = other(a);
    const Coordinates& qb = other(b);
    Coordinates image;
    chart.Image(qa, qb, image);
    const Real gamma =
        (source.Uniform() < settings.jump ? 1 : 2.38 / std::sqrt(2.0 * dim)) * (1 + 1e-4 * source.Normal());
    for (int c : free) trial[c] += gamma * (image[c] - qb[c]);
    chart.Reduce(trial);
    log_factor = 0;
    return true;
  }
  const Coordinates& partner = other(static_cast<int>(source.Uniform() * count) % count);
  const Real u = (settings.stretch - 1) * source.Uniform() + 1;
  const Real z = u * u / settings.stretch;
  Coordinates image;
  const std::array<long long, 3> turns = chart.Image(partner, x, image);
  for (int c : free) trial[c] = image[c] + z * (x[c] - image[c]);
  Coordinates back;
  if (chart.Image(partner, trial, back) != turns) return false;
  chart.Reduce(trial);
  log_factor = (dim - 1) * std::log(z);
  return true;
}
