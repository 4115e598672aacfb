// The four real records (tests/data/measurements) against their published
// orbits (the table of tests/data/measurements/README.md): is the published
// orbit inside the posterior's 95 % region?
//
// FIN 379's is, and BU 733's is for the measures since 1970. The other
// three lie far outside the region of the measures as given, and the tests
// hold that too: a posterior wide enough to take them in would have errors
// far too large for the scatter. What pulls each published orbit away from
// the measures (O - C of `orbitplot residuals --orb6`, σ of the file's own
// errors):
// - HDS 1556: the measure of 2014.04, given an error of 0.1 mas, missed by
//   3.3 mas (17 σ along, 29 σ across: 1127 of the orbit's χ² of 1935, the
//   best fit's being 769), and the three measures of 2019.2 to 2021.0, made
//   after the orbit was published, missed by 14 to 23 mas (7 to 11 σ).
// - REU 1: the measures of 2008 to 2010 (errors 3 to 7 mas), 9 to 32 mas off,
//   all on one side, and those of 1986 and 1990 by 60 mas (6 σ); the record
//   ends in 2011.
// - BU 733 (no errors: equal weights): the micrometer measures of 1888 to
//   1906, 0.1" to 0.4" off, all on one side. The measures before 1970 alone
//   put periastron at 1910.6 (P 26.39 ± 0.06 y), those since at 1989.3
//   (P 26.52 ± 0.06 y); the published 26.603 years put the earlier one at
//   1909.6.
// An error scale of its own, a jitter added to the errors, a Student-t or
// an outlier mixture in place of the normal term, or a scale for each of
// BU 733's methods leave each of the three 23 to 190 in log-likelihood below
// the best orbit, where the region's edge lies about 7 below it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/commands/fit_cmd.h"
#include "fit/posterior.h"
#include "fit/posterior_prior.h"
#include "posterior_checks.h"

