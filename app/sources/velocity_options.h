// --k1, --k2 and --gamma: the velocity curve of a combined orbit for the
// commands that compare or draw measured velocities (residuals --rv,
// chart --rv), when the elements come without them.
#pragma once

#include <string>

#include "app/cli/command_line.h"
#include "orbit/velocity.h"

struct VelocityCurveWords {
  TextOption k1, k2, gamma;
};

// Registers the three options on `command` in `group`.
void AddVelocityCurveOptions(CLI::App& command, VelocityCurveWords& words, const std::string& group);

// Reads them into `velocity` (K1, K2 >= 0 and gamma, km/s; K2 and gamma 0
// when not given), `given` when --k1 is. False with `problem` for a value
// that is not such a number, or --k2 or --gamma without --k1.
bool ReadVelocityCurveOptions(const VelocityCurveWords& words, VelocityElements& velocity, bool& given,
                              std::string& problem);
