// --parallax MAS[±ERR]: the parallax of a pair, in milli-arcseconds, with
// its error, as catalogues give it ("39.19±0.62", "39.19+-0.62").
#pragma once

#include <string>

#include "app/cli/command_line.h"
#include "base/real.h"

struct Parallax {
  bool given = false;
  Real value = 0;  // arcseconds, > 0
  Real error = 0;  // arcseconds, >= 0
};

// Reads the option when given; false with `problem` ("--parallax: 'x' is
// not a number", "--parallax must be above 0 mas").
bool ReadParallax(const TextOption& option, Parallax& parallax, std::string& problem);
