// The sampler's error scale and priors as taken from the measurements and
// the fit's search.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "fit/posterior_prior.h"

namespace {

TEST(PosteriorPrior, ErrorsAreWidenedByTheScatterNeverNarrowed) {
  struct Case {
    int dof;
    Real chi2;
    bool errors_known;
    Real scale;
  };
  for (const Case& c : std::vector<Case>{
           {10, 40, true, 2},                 // errors too small: widened
           {10, 5, true, 1},                  // errors larger than the scatter: kept
           {10, 5, false, std::sqrt(0.5)},    // no errors: the scatter itself, arcsec
           {0, 5, false, 1},                  // no degree of freedom: no scatter to take
           {10, 0, false, 1},                 // a perfect fit: no scatter to take
       }) {
    FitResult best;
    best.dof = c.dof;
    best.chi2 = c.chi2;
    best.errors_known = c.errors_known;
    EXPECT_DOUBLE_EQ(ErrorScaleOf(best), c.scale) << c.dof << " " << c.chi2 << " " << c.errors_known;
  }
}

TEST(PosteriorPrior, RangesComeFromTheSearchAndTheWidestSeparation) {
  std::vector<Measurement> list(3);
  const Real epochs[] = {2004, 2010, 2000}, rhos[] = {0.5, 2, 1};
  for (int k = 0; k < 3; ++k) {
    list[k].epoch = epochs[k];
    list[k].rho = rhos[k];
  }
  SearchResult search;
  search.period_low = 3;
  search.period_high = 500;
  const PriorSettings prior = PriorOfSearch(list, search);
  EXPECT_EQ(prior.period_low, 3);
  EXPECT_EQ(prior.period_high, 500);
  EXPECT_EQ(prior.axis_low, 0.5);
  EXPECT_EQ(prior.axis_high, 2000);
  EXPECT_EQ(prior.reference_epoch, 2005);
  EXPECT_EQ(PriorProblem(prior), "");
  const MeasuredSpan span = SpanOf(list);
  EXPECT_EQ(span.first, 2000);
  EXPECT_EQ(span.last, 2010);
  EXPECT_EQ(span.widest, 2);
}

}  // namespace
