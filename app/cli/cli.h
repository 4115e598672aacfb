// The command line.
#pragma once

#include <string>
#include <vector>

// Parses the arguments (without the program name) and runs what they ask for:
// the interactive run, --help, --version or the ephemeris command. Returns
// the exit code. A bad option: usage on stderr, exit code 2.
int OrbitplotMain(const std::vector<std::string>& args);
