/*
 * Settles on one orbit from one of three sources, tried in order: the catalogue, an elements file,
 * then the typed element options. The first two also fill the name and the names the star goes by.
 * Each branch ends by handing its source's errors to one shared routine, which merges them with
 * the error options into the sampling plan. A wrapper copies the result into separate outputs for
 * callers that want only some of it.
 */
#include "app/sources/one_orbit.h"

#include <cmath>
#include <vector>

#include "app/sources/elements_file.h"
#include "app/sources/orb6_source.h"
#include "app/sources/star_names_source.h"
#include "platform/text_file.h"

bool ReadOrbitSampling(const ElementOptions& elements, const SamplingOptions& sampling,
                       const OrbitSource& source, SamplingPlan& plan, std::string& problem,
                       Warnings& warnings) {
  plan = SamplingPlan();
  if (sampling.uncertainty && source.catalogue == nullptr) {
    problem = "--uncertainty needs --orb6 FILE (other elements are drawn whenever they have errors)";
    return false;
  }
  ElementErrors typed;
  if (!ReadElementErrors(elements, typed, problem) || !ReadSampling(sampling, plan, problem))
    return false;
  // The loops below rely on one element order throughout: index k means the same element in
  // options, given, errors and values.
  const std::vector<const TextOption*> options = ErrorOptions(elements);
  std::array<bool, kElementCount> given{};
  for (size_t k = 0; k < options.size(); ++k) given[k] = options[k]->Given();
  ElementVector errors{};
  if (source.row_errors != nullptr) errors = AsVector(*source.row_errors);
  // The catalogue's errors are drawn when asked, as orbitplot ephemeris
  // --orb6 draws them; each error option replaces its element's, whose
  // faults then go unsaid.
  bool asked = false;
  std::string star;
  if (const Orb6Orbit* orbit = source.catalogue) {
    // Without any of these options a catalogue orbit keeps errors of 0, so its formal errors are
    // neither read nor warned about.
    asked = sampling.uncertainty || sampling.samples.Given() || sampling.seed.Given() ||
            FirstErrorGiven(elements) != nullptr;
    star = TextFileName(source.catalogue_file) + ":" + std::to_string(orbit->line) + ": " +
           Orb6Name(*orbit) + " " + orbit->reference + ": ";
    if (asked) {
      std::vector<std::string> problems;
      errors = AsVector(Orb6ErrorsWith(*orbit, given, typed, &problems));
      for (const std::string& p : problems) warnings.push_back(star + p);
    }
  }
  const ElementVector values = AsVector(typed);
  // Whether the option was given decides: a row's error of 0.3 becomes 0.1 when 0.1 is typed and
  // stays 0.3 when the option is left out.
  for (size_t k = 0; k < options.size(); ++k)
    if (given[k]) errors[k] = values[k];
  plan.errors = ErrorsFromVector(errors);
  // Comes after the replacement above, so the correlations are joined to the final errors. With
  // all errors 0 they are not tried and cannot fail the orbit.
  if (source.row_correlations != nullptr && HasErrors(plan.errors) &&
      !SetCorrelatedErrors(plan, plan.errors, *source.row_correlations)) {
    problem = "the correlations of the orbit's errors are not those of any errors (not positive definite)";
    return false;
  }
  if (HasErrors(plan.errors)) return true;
  // Nothing to draw is still a success. A catalogue orbit whose errors were asked for gets one
  // warning under its name; otherwise --samples and --seed are each named if given.
  if (asked) {
    warnings.push_back(star + "no element has an error, in the catalogue or the options, so nothing is drawn");
  } else {
    for (const TextOption* option : {&sampling.samples, &sampling.seed})
      if (option->Given())
        warnings.push_back(option->Name() + ": no element has an error, so nothing is drawn");
  }
  return true;
}

