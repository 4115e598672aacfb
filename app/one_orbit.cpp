#include "app/one_orbit.h"

#include <cctype>
#include <vector>

#include "app/elements_file.h"
#include "platform/text_file.h"

namespace {

std::string Trimmed(const std::string& text) {
  size_t begin = text.find_first_not_of(" \t"), end = text.find_last_not_of(" \t");
  return begin == std::string::npos ? "" : text.substr(begin, end - begin + 1);
}

bool SameNameIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t k = 0; k < a.size(); ++k)
    if (std::tolower(static_cast<unsigned char>(a[k])) != std::tolower(static_cast<unsigned char>(b[k])))
      return false;
  return true;
}

bool OrbitFromFile(const std::string& path, const TextOption& star, ElementsFileRow& chosen,
                   std::string& problem, Warnings& warnings) {
  std::vector<ElementsFileRow> rows;
  if (!ReadElementsFile(path, rows, problem)) return false;
  std::vector<const ElementsFileRow*> usable;
  for (const ElementsFileRow& row : rows)
    if (row.problem.empty()) usable.push_back(&row);
  if (!star.Given()) {
    if (usable.size() == 1) {
      chosen = *usable[0];
    } else {
      problem = "--elements needs --star NAME to choose one of the " + std::to_string(usable.size()) +
                " orbits of " + TextFileName(path);
      return false;
    }
  } else {
    std::string wanted = Trimmed(star.text);
    const ElementsFileRow* found = nullptr;
    std::vector<std::string> names;
    for (const ElementsFileRow& row : rows) {
      names.push_back(row.name);
      if (found == nullptr && SameNameIgnoringCase(Trimmed(row.name), wanted)) found = &row;
    }
    if (found == nullptr) {
      problem = "no orbit named '" + wanted + "' in " + TextFileName(path);
      std::string nearest = NearestName(wanted, names);
      if (!nearest.empty()) problem += "; did you mean '" + nearest + "'?";
      return false;
    }
    if (!found->problem.empty()) {
      problem = TextFileName(path) + ":" + std::to_string(found->line) + ": " + found->problem;
      return false;
    }
    chosen = *found;
  }
  for (const std::string& warning : chosen.warnings)
    warnings.push_back(TextFileName(path) + ":" + std::to_string(chosen.line) + ": " + warning);
  return true;
}

}  // namespace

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
    if (!OrbitFromFile(options.elements_file.text, star, row, problem, warnings)) return false;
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
