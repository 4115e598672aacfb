// The parts of `orbitplot ephemeris` that its files share: its reports and
// the runs of each source of elements.
#pragma once

#include <string>
#include <vector>

#include "app/commands/ephemeris_cmd.h"
#include "app/output/ephemeris_list.h"
#include "app/output/exit_codes.h"
#include "app/output/run_errors.h"
#include "app/run/orbitplot.h"
#include "app/sources/elements_file.h"
#include "catalog/units.h"
#include "orbit/orbitutil.h"
#include "orbit/uncertainty.h"
#include "platform/text_file.h"

namespace ephemeris_cmd {

// On standard error, after the command's name.
void ReportProblem(const std::string& problem);
[[noreturn]] void EphemerisRunError(int code, uint32_t place, const std::string& reason);
// The problem and where the options are listed; returns the exit code 2.
int UsageProblem(const std::string& problem);
// The output's write failed with `error` (errno); returns the exit code 4.
int CannotWrite(int error);

// Warnings when an epoch lies so many periods from the periastron that its
// phase is noise.
void WarnOfLostPhase(const OrbitElements& el, const EpochRun& run, const std::string& where);

// Rows of `samples` positions each beyond kMaxSampledPositions: the
// problem, else empty.
std::string TooManyPositions(long long rows, int samples);

// The one orbit of `options` (its elements and errors), under a table
// header that names `source` when given.
int RunOneOrbit(const EphemerisOptions& options, long long rows, std::vector<Real> chunk_starts,
                const std::string& source = "");

// A fault of `orbit` at `epoch` reported, the orbit marked failed.
void ReportRowFault(const std::string& path, Orbit& orbit, int fault, Real epoch);

// The rows of the orbits of --elements FILE, of all or of --star's.
int RunElementsFile(const EphemerisOptions& options, long long rows, std::vector<Real> chunk_starts);

// The catalogue's errors of `orbit`, with those the options give in their
// place; the catalogue's errors that cannot be used are named in `problems`.
ElementErrors Orb6ErrorsOf(const Orb6Orbit& orbit, const EphemerisOptions& options,
                           std::vector<std::string>& problems);

// The rows of the catalogue's orbit of --star, and of every orbit of it.
int RunOrb6Star(const EphemerisOptions& options, long long rows, const std::vector<Real>& chunk_starts);
int RunOrb6Catalogue(const EphemerisOptions& options, long long rows,
                     const std::vector<Real>& chunk_starts);

// The medians and intervals of the positions of --posterior's samples at
// each of the `rows` epochs.
int RunPosteriorEphemeris(const EphemerisOptions& options, long long rows);

}  // namespace ephemeris_cmd