bool ChooseOneOrbit(const ElementOptions& options, const TextOption& star, const SamplingOptions* sampling,
                    ChosenOrbit& chosen, std::string& problem, Warnings& warnings) {
  chosen = ChosenOrbit();
  // The errors of the source chosen, when they are wanted.
  auto errors_of = [&](const OrbitSource& source) {
    return sampling == nullptr || ReadOrbitSampling(options, *sampling, source, chosen.plan, problem, warnings);
  };
  if (!CheckCatalogueOptions(options, nullptr, problem)) return false;
  if (options.orb6_file.Given()) {
    if (!star.Given()) {
      problem = "--orb6 needs --star ID: the star of the catalogue";
      return false;
    }
    Orb6Orbit orbit;
    std::vector<std::string> notes;
    bool found = ChooseOrb6Orbit(options.orb6_file.text, star.text, options.reference.text, orbit,
                                 problem, notes);
    // Passed on before the result is tested, so the notes are shown even when no orbit was found.
    warnings.insert(warnings.end(), notes.begin(), notes.end());
    if (!found) return false;
    if (std::string no_theta = Orb6NoThetaRhoText(orbit); !no_theta.empty())
      warnings.push_back(TextFileName(options.orb6_file.text) + ":" + std::to_string(orbit.line) + ": " +
                         Orb6Name(orbit) + " " + orbit.reference + ": " + no_theta);
    chosen.elements = Orb6Elements(orbit);
    chosen.name = ShownStarName(star.text, orbit);
    chosen.rule.AddName(star.text);
    chosen.rule.AddOrbit(orbit, &InstalledStarNames().names);
    chosen.catalogue = orbit;
    return errors_of({nullptr, &*chosen.catalogue, options.orb6_file.text});
  }
  if (options.elements_file.Given()) {
    if (options.elements_file.text.empty()) {
      problem = "--elements needs a file name";
      return false;
    }
    // Only the elements themselves are refused; the error options are not in this list, because
    // they may replace the row's errors.
    for (const TextOption* option : {&options.period, &options.periastron, &options.eccentricity,
                                     &options.axis, &options.inclination, &options.node,
                                     &options.longitude})
      if (option->Given()) {
        problem = option->Name() + " cannot be used with --elements (the file gives the elements)";
        return false;
      }
    ElementsFileRow row;
    if (!ChooseOrbitOfFile(options.elements_file.text, star.Given(), star.text, row, problem, warnings))
      return false;
    chosen.elements = row.elements;
    chosen.name = row.name;
    if (star.Given()) chosen.rule.AddName(star.text);
    chosen.rule.AddName(row.name);
    chosen.row = std::move(row);
    // `row` has been moved from, so its errors and correlations are reached through `chosen`.
    const ElementsFileRow& r = *chosen.row;
    return errors_of({&r.errors, nullptr, "", r.has_correlations ? &r.correlations : nullptr});
  }
  if (star.Given()) {
    problem = "--star needs --elements FILE or --orb6 FILE";
    return false;
  }
  std::vector<std::string> missing;
  // Cleared because the return below takes any text left here as a failure. Missing options are
  // looked at first, and their message replaces that of a bad value.
  problem.clear();
  ReadElements(options, chosen.elements, missing, problem, warnings);
  if (!missing.empty()) {
    problem = MissingOptionsText(missing, "(or --elements FILE --star NAME)");
    return false;
  }
  return problem.empty() && errors_of({});
}

bool ReadOneOrbit(const ElementOptions& options, const TextOption& star, OrbitElements& elements,
                  std::string& name, std::string& problem, Warnings& warnings, std::string* reference,
                  const SamplingOptions* sampling, SamplingPlan* plan, StarRule* rule,
                  Orb6Orbit* catalogue, std::optional<VelocityElements>* velocity) {
  ChosenOrbit chosen;
  // Errors are read only when both `sampling` and `plan` are given; with either one null, the
  // sampling options are not looked at here.
  const bool read =
      ChooseOneOrbit(options, star, plan != nullptr ? sampling : nullptr, chosen, problem, warnings);
  // The outputs are written even when the choice failed, and may then be empty or partly filled,
  // so the return value has to be checked before they are used.
  elements = chosen.elements;
  name = chosen.name;
  if (reference) *reference = chosen.catalogue ? chosen.catalogue->reference : "";
  if (plan != nullptr && sampling != nullptr) *plan = chosen.plan;
  if (rule) *rule = chosen.rule;
  // Left untouched when the orbit is not the catalogue's, unlike `reference` and `velocity`, which
  // are emptied when there is nothing to give.
  if (catalogue && chosen.catalogue) *catalogue = *chosen.catalogue;
  if (velocity) {
    velocity->reset();
    if (chosen.row && chosen.row->has_velocity) *velocity = chosen.row->velocity;
  }
  return read;
}
