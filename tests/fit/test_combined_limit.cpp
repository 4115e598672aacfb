// The combined fit's limit of work: an ordinary record never meets it and
// is refined exactly as without it; a long record that fits no orbit stops
// at it, its rounds of flips and the search's starts all within the one
// limit, however many rows it has.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fit/combined.h"
#include "fit_data.h"

namespace {

// Positions that no orbit fits (fit_data.h's noise) and as many velocities
// of the primary that are noise as well: 20 km/s about 0, said to be good
// to 1 km/s.
struct NoiseWithVelocities {
  std::vector<Measurement> positions;
  std::vector<VelocityMeasurement> velocities;
};

NoiseWithVelocities MakeNoiseWithVelocities(int rows, uint64_t seed) {
  NoiseWithVelocities record{NoiseRecord(rows, seed), {}};
  VelocityPlan plan;
  plan.orbit = {37.2, 1985.3, 0.42, 0.85, 63, 112, 205};
  plan.velocity = {0, 0, 0};
  plan.from = 1950;
  plan.to = 2020;
  plan.count = rows;
  plan.sigma = 20;
  plan.secondary_every = 0;
  plan.seed = seed + 1;
  record.velocities = MakeVelocities(plan);
  for (VelocityMeasurement& v : record.velocities) v.error = 1;
  return record;
}

const OrbitElements kNoiseStart{37.2, 1985.3, 0.42, 0.85, 63, 112, 205};

TEST(CombinedLimit, AnOrdinaryRecordIsRefinedAsWithoutTheLimit) {
  const std::vector<Measurement> positions = HipLikePositions();
  const std::vector<VelocityMeasurement> velocities = HipLikeVelocities();
  OrbitElements start = kHipLikeOrbit;
  start.period *= 1.002;
  start.eccentricity += 0.03;
  start.longitude += 4;
  for (bool allow_flip : {false, true}) {
    CombinedSettings limited;
    limited.allow_flip = allow_flip;
    CombinedSettings unlimited = limited;
    unlimited.refine_budget = 1LL << 60;
    SCOPED_TRACE(allow_flip ? "flips allowed" : "no flips");
    const CombinedResult a = FitCombined(positions, velocities, 1, start, limited);
    const CombinedResult b = FitCombined(positions, velocities, 1, start, unlimited);
    ASSERT_TRUE(a.converged) << a.note;
    EXPECT_GT(a.evaluations, 0);
    EXPECT_EQ(a.chi2, b.chi2);
    EXPECT_EQ(a.values, b.values);
    EXPECT_EQ(a.evaluations, b.evaluations);
    EXPECT_EQ(a.iterations, b.iterations);
    EXPECT_EQ(a.note, b.note);
  }
#ifndef ORBITPLOT_SANITIZED
  // The search's starts, each within its share of the limit.
  CombinedSettings limited, unlimited;
  unlimited.refine_budget = 1LL << 60;
  const CombinedSearchResult a = SearchCombined(positions, velocities, 1, {start}, limited, 2);
  const CombinedSearchResult b = SearchCombined(positions, velocities, 1, {start}, unlimited, 2);
  ASSERT_TRUE(a.best.converged) << a.best.note;
  EXPECT_EQ(a.best.chi2, b.best.chi2);
  EXPECT_EQ(a.best.values, b.best.values);
  EXPECT_EQ(a.refine_evaluations, b.refine_evaluations);
#endif
}

// Without the limit the noise takes its 200 steps in each of up to nine
// rounds of flips, a number of passes over the rows that does not shrink
// as they grow; with it the work is the limit and at most one step's trials
// over it, whatever the rows.
TEST(CombinedLimit, TheWorkOnNoiseStaysWithinTheLimitWhateverTheRows) {
  struct Case {
    int rows;
    bool allow_flip;
  };
#ifdef ORBITPLOT_SANITIZED
  const Case cases[] = {{1000, false}};  // noise of fewer rows finds a minimum
#else
  const Case cases[] = {{1000, false}, {1000, true}, {4000, true}};
#endif
  const long long budget = 400000;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rows) + " rows, flips " + std::to_string(c.allow_flip));
    const NoiseWithVelocities record = MakeNoiseWithVelocities(c.rows, 41);
    CombinedSettings settings;
    settings.allow_flip = c.allow_flip;
    settings.refine_budget = budget;
    const CombinedResult r = FitCombined(record.positions, record.velocities, 1, kNoiseStart, settings);
    // One step: its normal equations, up to 20 trials of the damping and 6
    // of going further, each a pass over positions and velocities.
    const long long pass = 2LL * c.rows;
    EXPECT_LE(r.evaluations, budget + 30 * pass);
    EXPECT_GE(r.evaluations, budget) << "the limit binds on noise";
    EXPECT_FALSE(r.converged);
    EXPECT_EQ(r.note, "not converged within the refinement's limit of work (" + std::to_string(budget / pass) +
                          " passes over the " + std::to_string(c.rows) + " positions and " +
                          std::to_string(c.rows) + " velocities)");
  }
#ifndef ORBITPLOT_SANITIZED
  // The search's five starts share the one limit.
  const NoiseWithVelocities record = MakeNoiseWithVelocities(1000, 43);
  CombinedSettings settings;
  settings.allow_flip = true;
  settings.refine_budget = budget;
  const CombinedSearchResult s = SearchCombined(record.positions, record.velocities, 1, {kNoiseStart}, settings, 2);
  EXPECT_EQ(s.refined, 5);
  EXPECT_LE(s.refine_evaluations, budget + 5 * 30 * 2000LL);
  EXPECT_GT(s.refine_evaluations, budget / 2);
#endif
}

// The search's periodogram and grid on a long record look at a few
// thousand of its rows, and the periodogram's periods are held within its
// budget: the same work for 5,000 rows as for 20,000.
TEST(CombinedLimit, TheSearchsGridDoesNotGrowWithTheRows) {
  long long most = 0, least = 1LL << 62;
  for (int rows : {5000, 20000}) {
    const NoiseWithVelocities record = MakeNoiseWithVelocities(rows, 47);
    CombinedSettings settings;
    settings.refine_budget = 200000;  // the refinements are not what is measured here
#ifdef ORBITPLOT_SANITIZED
    settings.grid_budget = 4000000;
#else
    settings.grid_budget = 20000000;
#endif
    const CombinedSearchResult s = SearchCombined(record.positions, record.velocities, 1, {}, settings, 4);
    SCOPED_TRACE(std::to_string(rows) + " rows");
    // The periodogram's budget (and one period at its end) and the grid's
    // 2,880 points on 2,000 of each.
    EXPECT_LE(s.grid_evaluations, settings.grid_budget + 2000 + 2880LL * 4000);
    most = std::max(most, s.grid_evaluations);
    least = std::min(least, s.grid_evaluations);
  }
  EXPECT_LE(most, 2 * least);
}

}  // namespace
