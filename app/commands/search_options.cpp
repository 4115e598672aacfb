/*
 * Turns the words of --fix, --period-range and --allow-flip into settings of the fit, and checks
 * which measurement files were given. AddSearchOptions ties the options to a SearchWords, which
 * must live until the command line has been parsed; ReadSearchOptions then interprets the
 * collected words. A failure returns false with a full message in `problem`, and the settings may
 * by then be partly filled.
 */
#include "app/commands/search_options.h"

#include <CLI/CLI.hpp>

#include <cctype>
#include <cmath>
#include <string_view>

#include "app/sources/now.h"
#include "orbit/element_check.h"
#include "catalog/epochs.h"
#include "catalog/units.h"

namespace {

using ValueReader = bool (*)(std::string_view, Real&, std::string&);

bool ReadPlainValue(std::string_view text, Real& value, std::string& why) {
  if (ParseTrimmedReal(text, value)) return true;
  why = WhyNotAReal(text);
  return false;
}

// Supplies ParseEpoch's further arguments, the current epoch among them, so that it fits the
// ValueReader signature.
bool ReadEpochValue(std::string_view text, Real& value, std::string& why) {
  return ParseEpoch(text, value, why, nullptr, NowBesselianYear());
}

// The value of a held element, in the grammar of its option.
bool ReadHeldValue(int element, const std::string& text, Real& value, std::string& why) {
  // Indexed by element number: period, periastron, eccentricity, axis, inclination, node,
  // longitude. A change in that order has to be made here as well.
  const ValueReader readers[kFitElementCount] = {ParsePeriod,    ReadEpochValue, ReadPlainValue, ParseAxis,
                                                 ReadPlainValue, ReadPlainValue, ReadPlainValue};
  return readers[element](text, value, why);
}

// The --fix entries into settings.fixed and `held`; see ReadSearchOptions.
bool ReadHeld(const std::vector<std::string>& fix, OrbitElements* start_orbit, ElementFlags& fixed,
              OrbitElements& held_values, std::string& problem) {
  // `start` is a working copy of the whole orbit, while `held` has only the held values and 0
  // elsewhere.
  ElementArray start = ToArray(start_orbit != nullptr ? *start_orbit : OrbitElements()), held{};
  for (const std::string& entry : fix) {
    // Without '=' this is npos, and substr(0, npos) below then takes the whole entry as the name.
    size_t equals = entry.find('=');
    // The element's name in any case, as the enumerated values are read.
    std::string name = entry.substr(0, equals);
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // a plain char may have.
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    int element = FitElementByName(name);
    if (element < 0) {
      std::vector<std::string> names;
      for (int k = 0; k < kFitElementCount; ++k) names.push_back(FitElementName(k));
      problem = "--fix: '" + name + "' is not an element (period, periastron, eccentricity, axis, "
                "inclination, node or longitude)";
      std::string nearest = NearestName(name, names);
      if (!nearest.empty()) problem += "; did you mean " + nearest + "?";
      return false;
    }
    if (fixed[element]) {
      problem = "--fix: " + name + " is held twice";
      return false;
    }
    fixed[element] = true;
    if (equals == std::string::npos) {
      if (start_orbit == nullptr) {
        problem = "--fix " + name + " needs a value (" + name +
                  "=VALUE) when there is no starting orbit to take it from";
        return false;
      }
      // No earlier entry can have changed this value, since an element held twice has been refused
      // above.
      held[element] = start[element];
      continue;
    }
    std::string why, text = entry.substr(equals + 1);
    if (!ReadHeldValue(element, text, held[element], why)) {
      problem = "--fix " + name + ": '" + text + "' is " + why;
      return false;
    }
    start[element] = held[element];
  }
  bool all = true;
  for (bool f : fixed) all = all && f;
  if (all) {
    problem = "--fix holds all seven elements: there is nothing left to fit";
    return false;
  }
  held_values = FromArray(held);
  // The caller's orbit is written only after every entry has been read, so a bad entry leaves it
  // as it was.
  if (start_orbit != nullptr) *start_orbit = FromArray(start);
  // The held values must lie in the model even without a start.
  ElementArray probe = ToArray(OrbitElements{1, 0, 0, 1, 0, 0, 0});
  // Elements not held keep the probe's plain values (period 1, axis 1, the others 0), so what the
  // check reports comes from the held ones.
  for (int k = 0; k < kFitElementCount; ++k)
    if (fixed[k]) probe[k] = held[k];
  problem = ElementsProblem(FromArray(probe));
  if (!problem.empty()) problem = "--fix: " + problem;
  return problem.empty();
}

}  // namespace

