// The copy of the Sixth Orbit Catalog that comes with the program, taken
// when a command is given --star without --orb6 or --elements.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "app/cli/command_line.h"

// The file's name under share/orbitplot: "orb6-formatted-2024.txt".
std::string BuiltInCatalogueName();

// Its path, found next to the program (the build tree) or under
// ../share/orbitplot (installed); "" when it is in neither place.
std::string BuiltInCataloguePath();

// For --version: "catalogue: the 2024 copy of the Sixth Orbit Catalog
// (orb6-formatted-2024.txt), PATH", or where it was looked for in vain.
std::string BuiltInCatalogueText();

// Adds "--orb6=PATH" of the built-in catalogue to the words CLI11 will
// parse when `command` takes --orb6 and was given --star but no --orb6, no
// --elements and none of the seven elements (`seen` counts the options
// given). Sets `problem` when the catalogue is needed and not installed.
void ImplyBuiltInCatalogue(CLI::App& command, const std::map<std::string, int>& seen,
                           std::vector<std::string>& words, std::string& problem);
