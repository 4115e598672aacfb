/*
 * Turns the option's milli-arcseconds into arcseconds, telling an absent option (true, `given`
 * false) from a bad one (false with `problem`).
 */
#include "app/sources/parallax_option.h"

#include <cmath>

#include "catalog/value_error.h"

bool ReadParallax(const TextOption& option, Parallax& parallax, std::string& problem) {
  parallax = Parallax();
  if (!option.Given()) return true;
  ValueWithError v;
  std::string why;
  if (!ParseValueWithError(option.text, v, why)) {
    // The literal is split before ERR because a hex escape takes in the hex digits that follow it,
    // and E is one.
    problem = option.Name() + ": '" + option.text + "' is " + why + " (MAS or MAS\xC2\xB1" "ERR, milli-arcseconds)";
    return false;
  }
  if (!(v.value > 0)) {
    problem = option.Name() + " must be above 0 mas";
    return false;
  }
  parallax.given = true;
  // 39.19±0.62 becomes 0.03919 and 0.00062.
  parallax.value = v.value / 1000;
  parallax.error = v.error / 1000;
  return true;
}
