// The run: console start-up, dialogue, frame, stepping loop, final line read.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/run/runstate.h"
#include "platform/console.h"

struct ObservationMark;
struct ObservationsRead;
class StarRule;

struct RunOptions {
  PlotView view = PlotView::kProgram;
  // Called after graphics have closed with the run's state and the number of
  // passes drawn (the epochs FirstEpoch, + EpochStep, ...); may be empty.
  std::function<void(const RunState& state, long long passes)> after_graphics;
  // Measurements drawn over the frame (those of the star named in the
  // dialogue when the file holds several); rows that cannot be drawn are
  // reported on standard error and added to its `failed`. May be null.
  ObservationsRead* observations = nullptr;
};

// Runs one whole interactive run on `console` and returns its exit code (0);
// other ways out leave through ExitProgram.
int RunOrbitplot(Console& console, const RunOptions& options);

// The animation of a run whose fourteen values are in `state`: the frame,
// the stepping from FirstEpoch until LastEpoch or a key, the final line
// read, graphics closed. Returns the number of passes drawn. `marks`, when
// given, are drawn once after the frame, before the stepping.
long long RunAnimation(Console& console, RunState& state,
                       const std::vector<ObservationMark>* marks = nullptr);

// The marks of the measurements of the star of `rule` in `read`, for the orbit of
// `state`; what cannot be drawn is reported on standard error after
// `title` ("orbitplot plot") and counted in read.failed.
std::vector<ObservationMark> PrepareObservationMarks(const RunState& state, ObservationsRead& read,
                                                     const StarRule& rule,
                                                     const std::string& title);

// The eccentricity check before graphics start: outside 0 <= e < 1 a line
// naming the value and the range, then run-time error 207.
void CheckEccentricity(Real e);

// True when the stepping loop can never end by itself: the step can never
// move the epoch past the last epoch (a step of 0 or less, or too small to
// change the epoch).
bool EpochCannotAdvance(Real epoch, Real step);
