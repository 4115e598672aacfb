#include "app/ephemeris_cmd.h"
// (stub)
int RunEphemerisCommand(const std::vector<std::string>&) { return 0; }
