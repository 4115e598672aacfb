// The orbit of one star, for the commands that draw one: the seven element
// options, a row of an elements file chosen with --star, or the orbit of
// the catalogue (--orb6 FILE --star ID [--ref CODE]).
#pragma once

#include <string>

#include "app/element_options.h"

// The elements from the seven options, from the row of --elements FILE
// named by --star (its case and surrounding blanks not significant; without
// --star, the file's only usable orbit), or from the catalogue orbit that
// --orb6 FILE --star ID [--ref CODE] names. `name` is the row's name or the
// catalogue's ("AGC 1AB"), empty from the options; `reference`, when given,
// the catalogue orbit's reference ("BdH2017"), else emptied. False with
// `problem`: all the missing options named at once, a value that cannot be
// read, a star that is not in the file.
bool ReadOneOrbit(const ElementOptions& options, const TextOption& star, OrbitElements& elements,
                  std::string& name, std::string& problem, Warnings& warnings,
                  std::string* reference = nullptr);
