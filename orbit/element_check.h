// The limits of the model on the elements, with the words every reader of
// elements gives when a value lies outside them.
#pragma once

#include <string>

#include "base/real.h"
#include "orbit/elements.h"

// Empty when 0 <= e < 1; else "the eccentricity must be at least 0 and
// less than 1, got E".
std::string EccentricityProblem(Real e);

// Empty when P > 0 (years); else "the period must be more than 0, got P".
std::string PeriodProblem(Real period);

// Empty when a > 0 (arcseconds); else "the semimajor axis must be more than
// 0, got A". The model draws an orbit of a = 0 as a point; a catalogue's
// orbit has an axis.
std::string AxisProblem(Real axis);

// The first of the three above that `el` fails (the period, the
// eccentricity, the axis); empty when it fails none.
std::string ElementsProblem(const OrbitElements& el);
