#include "app/one_orbit.h"

#include <vector>

#include "app/elements_file.h"

void AddStarOption(CLI::App& command, TextOption& star) {
  AddTextOption(command, "--star", star, "NAME", "the orbit of that name in --elements FILE")
      ->group("elements (or --elements FILE)");
}

bool ReadOneOrbit(const ElementOptions& options, const TextOption& star, OrbitElements& elements,
                  std::string& name, std::string& problem, Warnings& warnings) {
  name.clear();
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
    problem = "--star needs --elements FILE";
    return false;
  }
  std::vector<std::string> missing;
  problem.clear();
  ReadElements(options, elements, missing, problem, warnings);
  if (!missing.empty()) {
    problem = MissingOptionsText(missing, "(or --elements FILE --star NAME)");
    return false;
  }
  return problem.empty();
}
