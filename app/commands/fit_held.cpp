/*
 * Turns the --fix entries, each NAME or NAME=VALUE, into flags and values of the elements a fit
 * must hold. Each name is resolved to an element index, and that index picks the parser for the
 * text after the equals sign. Values gather in local arrays that reach the options only once every
 * entry has parsed, and the held values are then checked against the model. ReadHeldElements runs
 * the same path for callers that have only a list of entries.
 */
#include "app/commands/fit_held.h"

#include <string_view>

#include "app/sources/now.h"
#include "catalog/epochs.h"
#include "catalog/units.h"

namespace {

using ValueReader = bool (*)(std::string_view, Real&, std::string&);

bool ReadPlainValue(std::string_view text, Real& value, std::string& why) {
  if (ParseTrimmedReal(text, value)) return true;
  why = WhyNotAReal(text);
  return false;
}

bool ReadEpochValue(std::string_view text, Real& value, std::string& why) {
  return ParseEpoch(text, value, why, nullptr, NowBesselianYear());
}

// The value of a held element, in the grammar of its option.
bool ReadHeldValue(int element, const std::string& text, Real& value, std::string& why) {
  // The table is indexed by element, so its order must stay that of the fit's elements: period,
  // periastron, eccentricity, axis, inclination, node, longitude. There is no range check here;
  // ReadHeld turns away a negative index first.
  const ValueReader readers[kFitElementCount] = {ParsePeriod,    ReadEpochValue, ReadPlainValue, ParseAxis,
                                                 ReadPlainValue, ReadPlainValue, ReadPlainValue};
  return readers[element](text, value, why);
}

}  // namespace

namespace fit_held {

// Why the values of these elements are outside the model; empty when not.
std::string ElementsProblem(const OrbitElements& el, const std::string& whose) {
  // The conditions are negated rather than reversed so that a NaN, which fails every comparison,
  // is refused too.
  if (!(el.period > 0)) return whose + " period must be above 0";
  if (!(el.eccentricity >= 0 && el.eccentricity < 1)) return whose + " eccentricity must be in [0, 1)";
  if (!(el.axis > 0)) return whose + " semimajor axis must be above 0";
  return "";
}

bool ReadHeld(const FitWords& words, FitOptions& options, std::string& problem) {
  ElementArray start = ToArray(options.start), held{};
  for (const std::string& entry : words.fix) {
    size_t equals = entry.find('=');
    // Without an equals sign `equals` is npos, and substr then takes the whole entry as the name.
    std::string name = entry.substr(0, equals);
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
    // Refusing a second entry also means that start[element] below is still the starting orbit's
    // own value, not one put there by an earlier entry.
    if (options.settings.fixed[element]) {
      problem = "--fix: " + name + " is held twice";
      return false;
    }
    options.settings.fixed[element] = true;
    if (equals == std::string::npos) {
      if (!options.has_start) {
        problem = "--fix " + name + " needs a value (" + name +
                  "=VALUE) when there is no starting orbit to take it from";
        return false;
      }
      held[element] = start[element];
      continue;
    }
    std::string why, text = entry.substr(equals + 1);
    if (!ReadHeldValue(element, text, held[element], why)) {
      problem = "--fix " + name + ": '" + text + "' is " + why;
      return false;
    }
    // The held value replaces the starting one, so the starting orbit agrees with what is held.
    start[element] = held[element];
  }
  bool all = true;
  for (bool f : options.settings.fixed) all = all && f;
  if (all) {
    problem = "--fix holds all seven elements: there is nothing left to fit";
    return false;
  }
  // Elements that are not held are 0 in fixed_values, so read it together with the flags. Both
  // assignments come before the model check and remain even when that check fails.
  options.fixed_values = FromArray(held);
  options.start = FromArray(start);
  // The held values must lie in the model even without a start.
  ElementArray probe = ToArray(OrbitElements{1, 0, 0, 1, 0, 0, 0});
  // The probe begins as a valid orbit (period 1, eccentricity 0, axis 1), so only a held value can
  // fail. Holding eccentricity=1.2 changes that one entry and is refused.
  for (int k = 0; k < kFitElementCount; ++k)
    if (options.settings.fixed[k]) probe[k] = held[k];
  problem = ElementsProblem(FromArray(probe), "--fix: the held");
  return problem.empty();
}

}  // namespace fit_held

bool ReadHeldElements(const std::vector<std::string>& fix, ElementFlags& fixed, OrbitElements& values,
                      std::string& problem) {
  FitWords words;
  words.fix = fix;
  FitOptions options;
  // On failure the caller's `fixed` and `values` stay untouched; only `problem` is written.
  if (!fit_held::ReadHeld(words, options, problem)) return false;
  fixed = options.settings.fixed;
  values = options.fixed_values;
  return true;
}
