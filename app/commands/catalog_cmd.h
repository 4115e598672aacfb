// `orbitplot catalog`: the orbits of an ORB6 file, all of them or those of
// one star, one line each, and which one --star would take.
#pragma once

#include <string>

#include "app/cli/command_line.h"

struct CatalogWords {
  TextOption orb6_file, star, reference;
  bool csv = false;
  bool strict = false;
};

struct CatalogOptions {
  std::string orb6_file;
  std::string star;       // empty: every orbit
  std::string reference;  // empty: any
  bool csv = false;
  bool strict = false;    // a line that cannot be read fails the listing of every orbit
};

CLI::App* AddCatalogCommand(CLI::App& program, CatalogWords& words);

// False with `problem` (exit code 2).
bool ReadCatalogOptions(const CatalogWords& words, CatalogOptions& options, std::string& problem);

// Lists the orbits on standard output. Returns 0; 2 when the file cannot be
// read or no orbit matches; 4 when the output cannot be written; 5 when
// lines of the file cannot be used (each reported on standard error, the
// others listed).
int RunCatalog(const CatalogOptions& options);
