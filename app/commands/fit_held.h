// --fix of `orbitplot fit` and `orbitplot sample`: the elements held.
#pragma once

#include <string>

#include "app/commands/fit_cmd.h"

namespace fit_held {

// Why the values of these elements are outside the model; empty when not.
std::string ElementsProblem(const OrbitElements& el, const std::string& whose);

// The --fix entries of `words` into options.settings.fixed and
// options.fixed_values, the held values put into options.start; an entry
// without a value takes the starting orbit's (options.has_start).
bool ReadHeld(const FitWords& words, FitOptions& options, std::string& problem);

}  // namespace fit_held
