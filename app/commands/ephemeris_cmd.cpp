/*
 * Runs the command once its options are read. RunEphemeris first walks the epochs to count the
 * rows and find where each chunk starts, then hands both to the runner for the source in use.
 * RunOneOrbit handles elements typed as options: it makes its checks and computes a first row, and
 * only then writes a header and the computed pieces. The small report helpers also serve the other
 * runners, which reach them through ephemeris_parts.h.
 */
#include "app/commands/ephemeris_parts.h"
#include "orbit/element_check.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace ephemeris_cmd {

namespace {

// Places named in the run-time error report of this command.
constexpr uint32_t kPlaceEphemerisRow = 0x0008'0020;
constexpr uint32_t kPlaceEphemerisHeader = 0x0008'0010;
constexpr uint32_t kPlaceEccentricityCheck = 0x0005'0010;

// Why the first row faulted, for its report.
std::string FirstRowReason(const OrbitElements& el, Real epoch) {
  if (el.period == 0) return ": the period is 0";
  return " at epoch " + ShortestRealText(epoch);
}

}  // namespace

void ReportProblem(const std::string& problem) {
  std::fprintf(stderr, "orbitplot ephemeris: %s\n", problem.c_str());
}

[[noreturn]] void EphemerisRunError(int code, uint32_t place, const std::string& reason) {
  CommandRunError("orbitplot ephemeris", code, place, reason);
}

int UsageProblem(const std::string& problem) {
  std::fprintf(stderr, "orbitplot ephemeris: %s\n(orbitplot ephemeris --help lists the options)\n",
               problem.c_str());
  return kExitUsage;
}

int CannotWrite(int error) {
  // EPIPE means that the reader of a pipe has gone, as when `head` has its lines. That ends the
  // run without a message, but still with the exit code for failed output.
  if (error != EPIPE) ReportProblem(std::string("cannot write the output: ") + std::strerror(error));
  return kExitCannotWrite;
}

void WarnOfLostPhase(const OrbitElements& el, const EpochRun& run, const std::string& where) {
  for (const std::string& warning : LostPhaseWarnings(el, run)) ReportProblem(where + warning);
}

// ---------------------------------------------------------------------------
// One orbit from the options

std::string TooManyPositions(long long rows, int samples) {
  // Dividing the limit avoids the product rows * samples, which could overflow. Rounding down
  // loses nothing: were the limit 1000, 300 samples would give 1000 / 300 = 3, so 3 rows (900
  // positions) pass and 4 (1200) do not. `samples` must be above 0.
  if (rows <= kMaxSampledPositions / samples) return "";
  return std::to_string(rows) + " rows of " + std::to_string(samples) +
         " samples each are more than " + std::to_string(kMaxSampledPositions) +
         " positions; use fewer epochs or --samples";
}