// TakeAll lets --fix be repeated, each use adding an entry to words.fix. The options write into
// `words` by reference when the command line is parsed.
void AddSearchOptions(CLI::App& command, SearchWords& words, const SearchHelp& help, const char* group) {
  command.add_option("--fix", words.fix, help.fix)
      ->type_name(help.fix_value)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
      ->group(group);
  AddTextOption(command, "--period-range", words.period_range, "MIN:MAX", help.period_range)->group(group);
  command.add_flag("--allow-flip", words.allow_flip, help.allow_flip)->group(group);
}

bool ReadSearchOptions(const SearchWords& words, OrbitElements* start, FitSettings& settings,
                       OrbitElements& held, std::string& problem) {
  // Everything is reset first, so that settings from an earlier use do not survive when an option
  // is absent.
  settings.fixed = {};
  settings.allow_flip = words.allow_flip;
  settings.period_min = settings.period_max = 0;
  held = OrbitElements();
  if (!words.fix.empty() && !ReadHeld(words.fix, start, settings.fixed, held, problem)) return false;
  if (!words.period_range.Given()) return true;
  Real low, high;
  if (!ParsePeriodRange(words.period_range.text, low, high, problem)) return false;
  // The range has already been parsed here, so a malformed one is reported as such before its
  // conflict with a starting orbit or a held period.
  if (start != nullptr) {
    problem = "--period-range narrows the search: it has no use with a starting orbit";
    return false;
  }
  if (settings.fixed[kFitPeriod]) {
    problem = "--period-range cannot be used with --fix period: the period is held";
    return false;
  }
  settings.period_min = low;
  settings.period_max = high;
  return true;
}

bool ReadMeasurementFiles(const TextOption& observations, const TextOption& rv, bool observations_needed,
                          std::string& observations_path, std::string& rv_path, std::string& problem) {
  for (const TextOption* file : {&observations, &rv})
    if (file->Given() && file->text.empty()) {
      problem = file->Name() + " needs a file name";
      return false;
    }
  // Leaving out --observations is accepted only when the caller does not need them and --rv is
  // given.
  if (!observations.Given() && (observations_needed || !rv.Given())) {
    problem = observations_needed ? "missing --observations FILE" : "missing --observations FILE (or --rv FILE)";
    return false;
  }
  // Standard input can be read through only once, so it cannot serve both files.
  if (observations.text == "-" && rv.text == "-") {
    problem = "--rv and --observations cannot both be standard input";
    return false;
  }
  // An option that was not given leaves its path empty, as its text is.
  observations_path = observations.text;
  rv_path = rv.text;
  return true;
}

bool ParsePeriodRange(const std::string& text, Real& low, Real& high, std::string& problem) {
  // The first colon splits the text: "300d:25y" gives "300d" and "25y", and a further colon stays
  // in the second part for ParsePeriod to judge.
  const size_t colon = text.find(':');
  if (colon == std::string::npos) {
    problem = "--period-range: '" + text + "' is not MIN:MAX (two periods: 2:40, 300d:25y)";
    return false;
  }
  Real ends[2];
  const std::string parts[2] = {text.substr(0, colon), text.substr(colon + 1)};
  for (int k = 0; k < 2; ++k) {
    std::string why;
    if (!ParsePeriod(parts[k], ends[k], why)) {
      problem = "--period-range: '" + parts[k] + "' is " + why;
      return false;
    }
    // Written as !(x > 0) so that NaN is refused along with 0 and negative periods.
    if (!(ends[k] > 0) || !std::isfinite(ends[k])) {
      problem = "--period-range: '" + parts[k] + "' is not a period above 0";
      return false;
    }
  }
  // Equal ends pass, giving a range of a single period.
  if (ends[0] > ends[1]) {
    problem = "--period-range: the shortest period, " + parts[0] + ", is above the longest, " + parts[1] +
              " (write MIN:MAX)";
    return false;
  }
  // `low` and `high` are set only here, so a failure leaves the caller's values untouched.
  low = ends[0];
  high = ends[1];
  return true;
}
