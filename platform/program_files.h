// Where the program's own files are: next to the running program in the
// build tree, under <its directory>/../share/orbitplot and ../lib/orbitplot
// once installed. Never the current directory or a search path.
#pragma once

#include <string>
#include <vector>

// The directory of the running program, "" when /proc does not tell.
std::string ProgramDirectory();

// The places a data file `name` of the program is looked for, in order:
// <dir>/share/orbitplot/NAME (the build tree), <dir>/../share/orbitplot/NAME
// (installed). Empty when the program's directory is unknown.
std::vector<std::string> SharedFileCandidates(const std::string& name);

// The first of SharedFileCandidates(name) that is there; "" when none is.
std::string FindSharedFile(const std::string& name);
