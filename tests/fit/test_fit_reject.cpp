// --reject's rounds: the measures far off left out round by round, and all
// the rounds within one limit of work.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fit/fit.h"
#include "fit_data.h"

namespace {

// Fifty measures of 0.01" with eight outliers, from 1.28" down, each two
// thirds of the one before, so that a round of rejection finds the smaller
// only once the larger are out.
struct GradedOutliers {
  std::vector<Measurement> list;
  std::vector<int> outliers;
  OrbitElements orbit;
};

GradedOutliers MakeGradedOutliers() {
  GradedOutliers record;
  const SyntheticPlan plan = TwoPeriodsPlan();
  record.orbit = plan.orbit;
  record.list = MakeMeasurements(plan);
  Real shift = 1.28;
  for (int k = 3; shift > 0.05; k += 6, shift /= 1.5) {
    record.list[k].rho += shift;
    record.outliers.push_back(k);
  }
  return record;
}

TEST(FitReject, TheRoundsShareOneLimitOfWork) {
  const GradedOutliers record = MakeGradedOutliers();
  FitSettings settings;
  settings.refine_budget = 1LL << 60;
  const FitResult first = RefineOrbit(record.list, record.orbit, settings);
  ASSERT_TRUE(first.converged) << first.note;
  const RejectionResult free_run = RefineRejecting(record.list, first, 3, settings);
  ASSERT_TRUE(free_run.fit.converged) << free_run.fit.note;
  std::vector<int> rejected = free_run.rejected;
  std::sort(rejected.begin(), rejected.end());
  EXPECT_EQ(rejected, record.outliers);
  EXPECT_EQ(free_run.kept.size() + free_run.rejected.size(), record.list.size());

  const long long rows = static_cast<long long>(record.list.size());
  // Over its limit by at most one step's trials and the last covariance
  // (a few dozen passes over the measures).
  const long long overshoot = 30 * rows;
  struct Case {
    long long budget;
    bool binds;
  };
  const Case cases[] = {
      {1LL << 60, false},
      {FitSettings{}.refine_budget, false},
      {free_run.evaluations / 2, true},
      {free_run.evaluations / 5, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("limit " + std::to_string(c.budget) + " of " + std::to_string(free_run.evaluations));
    FitSettings limited = settings;
    limited.refine_budget = c.budget;
    const RejectionResult r = RefineRejecting(record.list, first, 3, limited);
    if (!c.binds) {
      // A limit that is not reached changes nothing.
      EXPECT_EQ(r.evaluations, free_run.evaluations);
      EXPECT_EQ(r.rejected, free_run.rejected);
      EXPECT_EQ(r.fit.chi2, free_run.fit.chi2);
      continue;
    }
    EXPECT_LE(r.evaluations, c.budget + overshoot);
    EXPECT_FALSE(r.fit.converged);
    EXPECT_NE(r.fit.note.find("not converged within the refinement's limit of work ("), std::string::npos)
        << r.fit.note;
  }
}

}  // namespace
