// Rejection sampling of the posterior for short arcs.
//
// Everything but the axis and the node is drawn from the prior at a = 1,
// Ω = 0. Without flips or velocities the likelihood is then exactly a
// Gaussian in c = (a cos Ω, a sin Ω), so c is drawn from it (every measure
// taken into account) and the orbit kept with a weight of what that draw
// leaves out: c's prior density, exp(-χ²_min / 2) and 1 / sqrt(det N)
// (PosteriorModel::TurnNormal). Otherwise a point is drawn from the anchor
// measure's own error distribution (its likelihood term, in the plane of
// the sky) and the orbit scaled and turned through it at the anchor's
// epoch; the proposal's density in (a, Ω) is that term times the Jacobian
// a r₁² (r₁ the separation at a = 1), so the orbit is kept with a weight of
// the other measures' likelihood times the prior of a over a r₁²: for a
// log-uniform axis, L_rest / ρ², ρ the drawn separation. Either way the
// weight is the posterior's density over the proposal's, so the kept
// orbits are the posterior's.

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "base/angles.h"
#include "fit/posterior.h"
#include "fit/sampler_streams.h"

namespace {

constexpr Real kDeg = kPi / 180;
constexpr int kBlockDraws = 4096;
constexpr int kBlocksPerRound = 64;

struct Draw {
  ElementArray p{};
  Real parallax = 0;
  Real log_weight = 0;
  Real u = 0;  // the deviate of its test
};

struct Block {
  std::vector<PosteriorSample> kept;
  std::vector<Real> kept_log_weight;  // each kept orbit's
  Real max_log_weight = -std::numeric_limits<Real>::infinity();
  long long evaluations = 0;
};

// Draws the period, periastron, eccentricity and periastron's longitude
// from the prior (the held ones as held) into `p`, in the one order of the
// stream both draws take, and returns cos i (uniform over [-1, 1]).
Real DrawShape(const PriorSettings& prior, Real log_low, Real log_high, NormalSource& source, ElementArray& p) {
  const ElementArray& held = prior.fixed_values;
  p[kFitPeriod] = prior.fixed[kFitPeriod] ? held[kFitPeriod]
                                          : std::exp(log_low + (log_high - log_low) * source.Uniform());
  const Real phase = source.Uniform();
  p[kFitPeriastron] = prior.fixed[kFitPeriastron] ? held[kFitPeriastron]
                                                  : prior.reference_epoch - (phase - 0.5) * p[kFitPeriod];
  p[kFitEccentricity] = prior.fixed[kFitEccentricity] ? held[kFitEccentricity] : source.Uniform();
  const Real cos_i = prior.fixed[kFitInclination] ? std::cos(held[kFitInclination] * kDeg) : 2 * source.Uniform() - 1;
  p[kFitLongitude] = prior.fixed[kFitLongitude] ? held[kFitLongitude] : 360 * source.Uniform();
  return cos_i;
}

}  // namespace

