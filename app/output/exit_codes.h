// The exit codes of the program, in one table: the ways out the platform
// takes itself (platform/runerror.h: 0, 1 graphics not initialized, 3 end
// of input in the dialogue, 4 a file that cannot be written, 255
// Ctrl-Break, and the run-time error codes 106, 200, 205, 207), and those
// of the commands below.
#pragma once

#include "platform/runerror.h"

inline constexpr int kExitUsage = 2;            // a mistake on the command line, or a file that cannot be used
inline constexpr int kExitSomeRowsFailed = 5;   // some rows of a file failed, each reported; the others written
inline constexpr int kExitFitNotConverged = 6;  // fit: the orbit where the fit stopped is written
inline constexpr int kExitInternal = 70;        // out of memory, or a failure of the program itself
