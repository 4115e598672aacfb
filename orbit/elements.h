// The seven elements of a true orbit, as the commands pass them around.
#pragma once

#include "base/real.h"

// In the program's units: years, Besselian years, arcseconds, degrees.
struct OrbitElements {
  Real period = 0;        // years
  Real periastron = 0;    // epoch of periastron passage, Besselian years
  Real eccentricity = 0;  // 0 <= e < 1
  Real axis = 0;          // semimajor axis, arcseconds
  Real inclination = 0;   // degrees
  Real node = 0;          // position angle of the ascending node, degrees
  Real longitude = 0;     // longitude of periastron, degrees
};
