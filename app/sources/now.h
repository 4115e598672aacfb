// The current time of a run, for epochs written "now" and the defaults
// that start from it.
#pragma once

#include "base/real.h"

// The Besselian year of the clock when the run first asked: every "now" of
// one run is the same instant.
Real NowBesselianYear();
