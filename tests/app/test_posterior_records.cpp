// The four real records: each posterior holds the published orbit inside
// its 95 % region (the samples' highest-density region: the published
// orbit's log-posterior above the 5 % quantile of the samples'). Long: run
// by make test-slow (ORBITPLOT_SLOW=1).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "app/commands/fit_cmd.h"
#include "fit/posterior.h"
#include "posterior_checks.h"

namespace {

struct Record {
  const char* file;
  OrbitElements published;  // ../shared/data/measurements/README.md
  Real period_low = 0, period_high = 0;  // 0: the fit's search range
};

TEST(PosteriorRecords, PublishedOrbitsInsideTheirRegion) {
  if (std::getenv("ORBITPLOT_SLOW") == nullptr) GTEST_SKIP() << "make test-slow runs it";
  const Record records[] = {
      {"hds1556.csv", {14.95, 2003.60, 0.553, 0.1875, 97.0, 109.3, 61.8}},
      // Its search starts at 15.3 years, above the published 6.7: an
      // observer who knows the period gives the range.
      {"fin379.inp", {6.68917, 2008.846, 0.4999, 0.1002, 42.0, 183.77, 191.2}, 2, 100},
      {"reu1.csv", {15.826, 2024.0449, 0.2988, 0.9197, 103.09, 143.18, 349.76}},
      {"bu733.csv", {26.603, 1882.997, 0.358, 0.819, 49.912, 109.314, 279.052}},
  };
  for (const Record& r : records) {
    ReadMeasurements read;
    std::string problem;
    ASSERT_TRUE(ReadMeasurementsFile(std::string(ORBITPLOT_SOURCE_DIR) + "/tests/data/measurements/" + r.file,
                                     StarRule(), "test", read, problem))
        << problem;
    FitSettings settings;
    settings.threads = 8;
    settings.period_min = r.period_low;
    settings.period_max = r.period_high;
    const SearchResult search = SearchOrbit(read.list, {}, settings);
    const FitResult& best = search.best;
    const Real reduced = best.dof > 0 ? best.chi2 / best.dof : 1;
    const Real scale = best.errors_known ? std::sqrt(std::max<Real>(1, reduced)) : std::sqrt(reduced);
    PriorSettings prior = TestPrior(read.list, search.period_low, search.period_high);
    const PosteriorModel model(read.list, prior, false, scale);
    SamplerControl control;
    control.samples = 4000;
    control.parallel = ThreadsFor(8);
    std::vector<FitResult> starts = {best};
    for (int k = 0; k < search.nearly_as_good && k < static_cast<int>(search.others.size()); ++k)
      starts.push_back(search.others[k]);
    const SamplerResult result = SampleMcmc(model, starts, control);
    std::vector<double> posterior;
    for (const PosteriorSample& s : result.samples) posterior.push_back(s.log_likelihood + s.log_prior);
    std::sort(posterior.begin(), posterior.end());
    const ElementArray p = ToArray(r.published);
    const double published = model.LogLikelihood(p) + model.LogPriorOfElements(p, 0);
    const double edge = posterior[posterior.size() / 20];
    // Where in the samples' ranking the published orbit falls: the share of
    // samples of a lower posterior density.
    const double below = static_cast<double>(std::lower_bound(posterior.begin(), posterior.end(), published) -
                                             posterior.begin()) / posterior.size();
    std::printf("%s: converged %d, tau %.0f, errors x %.2f, published log-posterior %.2f, 95 %% edge %.2f, "
                "best %.2f, %.3f of the samples below it\n",
                r.file, result.converged, result.tau, scale, published, edge, posterior.back(), below);
    EXPECT_TRUE(result.converged) << r.file << ": " << result.note;
    EXPECT_GE(published, edge) << r.file;
  }
}

}  // namespace
