/*
 * Registers the three velocity options and reads them as one set that hangs on --k1. Without --k1
 * the caller's `velocity` is left untouched, so elements from elsewhere can stand.
 */
#include "app/sources/velocity_options.h"

#include <CLI/CLI.hpp>

#include "catalog/units.h"

void AddVelocityCurveOptions(CLI::App& command, VelocityCurveWords& w, const std::string& group) {
  AddTextOption(command, "--k1", w.k1, "KM/S", "the primary's velocity amplitude (or the elements\nfile's K1)")
      ->group(group);
  AddTextOption(command, "--k2", w.k2, "KM/S", "the secondary's")->group(group);
  AddTextOption(command, "--gamma", w.gamma, "KM/S", "the systemic velocity")->group(group);
}

bool ReadVelocityCurveOptions(const VelocityCurveWords& w, VelocityElements& velocity, bool& given,
                              std::string& problem) {
  given = false;
  if (!w.k1.Given()) {
    if (w.k2.Given() || w.gamma.Given()) {
      problem = "--k2 and --gamma go with --k1: the orbit's velocity amplitudes and systemic velocity";
      return false;
    }
    return true;
  }
  velocity = VelocityElements();
  // The two arrays run in parallel and must keep the same order, amplitudes first: `k < 2` picks
  // out K1 and K2, which may not be negative. A gamma of -7.4 passes, a K1 of -7.4 does not.
  Real* targets[] = {&velocity.k1, &velocity.k2, &velocity.gamma};
  const TextOption* options[] = {&w.k1, &w.k2, &w.gamma};
  for (int k = 0; k < 3; ++k) {
    if (!options[k]->Given()) continue;
    if (!ParseTrimmedReal(options[k]->text, *targets[k]) || (k < 2 && *targets[k] < 0)) {
      problem = options[k]->Name() + ": '" + options[k]->text + "' is not a" +
                (k < 2 ? " number of at least 0" : " number") + " (km/s)";
      return false;
    }
  }
  // Set only after each given value has passed; on failure `velocity` may be partly filled.
  given = true;
  return true;
}
