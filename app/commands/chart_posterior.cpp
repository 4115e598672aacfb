// orbitplot chart --posterior FILE: the orbits a posterior allows drawn
// under its best one, and the clouds of their positions at the marks.
#include <cstdio>

#include "app/commands/chart_cmd.h"
#include "app/output/exit_codes.h"
#include "app/sources/posterior_samples.h"
#include "fit/posterior_orbits.h"
#include "orbit/thiele_innes.h"

void AddPosteriorOrbits(const std::vector<OrbitElements>& samples, int curve_points, ChartInput& input) {
  for (size_t n : EvenlySpread(samples.size(), kPosteriorOrbitsDrawn)) {
    const PlaneOrbit plane = PlaneOrbitOf(samples[n]);
    std::vector<SkyPosition> orbit;
    for (Real epoch : CurveEpochs(samples[n], curve_points)) {
      SkyPosition p;
      PlanePosition(plane, epoch, p.theta, p.rho);
      orbit.push_back(p);
    }
    input.faint_orbits.push_back(std::move(orbit));
    for (ChartEpochMark& mark : input.marks) {
      SkyPosition p;
      PlanePosition(plane, mark.epoch, p.theta, p.rho);
      mark.cloud.push_back(p);
    }
  }
}

int RunChartOfPosterior(const ChartOptions& options) {
  const char* title = "orbitplot chart";
  PosteriorRead read;
  std::string problem;
  if (!ReadPosteriorFile(options.posterior_file, title, read, problem)) {
    std::fprintf(stderr, "%s: %s\n", title, problem.c_str());
    return kExitUsage;
  }
  ChartOptions of_posterior = options;
  // The median of each element need not be an orbit the samples allow (a
  // short arc's samples spread over many periods); the best sample is one.
  of_posterior.elements = read.best >= 0 ? read.samples[read.best] : MedianOrbit(read.samples);
  of_posterior.reference = std::string(read.best >= 0 ? "the best" : "the median") + " of " +
                           std::to_string(read.samples.size()) + " samples";
  if (!options.epochs_given) of_posterior.epochs = {options.now, of_posterior.elements.periastron};
  of_posterior.posterior = std::make_shared<const std::vector<OrbitElements>>(std::move(read.samples));
  const int code = RunChart(of_posterior);
  return code == kExitOk && read.failed > 0 ? kExitSomeRowsFailed : code;
}
