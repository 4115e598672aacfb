// The run: console start-up, dialogue, frame, stepping loop, final line read.
#pragma once

#include <string>

#include "app/runstate.h"
#include "platform/console.h"

struct RunOptions {
  PlotView view = PlotView::kProgram;
};

// Runs one whole interactive run on `console` and returns its exit code (0);
// other ways out leave through ExitProgram.
int RunOrbitplot(Console& console, const RunOptions& options);

// What is wrong with an eccentricity outside 0 <= e < 1 ("the eccentricity
// must be at least 0 and less than 1, got 1.2"); empty when it is in range.
std::string EccentricityProblem(Real e);

// The eccentricity check before graphics start: outside 0 <= e < 1 a line
// naming the value and the range, then run-time error 207.
void CheckEccentricity(Real e);

// True when the stepping loop can never end by itself: the step can never
// move the epoch past the last epoch (a step of 0 or less, or too small to
// change the epoch).
bool EpochCannotAdvance(Real epoch, Real step);
