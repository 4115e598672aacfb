// The epochs of a run: from, from + step, ... while <= to, accumulated by
// addition exactly as the animation steps; or one epoch.
#pragma once

#include <string>
#include <vector>

#include "base/real.h"

struct EpochRun {
  bool single = false;
  Real at = 0;    // the one epoch when `single`, Besselian years
  Real from = 0;  // Besselian years
  Real to = 0;
  Real step = 0;  // years
};

// Walks the epochs of `run` by the same additions that compute them: the
// number of rows (0 when from > to), and the epoch that starts every
// `chunk_rows`-th row. False with `problem` when the step cannot move the
// epoch past `to` or the rows would exceed `limit`.
bool WalkEpochs(const EpochRun& run, long long limit, long long chunk_rows, long long& rows,
                std::vector<Real>& chunk_starts, std::string& problem);
