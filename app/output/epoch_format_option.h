// --epoch-format FORMAT, as every command that writes epochs reads it.
#pragma once

#include <string>

#include "app/cli/command_line.h"
#include "app/output/ephemeris_format.h"

// year, jd, mjd or iso, in any case, into `format` (left as it is when the
// option is not given); false with `problem` for another word.
bool ReadEpochFormat(const TextOption& option, EpochFormat& format, std::string& problem);