// `chunk_starts` is taken by value because a sampled run fills it again for another chunk size.
int RunOneOrbit(const EphemerisOptions& options, long long rows, std::vector<Real> chunk_starts,
                const std::string& source) {
  const OrbitElements& el = options.elements;
  if (std::string problem = EccentricityProblem(el.eccentricity); !problem.empty())
    EphemerisRunError(kErrorInvalidFloatOp, kPlaceEccentricityCheck, ": " + problem);
  std::vector<Orbit> orbits(1);
  orbits[0].elements = el;
  orbits[0].precession = options.precession;
  const bool sampled = PlanDraws(options.sampling);
  long long chunk_rows = kChunkRows, row_cost = 1;
  if (sampled) {
    if (std::string problem = TooManyPositions(rows, options.sampling.samples); !problem.empty())
      return UsageProblem(problem);
    SampleWork work;
    std::string problem;
    // A trial draw whose samples are dropped at the end of this block: errors that leave too few
    // samples become a usage problem before any output.
    if (!DrawSamples(el, options.sampling, work, problem)) return UsageProblem(problem);
    orbits[0].sampling = std::make_shared<SamplingPlan>(options.sampling);
    row_cost = options.sampling.samples;
    chunk_rows = ChunkRowsFor(row_cost);
    long long walked;
    // The starts from RunEphemeris are spaced kChunkRows apart, so they are walked again to agree
    // with the new `chunk_rows` that MakePieces gets. The row total stays `rows`.
    if (!WalkEpochs(options.epochs, kMaxEphemerisRows, chunk_rows, walked, chunk_starts, problem))
      return UsageProblem(problem);
  }
  WarnOfLostPhase(el, options.epochs, "");

  // The first row before anything is written, so that a fault (a period of
  // 0 faults on every row) leaves no header behind.
  if (rows > 0) {
    EphemerisRow first;
    Real epoch = options.epochs.single ? options.epochs.at : options.epochs.from;
    int fault = ComputeEphemerisRow(el, options.precession, epoch, first);
    if (fault != 0) EphemerisRunError(fault, kPlaceEphemerisRow, FirstRowReason(el, epoch));
  }

  BlockWriter out(STDOUT_FILENO);
  RowFormat format{options.csv ? RowStyle::kCsv : RowStyle::kTable, options.epoch_format, sampled};
  const SamplingPlan* sampling = sampled ? &options.sampling : nullptr;
  if (options.csv) {
    out.Write(CsvHeader(options.epoch_format, "", sampling));
  } else {
    // Faults left from earlier arithmetic are cleared first, so that a code found below belongs to
    // the apparent eccentricity alone.
    ClearArithmeticFaults();
    Real apparent = ApparentEccentricity(el.eccentricity, el.longitude, el.inclination);
    if (int fault = ArithmeticFaultCode())
      EphemerisRunError(fault, kPlaceEphemerisHeader, " in the apparent eccentricity");
    out.Write(TableHeader(options.elements, options.precession, options.epoch_format, apparent,
                          sampling, source));
  }

  RowFault fault{0, 0, 0};
  // The callback writes a piece's text before it looks at the faults, so rows ahead of a fault
  // still go out. It returns false after a fault or a write error. Threads are chosen by
  // positions, not rows: 50 rows of 1000 samples count as 50000.
  ComputePieces(MakePieces(orbits, options.epochs, rows, chunk_starts, chunk_rows, row_cost), orbits,
                options.epochs.step, format,
                SamplingThreads(ThreadsFor(rows * row_cost), row_cost > 1 ? row_cost : 0),
                [&](const Piece&, PieceResult& result) {
                  out.Write(result.text());
                  if (!result.faults.empty()) fault = result.faults.front();
                  return fault.code == 0 && out.error() == 0;
                });
  // Flushed before the fault is reported, because the report says that the earlier rows are
  // written. If the flush fails, the write error decides the exit code instead.
  bool written = out.Flush();
  if (fault.code != 0 && written)
    EphemerisRunError(fault.code, kPlaceEphemerisRow,
                      " at epoch " + ShortestRealText(fault.epoch) + "; the rows before it are written");
  if (!written) return CannotWrite(out.error());
  return kExitOk;
}

}  // namespace ephemeris_cmd

using namespace ephemeris_cmd;

int RunEphemeris(const EphemerisOptions& options) {
  long long rows;
  std::vector<Real> chunk_starts;
  std::string problem;
  if (!WalkEpochs(options.epochs, kMaxEphemerisRows, kChunkRows, rows, chunk_starts, problem))
    return UsageProblem(problem);
  // ReadEphemerisOptions sets the file name of one source at most, and an empty name means that
  // source is not in use.
  if (!options.posterior_file.empty()) return RunPosteriorEphemeris(options, rows);
  if (!options.orb6_file.empty())
    return options.star.empty() ? RunOrb6Catalogue(options, rows, chunk_starts)
                                : RunOrb6Star(options, rows, chunk_starts);
  if (!options.elements_file.empty()) return RunElementsFile(options, rows, chunk_starts);
  return RunOneOrbit(options, rows, chunk_starts);
}
