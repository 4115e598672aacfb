/*
 * Turns the typed words of the sample command into SampleOptions and refuses combinations that the
 * sampler cannot use. ReadSampleOptions stops at the first problem and describes it in `problem`.
 * Single values are read before the checks that compare them, so those checks can rely on parsed
 * options.
 */
#include "app/commands/sample_cmd.h"

#include <algorithm>
#include <cmath>

#include "catalog/units.h"
#include "catalog/value_error.h"

namespace {

// An option that was not given succeeds and leaves `out` empty. Only the mass is read with
// `error_needed`; a parallax may come without an error.
bool ReadPriorValue(const TextOption& option, bool error_needed, std::optional<PriorValue>& out,
                    std::string& problem) {
  if (!option.Given()) return true;
  ValueWithError v;
  std::string why;
  if (!ParseValueWithError(option.text, v, why)) {
    problem = option.Name() + ": '" + option.text + "' is " + why;
    return false;
  }
  // Written as a negated comparison so that NaN is refused along with zero and negative values.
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
  // Starts from the defaults, so nothing from an earlier call remains.
  options = SampleOptions();
  if (!ReadMeasurementFiles(w.observations, w.rv, true, options.observations, options.rv, problem)) return false;
  if (w.star.Given()) options.star = w.star.text;
  if (w.method.Given()) {
    std::string m = w.method.text;
    // The argument is taken as unsigned char because tolower is undefined for negative char
    // values.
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
  // The default goes in first, so the plan starts from this command's own number of samples.
  plan.samples = options.samples;
  if (!ReadSampling(sampling, plan, problem)) return false;
  options.samples = plan.samples;
  // Without --seed the default of SampleOptions is kept, whatever the plan holds.
  options.seed = w.seed.Given() ? plan.seed : options.seed;
  if (w.threads.Given()) {
    Real t;
    // A failed parse ends the test before `t` is read, and the range is checked before the cast to
    // unsigned. A value such as 2.5 fails the comparison with its floor.
    if (!ParseTrimmedReal(w.threads.text, t) || t < 1 || t > 1024 || t != std::floor(t)) {
      problem = "--threads: '" + w.threads.text + "' is not a whole number from 1 to 1024";
      return false;
    }
    options.threads = static_cast<unsigned>(t);
  }
  if (!ReadSearchOptions(w.search, nullptr, options.search, options.fixed_values, problem)) return false;
  // Equal ends are refused too: a range from 20 to 20 years has no width for a log-uniform prior.
  if (w.search.period_range.Given() && !(options.search.period_max > options.search.period_min)) {
    problem = "--period-range: the prior needs the longest period above the shortest";
    return false;
  }
  if (!ReadPriorValue(w.parallax, false, options.parallax, problem)) return false;
  if (!ReadPriorValue(w.mass, true, options.mass, problem)) return false;
  if (options.mass && !options.parallax) {
    problem = "--mass needs --parallax: the axis follows from both";
    return false;
  }
  if (options.mass && options.search.fixed[kFitAxis]) {
    problem = "--fix axis cannot be used with --mass: the mass and the parallax give the axis";
    return false;
  }
  // Concerns only an explicit ofti. With auto the same holds are allowed, and MethodOf then takes
  // mcmc.
  if (options.method == SampleMethod::kOfti && (options.search.fixed[kFitAxis] || options.search.fixed[kFitNode])) {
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
