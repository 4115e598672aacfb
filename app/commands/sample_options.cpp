#include "app/commands/sample_cmd.h"

#include <algorithm>
#include <cmath>

#include "app/commands/fit_cmd.h"
#include "catalog/units.h"
#include "catalog/value_error.h"

namespace {

bool ReadPriorValue(const TextOption& option, bool error_needed, std::optional<PriorValue>& out,
                    std::string& problem) {
  if (!option.Given()) return true;
  ValueWithError v;
  std::string why;
  if (!ParseValueWithError(option.text, v, why)) {
    problem = option.Name() + ": '" + option.text + "' is " + why;
    return false;
  }
  if (!(v.value > 0)) {
    problem = option.Name() + " must be above 0";
    return false;
  }
  if (error_needed && !(v.error > 0)) {
    problem = option.Name() + " needs its error (VALUE+-ERR) for the sampler's prior";
    return false;
  }
  out = PriorValue{v.value, v.error};
  return true;
}

}  // namespace

bool ReadSampleOptions(const SampleWords& w, SampleOptions& options, std::string& problem, Warnings& warnings) {
  options = SampleOptions();
  if (!w.observations.Given() || w.observations.text.empty()) {
    problem = w.observations.Given() ? "--observations needs a file name" : "missing --observations FILE";
    return false;
  }
  options.observations = w.observations.text;
  if (w.star.Given()) options.star = w.star.text;
  if (w.method.Given()) {
    std::string m = w.method.text;
    std::transform(m.begin(), m.end(), m.begin(), [](unsigned char c) { return std::tolower(c); });
    if (m == "ofti") options.method = SampleMethod::kOfti;
    else if (m == "mcmc") options.method = SampleMethod::kMcmc;
    else if (m == "auto") options.method = SampleMethod::kAuto;
    else {
      problem = "--method: '" + w.method.text + "' is not ofti, mcmc or auto";
      return false;
    }
  }
  SamplingOptions sampling;
  sampling.samples = w.samples;
  sampling.seed = w.seed;
  SamplingPlan plan;
  plan.samples = options.samples;
  if (!ReadSampling(sampling, plan, problem)) return false;
  options.samples = plan.samples;
  options.seed = w.seed.Given() ? plan.seed : options.seed;
  if (w.threads.Given()) {
    Real t;
    if (!ParseTrimmedReal(w.threads.text, t) || t < 1 || t > 1024 || t != std::floor(t)) {
      problem = "--threads: '" + w.threads.text + "' is not a whole number from 1 to 1024";
      return false;
    }
    options.threads = static_cast<unsigned>(t);
  }
  if (w.period_range.Given()) {
    if (!ParsePeriodRange(w.period_range.text, options.period_low, options.period_high, problem)) return false;
    if (!(options.period_high > options.period_low)) {
      problem = "--period-range: the prior needs the longest period above the shortest";
      return false;
    }
    options.period_range_given = true;
  }
  if (!w.fix.empty() && !ReadHeldElements(w.fix, options.fixed, options.fixed_values, problem)) return false;
  if (options.period_range_given && options.fixed[kFitPeriod]) {
    problem = "--period-range cannot be used with --fix period: the period is held";
    return false;
  }
  options.allow_flip = w.allow_flip;
  if (!ReadPriorValue(w.parallax, false, options.parallax, problem)) return false;
  if (!ReadPriorValue(w.mass, true, options.mass, problem)) return false;
  if (options.mass && !options.parallax) {
    problem = "--mass needs --parallax: the axis follows from both";
    return false;
  }
  if (options.mass && options.fixed[kFitAxis]) {
    problem = "--fix axis cannot be used with --mass: the mass and the parallax give the axis";
    return false;
  }
  if (options.method == SampleMethod::kOfti && (options.fixed[kFitAxis] || options.fixed[kFitNode])) {
    problem = "--method ofti scales and turns each orbit onto a measure: the axis and the node cannot be held";
    return false;
  }
  if (w.out.Given()) {
    if (w.out.text.empty()) {
      problem = "--out needs a file name";
      return false;
    }
    options.out = w.out.text;
  }
  if (w.precession.no_precession) {
    problem = "--no-precession cannot be used with sample: theta is taken as measured, or with --ra and --dec "
              "referred to the equinox of each epoch";
    return false;
  }
  return ReadPrecession(w.precession, false, options.precession, problem, warnings);
}
