// The fixed frame: graphics start, geometry, title, labels, apparent
// eccentricity, primary, scale bar and compass.
#pragma once

#include <cstdint>
#include <string>

#include "app/run/runstate.h"

// Clears the text screen, starts graphics with driver 0 (detect), reads the
// aspect ratio and the screen size into the variables given.
void InitGraphics(int16_t& GraphMode, int16_t& GraphDriver, int16_t& MaxX, int16_t& MaxY,
                  uint16_t& XAsp, uint16_t& YAsp);

// The scale bar for a semimajor axis a (arcseconds), eccentricity e and the
// plot radius (pixels), as the frame draws it.
struct Scale {
  Real arcsec = 0;   // length the bar stands for
  int16_t pixels = 0;
  std::string text;  // the label, e.g. "2.00", "0.05"
};
// Whole arcseconds for a > 1, tenths otherwise, and further factors of ten
// for a small orbit until the bar has a length. Run-time error 200 when
// a(1 + e) is 0, 207 when a truncation leaves the 32-bit range.
Scale ComputeScale(Real a, Real e, int16_t plot_radius);

// Trunc as the program's arithmetic does it: the fraction dropped toward
// zero, run-time error 207 at `place` for an argument of 2^31 or more in
// size (NaN included).
int32_t TruncChecked(Real value, uint32_t place);

// A pixel sum stored in a 16-bit variable: its low 16 bits, as a signed value.
int16_t Low16(int64_t value);

// The compass letters beside the tips of its down arm and its left arm, in
// the order the frame draws them: "W" and "S" in the program's view (theta 0
// to the right), "S" and "E" in the sky view (north up, east left).
struct CompassLetters {
  const char* down_arm;
  const char* left_arm;
};
CompassLetters CompassLettersFor(PlotView view);

// StarName in capitals: only a..z change.
std::string UpperCaseName(const std::string& name);

// Graphics start and the whole frame, in order, on `state`.
void DrawFrame(RunState& state);
