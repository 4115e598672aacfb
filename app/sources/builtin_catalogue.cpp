/*
 * Supplies the catalogue when a command names a star but no source for its orbit.
 * ImplyBuiltInCatalogue edits the word list before it is parsed, so the path goes through the same
 * option handling as one typed by the user.
 */
#include "app/sources/builtin_catalogue.h"

#include <CLI/CLI.hpp>

#include "platform/program_files.h"

#ifndef ORBITPLOT_CATALOGUE_FILE
// The build may define the file name and the edition; they are separate macros, so change both
// together.
#define ORBITPLOT_CATALOGUE_FILE "orb6-formatted-2024.txt"
#endif
#ifndef ORBITPLOT_CATALOGUE_EDITION
#define ORBITPLOT_CATALOGUE_EDITION "2024"
#endif

namespace {

// CLI11 keeps long names without their dashes, hence the prefix before comparing.
bool Takes(CLI::App& command, const std::string& name) {
  for (CLI::Option* option : command.get_options())
    for (const std::string& long_name : option->get_lnames())
      if ("--" + long_name == name) return true;
  return false;
}

std::string LookedIn() {
  std::string places;
  for (const std::string& path : SharedFileCandidates(BuiltInCatalogueName()))
    places += (places.empty() ? "" : " nor ") + path;
  return places.empty() ? "the program's directory is unknown" : "neither " + places + " is there";
}

}  // namespace

std::string BuiltInCatalogueName() { return ORBITPLOT_CATALOGUE_FILE; }

std::string BuiltInCataloguePath() { return FindSharedFile(BuiltInCatalogueName()); }

std::string BuiltInCatalogueText() {
  std::string text = "catalogue: the " ORBITPLOT_CATALOGUE_EDITION
                     " copy of the Sixth Orbit Catalog (" + BuiltInCatalogueName() + "), ";
  std::string path = BuiltInCataloguePath();
  return text + (path.empty() ? "not installed: " + LookedIn() : path);
}

void ImplyBuiltInCatalogue(CLI::App& command, const std::map<std::string, int>& seen,
                           std::vector<std::string>& words, std::string& problem) {
  if (!Takes(command, "--orb6") || !Takes(command, "--star") || !seen.count("--star")) return;
  // Any one of these, even a single element, counts as a source and leaves the words unchanged.
  for (const char* source : {"--orb6", "--elements", "--period", "--periastron", "--eccentricity",
                             "--axis", "--inclination", "--node", "--longitude"})
    if (seen.count(source)) return;
  std::string path = BuiltInCataloguePath();
  if (path.empty()) {
    // A problem found earlier is kept.
    if (problem.empty())
      problem = "--star needs --orb6 FILE or --elements FILE: the catalogue that comes with the "
                "program is not installed (" + LookedIn() + ")";
    return;
  }
  // Joined with = as one word, so a path with spaces stays whole.
  words.push_back("--orb6=" + path);
}
