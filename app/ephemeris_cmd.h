// `orbitplot ephemeris`: positions for a run of epochs as a table or CSV,
// without dialogue or graphics.
#pragma once

#include <string>
#include <vector>

// args are the arguments after "ephemeris". Writes to standard output;
// returns the exit code (0, 2 for a bad option, or a run-time error code).
int RunEphemerisCommand(const std::vector<std::string>& args);
