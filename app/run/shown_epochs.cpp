/*
 * Recomputes the position at each epoch of a finished run and writes a header and one row per
 * epoch, as CSV or as a table.
 */
#include "app/run/shown_epochs.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "orbit/orbitutil.h"
#include "platform/runerror.h"

int WriteShownEpochs(const OrbitElements& el, Real first, Real step, long long passes,
                     const RowFormat& format) {
  BlockWriter out(STDOUT_FILENO);
  Precession none;
  if (format.style == RowStyle::kCsv) {
    out.Write(CsvHeader(format.epoch, ""));
  } else {
    ClearArithmeticFaults();
    Real apparent = ApparentEccentricity(el.eccentricity, el.longitude, el.inclination);
    out.Write(TableHeader(el, none, format.epoch, apparent));
  }
  Real epoch = first;
  char row_text[kMaxRowText];
  // A write error ends the loop early, whatever number of passes remains.
  for (long long k = 0; k < passes && out.error() == 0; ++k) {
    EphemerisRow row;
    // The animation drew these epochs, so they raise no fault the run
    // would not have reported already.
    ComputeEphemerisRow(el, none, epoch, row);
    out.Write(std::string_view(row_text, static_cast<size_t>(AppendRow(row_text, row, format) - row_text)));
    // Added up as in the stepping loop; first + k * step could round to slightly different epochs.
    epoch = epoch + step;
  }
  if (out.Flush()) return kExitOk;
  if (out.error() != EPIPE)
    std::fprintf(stderr, "orbitplot: cannot write the output: %s\n", std::strerror(out.error()));
  return kExitCannotWrite;
}
