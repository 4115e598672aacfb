// residuals --rv: measured radial velocities against a combined orbit,
// O - C in km/s, a table or CSV and the statistics of each star.
#pragma once

#include <string>

#include "orbit/elements.h"
#include "orbit/velocity.h"

struct VelocityResidualsOptions {
  OrbitElements elements;
  VelocityElements velocity;  // K1, K2, gamma, km/s
  std::string rv;             // the velocities' file, "-" for standard input
  std::string orbit_name;     // empty when the options give the orbit
  bool csv = false;
  bool summary = false;
};

// The CSV header of the rows.
extern const char kVelocityResidualsCsvHeader[];

// Writes the residuals on standard output; returns 0, 2 when the file
// cannot be read or its header cannot be used, 4 when the output cannot be
// written, 5 when some rows could not be used (each reported on standard
// error). Velocities of the secondary against an orbit without K2 are
// compared with K2 = 0 (the systemic velocity), and the summary says so.
int RunVelocityResiduals(const VelocityResidualsOptions& options);
