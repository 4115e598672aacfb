// The run state: the program-wide variables of one run. The dialogue fills
// the fourteen dialogue variables once; the model reads them and returns
// into Rho, Theta and EccAnomaly; the display reads the state and writes the
// screen geometry and the texts.
#pragma once

#include <cstdint>
#include <string>

#include "orbit/orbitutil.h"

// How θ is laid on the screen: the program's own view puts θ = 0 to the
// right of the primary and θ = 90 above it; the sky view puts north up and
// east left (θ = 0 above, θ = 90 to the left).
enum class PlotView { kProgram, kSky };

struct RunState {
  // The dialogue's fourteen answers.
  Real Period = 0;               // mean solar years
  Real PeriastronEpoch = 0;      // years
  Real Eccentricity = 0;
  Real SemiMajorAxis = 0;        // arcseconds
  Real Inclination = 0;          // degrees
  Real NodeAngle = 0;            // degrees
  Real PeriastronLongitude = 0;  // degrees
  Real FirstEpoch = 0;           // years
  Real EpochStep = 0;            // years
  Real LastEpoch = 0;            // years
  int16_t DelayMs = 0;           // its 16 bits are an unsigned count of ms
  char ClearAnswer = 0;          // marks are erased only for a small y
  std::string StarName;          // at most 20 characters
  Real Tolerance = 0;            // degrees

  // The stepping.
  Real Epoch = 0;       // years
  Real AppEcc = 0;
  Real Rho = 0;         // arcseconds
  Real Theta = 0;       // degrees
  Real EccAnomaly = 0;  // degrees

  // The screen.
  int16_t GraphDriver = 0;
  int16_t GraphMode = 0;
  int16_t MaxX = 0, MaxY = 0;
  uint16_t XAsp = 0, YAsp = 0;
  int16_t CenterX = 0, CenterY = 0;
  int16_t PlotRadius = 0;  // pixels for the apastron distance a(1 + e)
  Real ScaleArcsec = 0;
  int16_t ScaleBarPixels = 0;
  std::string AppEccText;  // at most 7 characters
  std::string ScaleText;   // at most 6 characters
  Real PixelRadius = 0;
  int16_t CompanionX = 0, CompanionY = 0;
  std::string RhoText, ThetaText, YearText;  // at most 7 characters each

  PlotView View = PlotView::kProgram;
};