SamplerResult SampleOfti(const PosteriorModel& model, const SamplerControl& control, long long max_draws) {
  SamplerResult result;
  result.method = "ofti";
  result.tau = 1;
  result.r_hat = NAN;
  const PriorSettings& prior = model.Prior();
  if (prior.fixed[kFitAxis] || prior.fixed[kFitNode]) {
    result.note = "rejection sampling needs the axis and the node free";
    return result;
  }
  const PosteriorModel::Anchor anchor = model.AnchorMeasure();
  const Real log_low = std::log(prior.period_low), log_high = std::log(prior.period_high);
  const bool kepler = model.KeplerPrior();
  const Real sin_a = std::sin(anchor.theta * kDeg), cos_a = std::cos(anchor.theta * kDeg);
  const Real sin_s = std::sin(anchor.shift * kDeg), cos_s = std::cos(anchor.shift * kDeg);
  const std::vector<int> order = model.OrderAwayFrom(anchor.index);
  const bool velocities = model.Velocities() != nullptr;
  // The samples' parallaxes after all draws, from their own stream.
  NormalSource parallax_source = fit_detail::StreamOf(control.seed, ~0ULL);

  // One draw from stream `source`: false when it falls outside the prior.
  // `threshold`: the log-weight below which it is rejected anyway, for
  // stopping the likelihood's sum early.
  auto propose = [&](NormalSource& source, Real threshold, Draw& d, long long& evaluations) {
    ElementArray& p = d.p;
    const Real cos_i = DrawShape(prior, log_low, log_high, source, p);
    // The shape's Thiele–Innes constants at a = 1, Ω = 0, and its position
    // at the anchor's epoch.
    const Real e = p[kFitEccentricity];
    const Real sin_w = std::sin(p[kFitLongitude] * kDeg), cos_w = std::cos(p[kFitLongitude] * kDeg);
    const ThieleInnes unit{cos_w, sin_w * cos_i, -sin_w, cos_w * cos_i};
    Real sE, cE;
    FastKeplerSinCos(2 * kPi / p[kFitPeriod] * (anchor.epoch - p[kFitPeriastron]), e, sE, cE);
    const Real X = cE - e, Y = std::sqrt((1 - e) * (1 + e)) * sE;
    const Real x1 = unit.B * X + unit.G * Y, y1 = unit.A * X + unit.F * Y;
    const Real r1_squared = x1 * x1 + y1 * y1;
    // The point the orbit must pass through, from the anchor's errors (with
    // flips, from either of the mixture's two terms).
    const Real sign = model.AllowFlip() && source.Uniform() < 0.5 ? -1 : 1;
    const Real along = sign * anchor.rho + anchor.sigma_along * source.Normal();
    const Real across = anchor.sigma_across * source.Normal();
    const Real xt = along * sin_a + across * cos_a, yt = along * cos_a - across * sin_a;
    const Real rho_squared = xt * xt + yt * yt;
    if (!(r1_squared > 0) || !(rho_squared > 0)) return false;
    // Scaling by a = ρ/r₁ and turning by Ω, without their angles: a cos Ω
    // and a sin Ω from the two points' dot and cross products, the anchor's
    // shift taken off.
    const Real dot = (xt * x1 + yt * y1) / r1_squared, cross = (xt * y1 - yt * x1) / r1_squared;
    const Real ac = dot * cos_s + cross * sin_s, as = cross * cos_s - dot * sin_s;
    const ThieleInnes ti{unit.A * ac - unit.B * as, unit.A * as + unit.B * ac, unit.F * ac - unit.G * as,
                         unit.F * as + unit.G * ac};
    // The axis and node themselves, for the kept orbits and the priors that
    // need them.
    auto finish = [&] {
      p[kFitInclination] = prior.fixed[kFitInclination] ? prior.fixed_values[kFitInclination] : std::acos(cos_i) / kDeg;
      p[kFitAxis] = std::sqrt(rho_squared) / std::sqrt(r1_squared);
      p[kFitNode] = std::atan2(xt, yt) / kDeg - anchor.shift - std::atan2(x1, y1) / kDeg;
      p[kFitNode] = std::fmod(p[kFitNode], 360.0);
      if (p[kFitNode] < 0) p[kFitNode] += 360;
    };
    Real log_weight = -std::log(rho_squared);
    d.parallax = prior.parallax ? prior.parallax->value : 0;
    if (kepler) {
      finish();
      d.parallax = fit_detail::PositiveNormal(source, prior.parallax->value, prior.parallax->error);
      const Real mass = PosteriorModel::MassOf(p, d.parallax);
      const Real z = (mass - prior.mass->value) / prior.mass->error;
      log_weight += -0.5 * z * z + std::log(3 * mass);
    } else {
      const Real a_squared = rho_squared / r1_squared;
      if (!(a_squared >= prior.axis_low * prior.axis_low && a_squared <= prior.axis_high * prior.axis_high))
        return false;
    }
    ++evaluations;
    Real ll;
    if (velocities) {
      if (!kepler) finish();
      ll = model.LogLikelihood(p, anchor.index, threshold - log_weight);
    } else {
      ll = model.LogLikelihoodOfShape(p[kFitPeriod], p[kFitPeriastron], e, ti, order, threshold - log_weight);
      if (ll > -std::numeric_limits<Real>::infinity()) finish();
    }
    if (!(ll > -std::numeric_limits<Real>::infinity())) return false;
    d.log_weight = log_weight + ll;
    return true;
  };

  // Without flips or velocities the likelihood is a Gaussian in
  // c = (a cos Ω, a sin Ω) given the other elements (TurnNormal), so c is
  // drawn from that Gaussian itself, every measure taken into account, and
  // the draw weighted by what the Gaussian leaves out: the prior of c,
  // exp(-χ²_min / 2) and 2π / sqrt(det N). The weight's density ratio is
  // exact, so the samples are the same posterior's.
  const bool turned = !velocities && !model.AllowFlip();
  std::vector<int> turn_order{anchor.index};
  turn_order.insert(turn_order.end(), order.begin(), order.end());
  // The largest ln of c's prior density (log-uniform a: 1 / a²), for
  // stopping the normal equations early.
  const Real log_prior_c_max = kepler ? std::numeric_limits<Real>::infinity() : -2 * std::log(prior.axis_low);
  auto propose_turned = [&](NormalSource& source, Real threshold, Draw& d, long long& evaluations) {
    ElementArray& p = d.p;
    const Real cos_i = DrawShape(prior, log_low, log_high, source, p);
    const Real sin_w = std::sin(p[kFitLongitude] * kDeg), cos_w = std::cos(p[kFitLongitude] * kDeg);
    const ThieleInnes unit{cos_w, sin_w * cos_i, -sin_w, cos_w * cos_i};
    ++evaluations;
    PosteriorModel::TurnNormal g;
    if (!model.TurnNormalOfShape(p[kFitPeriod], p[kFitPeriastron], p[kFitEccentricity], unit, turn_order,
                                 threshold - log_prior_c_max, g))
      return false;
    // c = mean + L⁻ᵀ z, N = L Lᵀ.
    const Real l11 = std::sqrt(g.n11), l21 = g.n12 / l11, l22 = std::sqrt(g.n22 - l21 * l21);
    if (!(l22 > 0)) return false;
    const Real z1 = source.Normal(), z2 = source.Normal();
    const Real d2 = z2 / l22, d1 = (z1 - l21 * d2) / l11;
    const Real ac = g.mean_cos + d1, as = g.mean_sin + d2;
    const Real a_squared = ac * ac + as * as;
    Real log_weight = -std::log(a_squared) - 0.5 * g.chi2_min - std::log(l11 * l22);
    d.parallax = prior.parallax ? prior.parallax->value : 0;
    if (kepler) {
      p[kFitAxis] = std::sqrt(a_squared);
      d.parallax = fit_detail::PositiveNormal(source, prior.parallax->value, prior.parallax->error);
      const Real mass = PosteriorModel::MassOf(p, d.parallax);
      const Real z = (mass - prior.mass->value) / prior.mass->error;
      log_weight += -0.5 * z * z + std::log(3 * mass);
    } else if (!(a_squared >= prior.axis_low * prior.axis_low && a_squared <= prior.axis_high * prior.axis_high)) {
      return false;
    }
    if (!(log_weight > -std::numeric_limits<Real>::infinity())) return false;
    d.log_weight = log_weight;
    if (log_weight >= threshold) {
      p[kFitInclination] = prior.fixed[kFitInclination] ? prior.fixed_values[kFitInclination] : std::acos(cos_i) / kDeg;
      p[kFitAxis] = std::sqrt(a_squared);
      p[kFitNode] = std::atan2(as, ac) / kDeg;
      if (p[kFitNode] < 0) p[kFitNode] += 360;
      if (p[kFitNode] >= 360) p[kFitNode] = 0;
    }
    return true;
  };

  Real max_log_weight = -std::numeric_limits<Real>::infinity();
  long long drawn = 0, evaluations = 0;
  std::vector<Block> blocks(kBlocksPerRound);
  std::vector<std::vector<Draw>> pilot_round(kBlocksPerRound);
  // The orbits kept, in the order drawn: each one's log-weight and the
  // largest weight it was last tested against.
  std::vector<PosteriorSample> kept;
  std::vector<Real> kept_log_weight, kept_ceiling;
  for (long long round = 0;; ++round) {
    const bool pilot = round == 0;
    const Real limit = max_log_weight;
    control.parallel(blocks.size(), [&](size_t b) {
      Block& block = blocks[b];
      block = Block();
      NormalSource source = fit_detail::StreamOf(control.seed, round * kBlocksPerRound + b);
      std::vector<Draw> pilot_draws;
      Draw d;
      for (int k = 0; k < kBlockDraws; ++k) {
        d.u = source.Uniform();
        const Real threshold = pilot ? -std::numeric_limits<Real>::infinity() : limit + std::log(d.u);
        if (!(turned ? propose_turned(source, threshold, d, block.evaluations)
                     : propose(source, threshold, d, block.evaluations)))
          continue;
        block.max_log_weight = std::max(block.max_log_weight, d.log_weight);
        if (pilot) {
          pilot_draws.push_back(d);  // tested once the round's largest weight is known
        } else if (d.log_weight >= threshold) {
          PosteriorSample s;
          s.elements = d.p;
          s.parallax = d.parallax;
          block.kept.push_back(s);
          block.kept_log_weight.push_back(d.log_weight);
        }
      }
      if (pilot) pilot_round[b] = std::move(pilot_draws);
    });
    drawn += static_cast<long long>(kBlocksPerRound) * kBlockDraws;
    Real round_max = max_log_weight;
    for (const Block& block : blocks) {
      round_max = std::max(round_max, block.max_log_weight);
      evaluations += block.evaluations;
    }
    if (pilot) {
      for (size_t b = 0; b < blocks.size(); ++b)
        for (const Draw& d : pilot_round[b])
          if (d.log_weight >= round_max + std::log(d.u)) {
            PosteriorSample s;
            s.elements = d.p;
            s.parallax = d.parallax;
            blocks[b].kept.push_back(s);
            blocks[b].kept_log_weight.push_back(d.log_weight);
          }
      for (std::vector<Draw>& v : pilot_round) v.clear();
    }
    // This round's orbits were tested against the largest weight before it
    // (the pilot's against its own). Where this round found a larger one,
    // every orbit kept so far is kept again with the chance that makes its
    // own chance w / the new largest: exp(max(w, its ceiling) - largest).
    for (size_t b = 0; b < blocks.size(); ++b)
      for (size_t k = 0; k < blocks[b].kept.size(); ++k) {
        kept.push_back(blocks[b].kept[k]);
        kept_log_weight.push_back(blocks[b].kept_log_weight[k]);
        kept_ceiling.push_back(pilot ? round_max : limit);
      }
    if (round_max > max_log_weight && !pilot) {
      NormalSource thinning = fit_detail::StreamOf(control.seed, ~1ULL - round);
      size_t to = 0;
      for (size_t k = 0; k < kept.size(); ++k) {
        const Real chance = std::exp(std::max(kept_log_weight[k], kept_ceiling[k]) - round_max);
        if (!(thinning.Uniform() < chance)) continue;
        kept[to] = kept[k];
        kept_log_weight[to] = kept_log_weight[k];
        kept_ceiling[to] = round_max;
        ++to;
      }
      kept.resize(to);
      kept_log_weight.resize(to);
      kept_ceiling.resize(to);
    }
    max_log_weight = round_max;
    result.samples.assign(kept.begin(), kept.begin() + std::min<size_t>(kept.size(), control.samples));
    const int have = static_cast<int>(result.samples.size());
    if (control.progress)
      control.progress(static_cast<double>(have) / control.samples,
                       std::to_string(have) + " of " + std::to_string(control.samples) + " orbits kept, " +
                           std::to_string(drawn) + " drawn");
    if (have >= control.samples) {
      result.converged = true;
      break;
    }
    if (control.stop()) {
      result.interrupted = true;
      result.note = "stopped before all samples were drawn";
      break;
    }
    if (drawn >= max_draws) {
      result.note = "too few orbits kept after " + std::to_string(drawn) + " draws";
      break;
    }
  }
  // The kept orbits' own likelihood and prior, in the order they were kept.
  for (PosteriorSample& s : result.samples) {
    s.log_likelihood = model.LogLikelihood(s.elements);
    if (prior.parallax && !kepler)
      s.parallax = fit_detail::PositiveNormal(parallax_source, prior.parallax->value, prior.parallax->error);
    s.log_prior = model.LogPriorOfElements(s.elements, s.parallax);
    if (prior.parallax) s.mass = PosteriorModel::MassOf(s.elements, s.parallax);
    ++evaluations;
  }
  result.steps = drawn;
  result.evaluations = evaluations;
  result.acceptance = drawn > 0 ? static_cast<double>(result.samples.size()) / static_cast<double>(drawn) : 0;
  result.ess = static_cast<double>(result.samples.size());
  return result;
}
