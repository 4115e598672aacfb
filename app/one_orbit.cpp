/*
 * Decides which of three sources gives the orbit of a star, tested in a fixed order: a catalogue
 * file, an elements file, then the seven options. Options that belong to another source are
 * refused before a file is read, and the first refusal found is the one reported. Success leaves
 * the orbit in elements; a false return leaves the reason in problem, while warnings may grow
 * either way.
 */
#include "app/one_orbit.h"

#include <vector>

#include "app/elements_file.h"
#include "app/orb6_source.h"

bool ReadOneOrbit(const ElementOptions& options, const TextOption& star, OrbitElements& elements,
                  std::string& name, std::string& problem, Warnings& warnings, std::string* reference) {
  name.clear();
  if (reference) reference->clear();
  if (options.reference.Given() && !options.orb6_file.Given()) {
    problem = "--ref needs --orb6 FILE";
    return false;
  }
  if (options.orb6_file.Given()) {
    if (std::string given = ElementsGivenWith(options, "--orb6 (the catalogue gives the elements)");
        !given.empty()) {
      problem = given;
      return false;
    }
    if (options.elements_file.Given()) {
      problem = "--elements and --orb6 cannot be used together";
      return false;
    }
    if (!star.Given()) {
      problem = "--orb6 needs --star ID: the star of the catalogue";
      return false;
    }
    Orb6Orbit orbit;
    std::vector<std::string> notes;
    bool chosen = ChooseOrb6Orbit(options.orb6_file.text, star.text, options.reference.text, orbit,
                                  problem, notes);
    // The notes are handed on before the result is tested, so lines skipped as unusable are still
    // reported when no orbit could be chosen.
    warnings.insert(warnings.end(), notes.begin(), notes.end());
    if (!chosen) return false;
    if (std::string no_theta = Orb6NoThetaRhoText(orbit); !no_theta.empty())
      warnings.push_back(Orb6Name(orbit) + " " + orbit.reference + ": " + no_theta);
    elements = Orb6Elements(orbit);
    name = Orb6Name(orbit);
    if (reference) *reference = orbit.reference;
    return true;
  }
  if (options.elements_file.Given()) {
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
    elements = row.elements;
    name = row.name;
    return true;
  }
  if (star.Given()) {
    problem = "--star needs --elements FILE or --orb6 FILE";
    return false;
  }
  std::vector<std::string> missing;
  // An empty problem means success at the end, so text left over from the caller must go first.
  problem.clear();
  ReadElements(options, elements, missing, problem, warnings);
  // Missing options come before an unreadable value: this text replaces whatever ReadElements left
  // in problem.
  if (!missing.empty()) {
    problem = MissingOptionsText(missing, "(or --elements FILE --star NAME)");
    return false;
  }
  return problem.empty();
}
