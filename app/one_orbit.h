// The orbit of one star, for the commands that draw one: the seven element
// options, or a row of an elements file chosen with --star.
#pragma once

#include <string>

#include "app/element_options.h"

// Registers --star NAME with the element options.
void AddStarOption(CLI::App& command, TextOption& star);

// The elements from the seven options, or from the row of --elements FILE
// named by --star (its case and surrounding blanks not significant; without
// --star, the file's only usable orbit). `name` is the row's name, empty
// from the options. False with `problem`: all the missing options named at
// once, a value that cannot be read, a star that is not in the file.
bool ReadOneOrbit(const ElementOptions& options, const TextOption& star, OrbitElements& elements,
                  std::string& name, std::string& problem, Warnings& warnings);