namespace {

struct Record {
  const char* name;
  const char* file;
  OrbitElements published;
  Real period_low = 0, period_high = 0;  // the sampler's range; 0: the fit's search range
  Real from = 0;                         // the measures from this epoch on (0: all)
  bool inside = true;                    // the published orbit is inside the 95 % region
};

const Record kRecords[] = {
    // Its search starts at 15.3 years, above the published 6.7: an observer
    // who knows the period gives the range.
    {"FIN 379", "fin379.inp", {6.68917, 2008.846, 0.4999, 0.1002, 42.0, 183.77, 191.2}, 2, 100},
    {"BU 733 since 1970", "bu733.csv", {26.603, 1882.997, 0.358, 0.819, 49.912, 109.314, 279.052}, 0, 0, 1970},
    {"HDS 1556", "hds1556.csv", {14.95, 2003.60, 0.553, 0.1875, 97.0, 109.3, 61.8}, 0, 0, 0, false},
    {"REU 1", "reu1.csv", {15.826, 2024.0449, 0.2988, 0.9197, 103.09, 143.18, 349.76}, 0, 0, 0, false},
    {"BU 733", "bu733.csv", {26.603, 1882.997, 0.358, 0.819, 49.912, 109.314, 279.052}, 0, 0, 0, false},
};

// How far below the best orbit's log-posterior the 95 % region of seven
// normal elements ends: half the 95 % point of χ² with 7 degrees of freedom.
constexpr Real kEdgeBelowBest = 14.067 / 2;
// An orbit outside by less than this is too near the edge to call it so
// for sure.
constexpr Real kFarOutside = 15;

std::vector<Measurement> MeasuresOf(const Record& r) {
  ReadMeasurements read;
  std::string problem;
  EXPECT_TRUE(ReadMeasurementsFile(std::string(ORBITPLOT_SOURCE_DIR) + "/tests/data/measurements/" + r.file,
                                   StarRule(), "test", read, problem))
      << problem;
  std::vector<Measurement> kept;
  for (const Measurement& m : read.list)
    if (m.epoch >= r.from) kept.push_back(m);
  return kept;
}

PriorSettings PriorOf(const Record& r, const std::vector<Measurement>& list, Real low, Real high) {
  return TestPrior(list, r.period_low > 0 ? r.period_low : low, r.period_high > 0 ? r.period_high : high);
}

// Without sampling: the published orbit against the minimum the fit reaches
// from it, in the sampler's likelihood (the errors widened as the sampler
// widens them). Normal elements about that minimum have their 95 % region
// end kEdgeBelowBest below it.
TEST(PosteriorRecords, PublishedOrbitsAgainstTheBestInTheLikelihood) {
  for (const Record& r : kRecords) {
    SCOPED_TRACE(r.name);
    const std::vector<Measurement> list = MeasuresOf(r);
    ASSERT_FALSE(list.empty());
    const FitResult best = RefineOrbit(list, r.published, FitSettings{});
    ASSERT_TRUE(best.converged) << best.note;
    const PriorSettings prior = PriorOf(r, list, 1, 1000);
    const PosteriorModel model(list, prior, false, ErrorScaleOf(best));
    const Real below = model.LogLikelihood(ToArray(best.elements)) - model.LogLikelihood(ToArray(r.published));
    EXPECT_GE(below, 0);
    if (r.inside) {
      EXPECT_LT(below, kEdgeBelowBest) << "the published orbit is outside";
    } else {
      EXPECT_GT(below, kEdgeBelowBest + kFarOutside) << "the published orbit is near the region or inside";
    }
  }
}

// Sampled: the published orbit's log-posterior against the 5 % quantile of
// the samples' (the edge of their highest-density region). Long: run by
// make test-slow (ORBITPLOT_SLOW=1); it reports each record's result.
TEST(PosteriorRecords, PublishedOrbitsInsideTheirRegion) {
  if (std::getenv("ORBITPLOT_SLOW") == nullptr) GTEST_SKIP() << "make test-slow runs it";
  for (const Record& r : kRecords) {
    SCOPED_TRACE(r.name);
    const std::vector<Measurement> list = MeasuresOf(r);
    ASSERT_FALSE(list.empty());
    FitSettings settings;
    settings.threads = 8;
    settings.period_min = r.period_low;
    settings.period_max = r.period_high;
    const SearchResult search = SearchOrbit(list, {}, settings);
    const FitResult& best = search.best;
    const Real scale = ErrorScaleOf(best);
    const PosteriorModel model(list, PriorOf(r, list, search.period_low, search.period_high), false, scale);
    SamplerControl control;
    control.samples = 4000;
    control.parallel = ThreadsFor(8);
    control.threads = 8;
    std::vector<FitResult> starts = {best};
    for (int k = 0; k < search.nearly_as_good && k < static_cast<int>(search.others.size()); ++k)
      starts.push_back(search.others[k]);
    const SamplerResult result = SampleMcmc(model, starts, control);
    ASSERT_FALSE(result.samples.empty());
    std::vector<double> posterior;
    for (const PosteriorSample& s : result.samples) posterior.push_back(s.log_likelihood + s.log_prior);
    std::sort(posterior.begin(), posterior.end());
    const ElementArray p = ToArray(r.published);
    const double published = model.LogLikelihood(p) + model.LogPriorOfElements(p, 0);
    const double edge = posterior[posterior.size() / 20];
    // Where in the samples' ranking the published orbit falls: the share of
    // samples of a lower posterior density.
    const double share = static_cast<double>(std::lower_bound(posterior.begin(), posterior.end(), published) -
                                             posterior.begin()) / posterior.size();
    std::printf("%-18s %s the 95 %% region (%s expected): published log-posterior %.2f, edge %.2f, best %.2f, "
                "%.3f of the samples below it; errors x %.3g, %d measures, converged %d, tau %.0f\n",
                r.name, published >= edge ? "inside " : "outside", r.inside ? "inside" : "outside", published, edge,
                posterior.back(), share, scale, static_cast<int>(list.size()), result.converged, result.tau);
    EXPECT_TRUE(result.converged) << result.note;
    if (r.inside) {
      EXPECT_GE(published, edge);
    } else {
      EXPECT_LE(published, edge - kFarOutside);
    }
  }
}

}  // namespace
