/*
 * Counts a run's epochs by stepping through them, and notes the epoch that opens each chunk, so
 * that the same additions can be resumed from there.
 */
#include "orbit/epoch_walk.h"

#include "base/real_text.h"

bool WalkEpochs(const EpochRun& run, long long limit, long long chunk_rows, long long& rows,
                std::vector<Real>& chunk_starts, std::string& problem) {
  chunk_starts.clear();
  rows = 0;
  if (run.single) {
    rows = 1;
    chunk_starts.push_back(run.at);
    return true;
  }
  Real epoch = run.from;
  while (epoch <= run.to) {
    // Tested before the row is counted, so exactly `limit` rows still pass.
    if (rows == limit) {
      problem = "more than " + std::to_string(limit) + " rows from " + ShortestRealText(run.from) +
                " to " + ShortestRealText(run.to) + " by " + ShortestRealText(run.step) +
                "; use a larger --step or a shorter span";
      return false;
    }
    if (rows % chunk_rows == 0) chunk_starts.push_back(epoch);
    ++rows;
    Real next = epoch + run.step;
    // Catches a zero, negative or NaN step and one lost in rounding, even after the last row.
    if (!(next > epoch)) {
      problem = "the step " + ShortestRealText(run.step) + " cannot move the epoch " +
                ShortestRealText(epoch) + " on towards " + ShortestRealText(run.to) +
                ", so the rows would never end";
      return false;
    }
    epoch = next;
  }
  return true;
}
