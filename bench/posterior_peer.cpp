// The C++ side of scripts/bench_posterior_emcee.py: MCMC on a measurements
// file for a fixed number of steps, one temperature, with the walkers of
// the independent peer (emcee on a numpy model of the same likelihood and
// priors). Writes the problem for the peer (the measures as the likelihood
// uses them, the priors, the start) to PROBLEM, then prints the wall time
// and the quantiles of ln P, e and cos i.
//
//   posterior_peer MEASUREMENTS.csv PROBLEM.txt WALKERS STEPS
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "app/commands/fit_cmd.h"
#include "fit/posterior.h"
#include "fit/posterior_prior.h"
#include "platform/cpus.h"
#include "platform/worker_pool.h"

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: posterior_peer MEASUREMENTS.csv PROBLEM.txt WALKERS STEPS\n");
    return 2;
  }
  ReadMeasurements read;
  std::string problem;
  if (!ReadMeasurementsFile(argv[1], StarRule(), "posterior_peer", read, problem)) {
    std::fprintf(stderr, "%s\n", problem.c_str());
    return 2;
  }
  const int walkers = std::atoi(argv[3]);
  const long long steps = std::atoll(argv[4]);
  FitSettings settings;
  settings.threads = UsableCpuCount();
  const SearchResult search = SearchOrbit(read.list, {}, settings);
  const FitResult& best = search.best;
  // The problem orbitplot sample poses for these measurements.
  const Real scale = ErrorScaleOf(best);
  const PriorSettings prior = PriorOfSearch(read.list, search);
  const PosteriorModel model(read.list, prior, false, scale);

  FILE* out = std::fopen(argv[2], "w");
  if (out == nullptr) return 4;
  std::fprintf(out, "prior %.17g %.17g %.17g %.17g %.17g\n", prior.period_low, prior.period_high, prior.axis_low,
               prior.axis_high, prior.reference_epoch);
  const Coordinates q = model.ToCoordinates(ToArray(best.elements));
  const ElementArray& e = best.errors;
  const ElementArray p = ToArray(best.elements);
  std::fprintf(out, "start %.17g %.17g %.17g %.17g %.17g %.17g %.17g\n", q[0], q[1], q[2], q[3], q[4], q[5], q[6]);
  std::fprintf(out, "spread %.17g %.17g %.17g %.17g %.17g %.17g %.17g\n", e[kFitPeriod] / p[kFitPeriod],
               360 * e[kFitPeriastron] / p[kFitPeriod], e[kFitEccentricity], e[kFitAxis] / p[kFitAxis],
               std::fabs(std::sin(p[kFitInclination] * M_PI / 180)) * e[kFitInclination] * M_PI / 180, e[kFitNode],
               e[kFitLongitude]);
  for (const Measurement& m : read.list) {
    // As fit_detail::Prepare weighs them: along the measured direction by
    // the error of ρ, across by ρ times the error of θ.
    const Real th = std::fmod(std::fmod(m.theta, 360.0) + 360, 360.0);
    const Real across0 = m.theta_err ? m.rho * *m.theta_err * M_PI / 180 : 0;
    Real along = 1, across = 1;
    if (m.rho_err && across0 > 0) along = *m.rho_err, across = across0;
    else if (m.rho_err) along = across = *m.rho_err;
    else if (across0 > 0) along = across = across0;
    std::fprintf(out, "measure %.17g %.17g %.17g %.17g %.17g\n", m.epoch, th, m.rho, along * scale, across * scale);
  }
  std::fclose(out);

  WorkerPool pool(UsableCpuCount());
  SamplerControl control;
  control.samples = 1 << 30;  // every kept step
  control.parallel = [&pool](size_t n, const std::function<void(size_t)>& work) { pool.For(n, work); };
  control.threads = UsableCpuCount();
  McmcSettings mcmc;
  mcmc.walkers = walkers / 2;  // two ensembles: the peer's walkers in all
  mcmc.temperatures = 1;
  mcmc.first_check = static_cast<int>(steps);
  mcmc.max_steps = steps;
  const auto start = std::chrono::steady_clock::now();
  SamplerResult r = SampleMcmc(model, {best}, control, mcmc);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::vector<Real> lnp, ecc, cosi;
  for (const PosteriorSample& s : r.samples) {
    lnp.push_back(std::log(s.elements[kFitPeriod]));
    ecc.push_back(s.elements[kFitEccentricity]);
    cosi.push_back(std::cos(s.elements[kFitInclination] * M_PI / 180));
  }
  std::printf("seconds %.4f\nthreads %u\nsamples %zu\ntau %.2f\n", seconds, UsableCpuCount(), r.samples.size(), r.tau);
  const char* names[3] = {"lnP", "e", "cosi"};
  std::vector<Real>* columns[3] = {&lnp, &ecc, &cosi};
  for (int k = 0; k < 3; ++k) {
    const Quantiles q = QuantilesOf(*columns[k]);
    std::printf("%s %.8g %.8g %.8g\n", names[k], q.low68, q.median, q.high68);
  }
  return 0;
}
