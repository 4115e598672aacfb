// The epochs an animation showed, written after graphics have closed as the
// ephemeris command writes them, so that the numbers the plot flashed by are
// kept.
#pragma once

#include "app/output/ephemeris_format.h"
#include "orbit/elements.h"

// Writes to standard output the table (or CSV) of the `passes` epochs first,
// first + step, ... (added up as the stepping adds them) for `elements`,
// theta in the frame of the elements. Returns 0, or 4 when the output cannot
// be written (said on standard error, except for a reader that has gone).
int WriteShownEpochs(const OrbitElements& elements, Real first, Real step, long long passes,
                     const RowFormat& format);
