/*
 * Writes the summary of a sampling run as aligned text: the inputs and priors, a table of medians
 * and intervals, and the diagnostics with the verdict. SampleSummary reduces each quantity's
 * values to quantiles and prints them with decimals that suit their spread, next to the value from
 * the sample picked by BestSample. Held elements are shown by their value alone. The small helpers
 * keep the columns aligned.
 */
#include "app/commands/sample_summary.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/real_text.h"
#include "fit/posterior_prior.h"
#include "platform/text_file.h"

namespace {

// Indexed by the fit's element number, as are the units below, so both lists must follow the order
// of the elements.
const char* const kLabels[kFitElementCount] = {"period",      "periastron", "eccentricity", "semimajor axis",
                                               "inclination", "node",       "longitude of periastron"};
const char* const kUnits[kFitElementCount] = {"years", "year", "", "arcsec", "deg", "deg", "deg"};

// `value` with the decimals that two significant digits of `scale` need;
// an angle that rounds to 360 is written 0.
std::string Fixed(Real value, Real scale, bool circular = false) {
  char text[64];
  if (!std::isfinite(value)) return "nan";
  // A scale of 0.034 has a floored log10 of -2 and gives 3 decimals; a scale of 25 gives 0. A
  // scale that is zero, negative or not finite has no digits to go by, and 6 decimals are used.
  int decimals = scale > 0 && std::isfinite(scale) ? 1 - static_cast<int>(std::floor(std::log10(scale))) : 6;
  // A large scale would ask for a negative count: 250 gives -1, which becomes 0. At the other end
  // a tiny spread stops at 10 decimals.
  decimals = std::clamp(decimals, 0, 10);
  if (circular && std::round(value * std::pow(10.0, decimals)) >= 360 * std::pow(10.0, decimals)) value -= 360;
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

// Aligns to the right with spaces in front. Text that is already too long is kept whole, and the
// column shifts instead of losing digits.
std::string Padded(std::string text, size_t width) {
  if (text.size() < width) text.insert(0, width - text.size(), ' ');
  return text;
}

std::string Label(const std::string& label) {
  std::string text = label;
  // Pads to 26 characters, or to one more than the label's length when that is larger, so a space
  // separates label and value even after a long label.
  text.resize(std::max<size_t>(text.size() + 1, 26), ' ');
  return text;
}

std::string Number(Real value, int digits = 4) {
  char text[48];
  std::snprintf(text, sizeof text, "%.*g", digits, value);
  return text;
}

}  // namespace

// Finds the highest sum of log-likelihood and log-prior, that is, the highest posterior and not
// just the best fit to the data. The first of equal samples wins. An empty list returns 0, which
// is no valid index, so callers must check before using it.
size_t BestSample(const std::vector<PosteriorSample>& samples) {
  size_t best = 0;
  for (size_t k = 1; k < samples.size(); ++k)
    if (samples[k].log_likelihood + samples[k].log_prior > samples[best].log_likelihood + samples[best].log_prior)
      best = k;
  return best;
}

std::string SampleSummary(const SampleOptions& options, const ReadMeasurements& read, const PosteriorModel& model,
                          const SamplerResult& r, const std::string& why_method, Real error_scale,
                          bool errors_known, const std::vector<SummaryRow>& extra) {
  std::string out = "Posterior of the orbit from the measurements\n";
  const MeasuredSpan span = SpanOf(read.list);
  const PriorSettings& prior = model.Prior();
  out += Label("measurements") + std::to_string(model.MeasurementCount()) + " of " +
         TextFileName(options.observations) + ", " + Number(span.first, 7) + " to " + Number(span.last, 7) + "\n";
  out += Label("method") + (r.method == "ofti" ? "ofti (rejection sampling)" : "mcmc (ensemble, parallel tempering)") +
         why_method + "\n";
  std::string priors = prior.fixed[kFitPeriod] ? std::string("P held")
                                               : "P log-uniform " + Number(prior.period_low) + " to " +
                                                     Number(prior.period_high) + " years";
  // This branch reads both the parallax and the mass, so KeplerPrior may be true only when both
  // are set.
  if (model.KeplerPrior())
    priors += ", a from parallax " + Number(prior.parallax->value) + "+-" + Number(prior.parallax->error) +
              " mas and mass " + Number(prior.mass->value) + "+-" + Number(prior.mass->error) + " Msun";
  else
    priors += ", a log-uniform " + Number(prior.axis_low) + " to " + Number(prior.axis_high) + " arcsec";
  out += Label("priors") + priors + "\n";
  // A scale of exactly 1 changes nothing and gets no line. With known errors the number is a
  // factor; without them it is an error in arcsec.
  if (error_scale != 1)
    out += Label("errors") + (errors_known ? "as given, times " : "from the scatter about the best fit: ") +
           Number(error_scale) + (errors_known ? " (the best fit's sqrt(reduced chi2))" : " arcsec") + "\n";
  out += Label("samples") + std::to_string(r.samples.size()) + "\n\n";

  out += Label("") + Padded("median", 12) + "  " + Padded("68 % interval", 25) + "  " + Padded("95 % interval", 25) +
         "  " + Padded("best", 12) + "\n";
  const size_t best = BestSample(r.samples);
  auto row = [&](const std::string& label, const std::vector<Real>& values, bool circular, Real best_value,
                 const std::string& unit) {
    const Quantiles q = QuantilesOf(values, circular);
    // An interval of angles may run through 0: from 350 to 10 deg the difference is -340, adding
    // 360 gives 20, and the remainder keeps it below a full turn.
    Real width = circular ? std::fmod(q.high68 - q.low68 + 360, 360.0) : q.high68 - q.low68;
    // Half the width of the 68 % interval stands for one sigma and sets the decimals of the whole
    // row, so the median and both intervals have the same precision.
    const Real scale = width / 2;
    const bool c = circular;
    out += Label(label) + Padded(Fixed(q.median, scale, c), 12) + "  " +
           Padded(Fixed(q.low68, scale, c) + " to " + Fixed(q.high68, scale, c), 25) + "  " +
           Padded(Fixed(q.low95, scale, c) + " to " + Fixed(q.high95, scale, c), 25) + "  " +
           Padded(Fixed(best_value, scale, c), 12) + (unit.empty() ? "" : " " + unit) + "\n";
  };
  for (int k = 0; k < kFitElementCount; ++k) {
    // A held element has no spread, so it is printed as given, without quantiles.
    if (prior.fixed[k]) {
      out += Label(kLabels[k]) + Padded(ShortestRealText(prior.fixed_values[k]), 12) + "  held\n";
      continue;
    }
    std::vector<Real> values;
    values.reserve(r.samples.size());
    for (const PosteriorSample& s : r.samples) values.push_back(s.elements[k]);
    if (values.empty()) continue;
    // Only the node and the longitude of periastron wrap at 360 deg; the inclination is handled as
    // an ordinary number.
    row(kLabels[k], values, k == kFitNode || k == kFitLongitude, r.samples[best].elements[k], kUnits[k]);
  }
  // With a parallax each sample has its own total mass, so the mass gets quantiles like an element
  // does.
  if (prior.parallax && !r.samples.empty()) {
    std::vector<Real> values;
    for (const PosteriorSample& s : r.samples) values.push_back(s.mass);
    row("total mass", values, false, r.samples[best].mass, "Msun");
  }
  // Rows without exactly one value per sample are passed over, since `best` indexes the samples. A
  // NaN in e.best asks for the value at the best sample; any other number is shown as it is.
  for (const SummaryRow& e : extra)
    if (e.values.size() == r.samples.size() && !e.values.empty())
      row(e.label, e.values, false, std::isnan(e.best) ? e.values[best] : e.best, e.unit);
  out += "\n";
  out += Label("acceptance") + Number(r.acceptance, 3) + "\n";
  // The figures on steps and swaps describe chains, so they are left out for rejection sampling.
  if (r.method == "mcmc") {
    out += Label("autocorrelation time") + Number(r.tau, 3) + " steps (" + std::to_string(r.steps) +
           " steps per walker)\n";
    out += Label("temperature swaps") + Number(r.swap_acceptance, 3) + " accepted\n";
  }
  out += Label("effective samples") + Number(r.ess, 6) + "\n";
  // A value that is not finite means that there were no chains to compare.
  out += Label("R-hat") + (std::isfinite(r.r_hat) ? Number(r.r_hat, 4) : std::string("-- (independent draws)")) +
         "\n";
  // The decision itself is r.converged. The limits named in the text are only words and must be
  // kept equal to those the sampler applies.
  std::string verdict;
  if (r.converged)
    verdict = r.method == "mcmc" ? "yes: the kept chains are longer than 100 tau, R-hat below 1.05"
                                 : "yes: independent draws";
  else
    verdict = "no: " + r.note;
  out += Label("converged") + verdict + "\n";
  return out;
}
