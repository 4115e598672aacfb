// The options by which fit and sample steer the fit's search of the orbit:
// the elements held (--fix), the periods scanned (--period-range) and
// measurements that may count with θ + 180° (--allow-flip).
#pragma once

#include <string>
#include <vector>

#include "app/cli/command_line.h"
#include "fit/fit.h"

struct SearchWords {
  std::vector<std::string> fix;  // NAME=VALUE or NAME, each --fix
  TextOption period_range;       // MIN:MAX
  bool allow_flip = false;
};

// Each option's text in the command's help; `fix_value` is "NAME=VALUE",
// or "NAME[=VALUE]" where a starting orbit can give the value.
struct SearchHelp {
  const char* fix_value;
  const char* fix;
  const char* period_range;
  const char* allow_flip;
};

// Adds --fix, --period-range and --allow-flip to `command`, in `group`.
void AddSearchOptions(CLI::App& command, SearchWords& words, const SearchHelp& help, const char* group);

// Reads them into settings.fixed, settings.allow_flip and
// settings.period_min/max (0 when not given) and the held values into
// `held`. With a starting orbit (`start` not null), --fix NAME holds the
// element at its value, the held values are put into it and
// --period-range is refused: there is no search. False with `problem` (an
// unknown element, one held twice, a value that cannot be read or lies
// outside the model, all seven held, a range that is not MIN:MAX of
// periods, a range with the period held).
bool ReadSearchOptions(const SearchWords& words, OrbitElements* start, FitSettings& settings,
                       OrbitElements& held, std::string& problem);

// --observations FILE and --rv FILE: each a file name or "-" (standard
// input), not both "-"; --observations may be left out for --rv unless
// `observations_needed`. False with `problem`.
bool ReadMeasurementFiles(const TextOption& observations, const TextOption& rv, bool observations_needed,
                          std::string& observations_path, std::string& rv_path, std::string& problem);

// --period-range MIN:MAX, each a period as --period writes it: false with
// `problem` when it is not two periods above 0, the shorter first.
bool ParsePeriodRange(const std::string& text, Real& low, Real& high, std::string& problem);
