// Measurements drawn on the plot: each a small cross where it was observed,
// joined by its O - C line to the orbit's position at its epoch, drawn
// once over the frame before the stepping.
#pragma once

#include <string>
#include <vector>

#include "app/sources/observations_file.h"
#include "app/run/runstate.h"

// A measurement and the orbit's position at its epoch.
struct ObservationMark {
  int line = 0;          // of the observations file
  Real epoch = 0;        // Besselian years
  Real theta_obs = 0;    // degrees
  Real rho_obs = 0;      // arcseconds
  Real theta_calc = 0;   // degrees, on the equinox of the elements as the plot draws it
  Real rho_calc = 0;     // arcseconds
  bool quadrant = false; // the quadrant case of the residuals
};

// The colours of the marks: light red for the O - C line, yellow for the
// cross, light magenta for the cross of a quadrant case.
constexpr int16_t kObservationLineColour = 12;
constexpr int16_t kObservationColour = 14;
constexpr int16_t kQuadrantObservationColour = 13;

// Half the length of a cross's arms, pixels.
constexpr int kCrossArm = 3;

// The marks of `observations` against the orbit of `state` (its seven
// elements). A measurement whose position faults is left out, with a line
// "LINE: run-time error 205 (floating-point overflow) at epoch T; not drawn"
// in `problems`.
std::vector<ObservationMark> MakeObservationMarks(const RunState& state,
                                                  const std::vector<Observation>& observations,
                                                  std::vector<std::string>& problems);

// Draws every mark on the screen of `state` (after DrawFrame: CenterX,
// CenterY, PlotRadius, XAsp, YAsp and View set), in the view chosen, with
// the mapping of the companion's mark: the O - C line from the computed to
// the observed position, then the cross. Lines are clipped to a margin
// around the screen, so that a measurement far off still shows its line's
// way out. Leaves the colour at 15.
void DrawObservationMarks(const RunState& state, const std::vector<ObservationMark>& marks);
