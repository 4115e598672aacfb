// `orbitplot ephemeris`: positions for a run of epochs as a table or CSV,
// without dialogue or graphics.
#pragma once

#include <string>
#include <vector>

#include "orbit/elements.h"
#include "orbit/orbitutil.h"
#include "platform/runerror.h"  // kExitSomeRowsFailed: some rows of a file failed

// args are the arguments after "ephemeris". Writes to standard output;
// returns the exit code: 0, 2 for a bad option (or a run that would never
// end, or too many rows), 4 when the output cannot be written, 5 when some
// rows of an elements file failed. A run-time error (200, 205, 207) leaves
// through RunError after the rows before it.
int RunEphemerisCommand(const std::vector<std::string>& args);

// The most rows one command writes; more is refused before anything is
// computed.
constexpr long long kMaxEphemerisRows = 10'000'000;

// The epochs: from, from + step, ... while <= to, accumulated by addition
// as in the animation; or the one epoch `at`.
struct EpochRun {
  bool single = false;
  Real at = 0;
  Real from = 0;
  Real to = 0;
  Real step = 0;
};

// Referring θ to the equinox of each epoch: Δθ = 0.00557° sin α sec δ
// (t - equinox), applied when `on`.
struct Precession {
  bool on = false;
  Real ra = 0;        // degrees
  Real dec = 0;       // degrees
  Real equinox = 2000;
};

struct EphemerisOptions {
  OrbitElements elements;
  EpochRun epochs;
  Precession precession;
  std::string elements_file;  // empty: the elements come from the options
  bool csv = false;
  bool help = false;
};

// Reads the options (each as "--name value" or "--name=value"). False with
// `problem` naming the option (and the value) when one is unknown, missing,
// given twice or malformed.
bool ParseEphemerisOptions(const std::vector<std::string>& args, EphemerisOptions& options,
                           std::string& problem);

// Epochs of the run, walked by the same additions that compute them: the
// number of rows (0 when from > to), and the epoch that starts every
// `chunk_rows`-th row. False with `problem` when the step cannot move the
// epoch past `to` or the rows would exceed `limit`.
bool WalkEpochs(const EpochRun& run, long long limit, long long chunk_rows, long long& rows,
                std::vector<Real>& chunk_starts, std::string& problem);

struct EphemerisRow {
  Real epoch = 0;
  Real theta = 0;        // degrees, [0, 360)
  Real rho = 0;          // arcseconds
  Real ecc_anomaly = 0;  // degrees
};

// One row by ApparentPosition, with the precession correction when on.
// Returns the arithmetic fault code it raised (200, 205, 207) or 0.
int ComputeEphemerisRow(const OrbitElements& elements, const Precession& precession, Real epoch,
                        EphemerisRow& row);

// "epoch,theta,rho,E\n", each the shortest text that reads back exactly.
std::string CsvRowText(const EphemerisRow& row);

// Writes the CSV rows of `run` (no header) for one orbit to file descriptor
// `fd`, on `threads` threads (1: this thread only). Returns 0, or the
// arithmetic fault code that stopped it after the rows before the fault.
int WriteEphemerisCsvRows(int fd, const OrbitElements& elements, const Precession& precession,
                          const EpochRun& run, unsigned threads);
