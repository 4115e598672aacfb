#include "app/commands/ephemeris_cmd.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cctype>
#include <cstring>
#include <sys/stat.h>

#include "app/sources/elements_file.h"
#include "app/output/ephemeris_list.h"
#include "app/run/orbitplot.h"
#include "app/output/run_errors.h"
#include "orbit/uncertainty.h"
#include "catalog/units.h"
#include "orbit/orbitutil.h"
#include "app/output/exit_codes.h"
#include "platform/text_file.h"

namespace {

// Places named in the run-time error report of this command.
constexpr uint32_t kPlaceEphemerisRow = 0x0008'0020;
constexpr uint32_t kPlaceEphemerisHeader = 0x0008'0010;
constexpr uint32_t kPlaceEccentricityCheck = 0x0005'0010;

const char kFooter[] =
    "One row per epoch: the epoch, the position angle theta (degrees), the\n"
    "separation rho (arcseconds) and the eccentric anomaly E (degrees).\n"
    "\n"
    "An epoch is a decimal (Besselian) year 2026.97 or B2026.97, a Julian epoch\n"
    "J2026.97, JD2461397.5, MJD61397.0, a UTC date 2026-12-22 or\n"
    "2026-12-22T21:30[:SS], or now. All become Besselian years:\n"
    "B = 1900.0 + (JD - 2415020.31352) / 365.242198781.\n"
    "A step in days counts 365.242198781 days to the year, a period in days 365.25.\n"
    "\n"
    "An elements file (--elements) is a CSV list of orbits: a header row naming the\n"
    "columns name, period, periastron, eccentricity, axis, inclination, node and\n"
    "longitude in any order (or P, T, e, a, i, Omega, omega; optional ra, dec);\n"
    "values may carry units. It writes name,epoch,theta_deg,rho_arcsec,\n"
    "ecc_anomaly_deg; a bad row (a line longer than 1 MiB among them) is reported\n"
    "on standard error with its line number and the others are written. The list is\n"
    "streamed: the rows come out as it is read, in the same memory at any length.\n"
    "\n"
    "Element errors (--period-err ..., or the file's columns period_err ...\n"
    "longitude_err, blank or . for none) add the columns theta_sigma_deg,\n"
    "rho_sigma_arcsec, theta_lo_deg, theta_hi_deg, rho_lo_arcsec, rho_hi_arcsec:\n"
    "each element drawn --samples times from a normal distribution with its error,\n"
    "independently (the catalogue publishes no correlations), draws with P <= 0,\n"
    "e outside [0, 1) or a < 0 drawn again; the standard deviation of theta\n"
    "(circular) and rho, and their 68 % intervals (theta_lo > theta_hi: across 0).\n"
    "\n"
    "An ORB6 file (--orb6) is the Sixth Orbit Catalog in either layout. With --star\n"
    "(06451-1643, AGC 1AB, HD 48915, ...) one orbit, the best graded and newest of\n"
    "those that match unless --ref names one; without, every orbit that gives theta\n"
    "and rho, as wds,discoverer,reference,epoch,theta_deg,rho_arcsec,\n"
    "ecc_anomaly_deg. Theta is referred to the equinox of each epoch from the\n"
    "catalogue's place and the orbit's equinox (--equinox: another; --no-precession:\n"
    "none). A line that cannot be used is reported with its number and reason.\n"
    "The catalogue's formal errors are drawn when asked for: --uncertainty,\n"
    "--samples, --seed or an error option, which replaces the catalogue's error of\n"
    "its element ('.' is 0).\n"
    "\n"
    "Exit codes: 0 done, 2 bad option, 4 output cannot be written, 5 some rows of\n"
    "an elements file or lines of the catalogue failed, 200/205/207 run-time error\n"
    "(207: an eccentricity outside [0, 1)).";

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
  if (error != EPIPE) ReportProblem(std::string("cannot write the output: ") + std::strerror(error));
  return kExitCannotWrite;
}

// Why the first row faulted, for its report.
std::string FirstRowReason(const OrbitElements& el, Real epoch) {
  if (el.period == 0) return ": the period is 0";
  return " at epoch " + ShortestRealText(epoch);
}

// Warnings when an epoch lies so many periods from the periastron that its
// phase is noise.
void WarnOfLostPhase(const OrbitElements& el, const EpochRun& run, const std::string& where) {
  for (const std::string& warning : LostPhaseWarnings(el, run)) ReportProblem(where + warning);
}

// ---------------------------------------------------------------------------
// One orbit from the options

// Rows of `samples` positions each beyond kMaxSampledPositions: the
// problem, else empty.
std::string TooManyPositions(long long rows, int samples) {
  if (rows <= kMaxSampledPositions / samples) return "";
  return std::to_string(rows) + " rows of " + std::to_string(samples) +
         " samples each are more than " + std::to_string(kMaxSampledPositions) +
         " positions; use fewer epochs or --samples";
}

int RunOneOrbit(const EphemerisOptions& options, long long rows, std::vector<Real> chunk_starts,
                const std::string& source = "") {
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
    if (!DrawSamples(el, options.sampling, work, problem)) return UsageProblem(problem);
    orbits[0].sampling = std::make_shared<SamplingPlan>(options.sampling);
    row_cost = options.sampling.samples;
    chunk_rows = ChunkRowsFor(row_cost);
    long long walked;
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
    ClearArithmeticFaults();
    Real apparent = ApparentEccentricity(el.eccentricity, el.longitude, el.inclination);
    if (int fault = ArithmeticFaultCode())
      EphemerisRunError(fault, kPlaceEphemerisHeader, " in the apparent eccentricity");
    out.Write(TableHeader(options.elements, options.precession, options.epoch_format, apparent,
                          sampling, source));
  }

  RowFault fault{0, 0, 0};
  ComputePieces(MakePieces(orbits, options.epochs, rows, chunk_starts, chunk_rows, row_cost), orbits,
                options.epochs.step, format,
                SamplingThreads(ThreadsFor(rows * row_cost), row_cost > 1 ? row_cost : 0),
                [&](const Piece&, PieceResult& result) {
                  out.Write(result.text());
                  if (!result.faults.empty()) fault = result.faults.front();
                  return fault.code == 0 && out.error() == 0;
                });
  bool written = out.Flush();
  if (fault.code != 0 && written)
    EphemerisRunError(fault.code, kPlaceEphemerisRow,
                      " at epoch " + ShortestRealText(fault.epoch) + "; the rows before it are written");
  if (!written) return CannotWrite(out.error());
  return kExitOk;
}

// ---------------------------------------------------------------------------
// Many orbits from an elements file

// The orbits of the file's rows; a row that cannot be used is reported and
// marked failed.
std::vector<Orbit> OrbitsOf(const std::string& path, const std::vector<ElementsFileRow>& rows,
                            const Precession& common, const SamplingPlan& sampling,
                            const EpochRun& epochs) {
  std::vector<Orbit> orbits(rows.size());
  for (size_t k = 0; k < rows.size(); ++k) {
    const ElementsFileRow& row = rows[k];
    Orbit& orbit = orbits[k];
    orbit.line = row.line;
    std::string where = TextFileName(path) + ":" + std::to_string(row.line) + ": ";
    if (!row.problem.empty()) {
      ReportProblem(where + row.problem + "; row skipped");
      orbit.failed = true;
      continue;
    }
    for (const std::string& warning : row.warnings) ReportProblem(where + warning);
    WarnOfLostPhase(row.elements, epochs, where);
    orbit.elements = row.elements;
    orbit.precession = common;
    orbit.precession.on = row.has_position;
    orbit.precession.ra = row.ra;
    orbit.precession.dec = row.dec;
    orbit.prefix = CsvQuoted(row.name) + ",";
    if (HasErrors(row.errors)) {
      auto plan = std::make_shared<SamplingPlan>(sampling);
      plan->errors = row.errors;
      if (row.has_correlations) SetCorrelatedErrors(*plan, row.errors, row.correlations);
      orbit.sampling = plan;
    }
  }
  return orbits;
}

void ReportRowFault(const std::string& path, Orbit& orbit, int fault, Real epoch) {
  orbit.failed = true;
  if (fault == kFaultTooFewSamples) {
    SampleWork work;
    std::string problem;
    DrawSamples(orbit.elements, *orbit.sampling, work, problem);
    ReportProblem(TextFileName(path) + ":" + std::to_string(orbit.line) + ": " + problem +
                  "; row skipped");
    return;
  }
  ReportProblem(TextFileName(path) + ":" + std::to_string(orbit.line) + ": run-time error " +
                std::to_string(fault) + " (" + FaultName(fault) + ") at epoch " +
                ShortestRealText(epoch) + "; rows of this orbit from there on are missing");
}

// A catalogue orbit whose errors leave too few samples: its rows stand
// without their uncertainty.
void ReportNoSpread(const std::string& path, const Orbit& orbit, const std::string& name) {
  SampleWork work;
  std::string problem;
  DrawSamples(orbit.elements, *orbit.sampling, work, problem);
  ReportProblem(TextFileName(path) + ":" + std::to_string(orbit.line) + ": " + name + ": " +
                problem + "; its rows are written without their uncertainty");
}

// The rows of a list whose name is `star` (case and surrounding blanks not
// significant); false with `problem` when there are none.
bool KeepRowsNamed(const std::string& star, const std::string& path,
                   std::vector<ElementsFileRow>& rows, std::string& problem) {
  auto key = [](const std::string& text) {
    size_t begin = text.find_first_not_of(" \t"), end = text.find_last_not_of(" \t");
    std::string k = begin == std::string::npos ? "" : text.substr(begin, end - begin + 1);
    for (char& c : k) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return k;
  };
  const std::string wanted = key(star);
  std::vector<ElementsFileRow> kept;
  std::vector<std::string> names;
  for (ElementsFileRow& row : rows) {
    names.push_back(row.name);
    if (key(row.name) == wanted) kept.push_back(std::move(row));
  }
  if (kept.empty()) {
    problem = "no orbit named '" + star + "' in " + TextFileName(path);
    std::string nearest = NearestName(star, names);
    if (!nearest.empty()) problem += "; did you mean '" + nearest + "'?";
    return false;
  }
  rows.swap(kept);
  return true;
}

// The rows of one star of a list (--star): few, so the list is read whole
// and its rows of that name kept, as a name that is not there is refused
// before any output, with the nearest one of the list.
int RunElementsStar(const EphemerisOptions& options, long long rows,
                    std::vector<Real> chunk_starts) {
  std::vector<ElementsFileRow> file_rows;
  std::string problem;
  if (!ReadElementsFile(options.elements_file, file_rows, problem)) return UsageProblem(problem);
  if (!KeepRowsNamed(options.star, options.elements_file, file_rows, problem))
    return UsageProblem(problem);
  std::vector<Orbit> orbits = OrbitsOf(options.elements_file, file_rows, options.precession,
                                       options.sampling, options.epochs);

  long long good = 0, sampled = 0;
  for (const Orbit& orbit : orbits) {
    good += orbit.failed ? 0 : 1;
    sampled += !orbit.failed && orbit.sampling ? 1 : 0;
  }
  if (good > 0 && rows > kMaxEphemerisRows / good) {
    return UsageProblem(std::to_string(good) + " orbits of " + std::to_string(rows) +
                        " epochs each are more than " + std::to_string(kMaxEphemerisRows) +
                        " rows; use fewer epochs or split the file");
  }
  // With errors in any row, every row may cost its samples: pieces of fewer
  // rows, so that the work spreads over the threads.
  long long chunk_rows = kChunkRows, row_cost = 1;
  if (sampled > 0) {
    if (std::string many = TooManyPositions(sampled * rows, options.sampling.samples); !many.empty())
      return UsageProblem(many);
    row_cost = options.sampling.samples;
    chunk_rows = ChunkRowsFor(row_cost);
    long long walked;
    if (!WalkEpochs(options.epochs, kMaxEphemerisRows, chunk_rows, walked, chunk_starts, problem))
      return UsageProblem(problem);
  }

  BlockWriter out(STDOUT_FILENO);
  // The header's note says how the rows' errors are drawn: with their
  // correlations when a row gives them.
  const SamplingPlan* noted = &options.sampling;
  for (const Orbit& orbit : orbits)
    if (orbit.sampling && orbit.sampling->factor != nullptr) noted = orbit.sampling.get();
  out.Write(CsvHeader(options.epoch_format, "name,", sampled > 0 ? noted : nullptr));
  ComputePieces(MakePieces(orbits, options.epochs, rows, chunk_starts, chunk_rows, row_cost), orbits,
                options.epochs.step, RowFormat{RowStyle::kCsv, options.epoch_format, sampled > 0},
                SamplingThreads(ThreadsFor((good - sampled) * rows + sampled * rows * row_cost),
                                sampled > 0 ? row_cost : 0),
                [&](const Piece& piece, PieceResult& result) {
                  // A fault in an earlier piece of this orbit: its rows end there.
                  if (piece.orbit_count == 1 && orbits[piece.first_orbit].failed) return true;
                  out.Write(result.text());
                  for (const RowFault& fault : result.faults)
                    ReportRowFault(options.elements_file, orbits[fault.orbit], fault.code, fault.epoch);
                  return out.error() == 0;
                });
  if (!out.Flush()) return CannotWrite(out.error());
  for (const Orbit& orbit : orbits)
    if (orbit.failed) return kExitSomeRowsFailed;
  return kExitOk;
}

// The list is streamed: its header read first (a problem there is a usage
// problem, before any output), then its rows written as their lines are
// read. Each orbit may have up to kMaxEphemerisRows epochs, and up to
// kMaxSampledPositions positions with its samples; the list as a whole has
// no limit, since memory no longer grows with it.
int RunElementsFile(const EphemerisOptions& options, long long rows,
                    std::vector<Real> chunk_starts) {
  if (!options.star.empty()) return RunElementsStar(options, rows, std::move(chunk_starts));
  LineReader reader;
  ElementsListRun run;
  std::string problem;
  if (!OpenElementsFile(options.elements_file, reader, run.layout, problem)) return UsageProblem(problem);
  // The spread's columns are in the header when a row has errors: the
  // lines are read ahead until one has (or the end, or enough lines that
  // the header's error columns stand for the list).
  const bool sampled = HasErrorColumns(run.layout) && ListHasErrors(reader, run.layout, run.held);
  if (sampled) {
    if (std::string many = TooManyPositions(rows, options.sampling.samples); !many.empty())
      return UsageProblem(many);
    run.sampling = &options.sampling;
    run.row_cost = options.sampling.samples;
    run.chunk_rows = ChunkRowsFor(run.row_cost);
    long long walked;
    if (!WalkEpochs(options.epochs, kMaxEphemerisRows, run.chunk_rows, walked, chunk_starts, problem))
      return UsageProblem(problem);
  }
  run.precession = options.precession;
  run.epochs = options.epochs;
  run.rows = rows;
  run.chunk_starts = std::move(chunk_starts);
  run.epoch_format = options.epoch_format;
  run.threads = SamplingThreads(ListThreads(), sampled ? options.sampling.samples : 0);
  BlockWriter out(STDOUT_FILENO);
  // A list whose header has correlation columns draws each row with its
  // own: the header's note says so.
  SamplingPlan noted = options.sampling;
  const CovarianceFactor identity = [] {
    CovarianceFactor f{};
    for (int k = 0; k < kElementCount; ++k) f[k][k] = 1;
    return f;
  }();
  if (HasCorrelationColumns(run.layout)) noted.factor = &identity;
  out.Write(CsvHeader(options.epoch_format, "name,", sampled ? &noted : nullptr));
  int code = WriteElementsList(reader, run, out);
  if (!out.Flush() || code == kExitCannotWrite) return CannotWrite(out.error());
  return code;
}

// ---------------------------------------------------------------------------
// The catalogue

// "AGC 1AB 06451-1643, BdH2017, grade 2, line 3321 of FILE"
std::string Orb6Source(const Orb6Orbit& orbit, const std::string& path) {
  std::string text = Orb6Name(orbit);
  if (!orbit.wds.empty() && text != orbit.wds) text += " " + orbit.wds;
  text += ", " + orbit.reference;
  if (orbit.grade != 0) text += ", grade " + std::to_string(orbit.grade);
  return text + ", line " + std::to_string(orbit.line) + " of " + TextFileName(path);
}

// The catalogue's errors of `orbit`, with those the options give in their
// place; the catalogue's errors that cannot be used are named in `problems`.
ElementErrors Orb6ErrorsOf(const Orb6Orbit& orbit, const EphemerisOptions& options,
                           std::vector<std::string>& problems) {
  // In the order of ElementVector.
  static constexpr Real Orb6Orbit::*kErrorOf[kElementCount] = {
      &Orb6Orbit::period_error,      &Orb6Orbit::periastron_error, &Orb6Orbit::eccentricity_error,
      &Orb6Orbit::axis_error,        &Orb6Orbit::inclination_error, &Orb6Orbit::node_error,
      &Orb6Orbit::longitude_error};
  Orb6Orbit rest = orbit;  // the catalogue's errors the options leave
  for (int k = 0; k < kElementCount; ++k)
    if (options.error_given[static_cast<size_t>(k)]) rest.*kErrorOf[k] = NAN;
  ElementVector errors = AsVector(Orb6ElementErrors(rest, &problems));
  const ElementVector given = AsVector(options.sampling.errors);
  for (size_t k = 0; k < errors.size(); ++k)
    if (options.error_given[k]) errors[k] = given[k];
  return {errors[0], errors[1], errors[2], errors[3], errors[4], errors[5], errors[6]};
}

int RunOrb6Star(const EphemerisOptions& options, long long rows,
                const std::vector<Real>& chunk_starts) {
  Orb6Orbit orbit;
  std::string problem;
  std::vector<std::string> notes;
  bool chosen = ChooseOrb6Orbit(options.orb6_file, options.star, options.reference, orbit, problem, notes);
  for (const std::string& note : notes) ReportProblem(note);
  if (!chosen) return UsageProblem(problem);
  const std::string where = TextFileName(options.orb6_file) + ":" + std::to_string(orbit.line) + ": ";
  if (std::string no_theta = Orb6NoThetaRhoText(orbit); !no_theta.empty())
    ReportProblem(where + Orb6Name(orbit) + " " + orbit.reference + ": " + no_theta);
  EphemerisOptions one = options;
  one.elements = Orb6Elements(orbit);
  one.sampling.errors = ElementErrors();
  if (options.uncertainty) {
    std::vector<std::string> problems;
    one.sampling.errors = Orb6ErrorsOf(orbit, options, problems);
    for (const std::string& p : problems) ReportProblem(where + Orb6Name(orbit) + " " + orbit.reference + ": " + p);
    if (!HasErrors(one.sampling.errors))
      ReportProblem(where + Orb6Name(orbit) + " " + orbit.reference +
                    ": no element has an error, in the catalogue or the options, so nothing is "
                    "drawn");
  }
  std::string warning;
  one.precession = Orb6PrecessionOf(orbit, options.frame, options.orb6_file, warning);
  if (!warning.empty()) ReportProblem(warning);
  if (options.csv) ReportProblem(Orb6FrameText(options.frame));
  return RunOneOrbit(one, rows, chunk_starts, Orb6Source(orbit, options.orb6_file));
}

// Orbits computed together: the catalogue is read a batch at a time, so
// that memory does not grow with it.
constexpr size_t kOrb6Batch = 8192;

// An upper bound on the orbits of a catalogue file of `bytes`: a line of
// the text version is 264 characters, an orbit of the listing more.
long long MostOrbitsIn(long long bytes) { return bytes / 150 + 1; }

int RunOrb6Catalogue(const EphemerisOptions& options, long long rows,
                     const std::vector<Real>& chunk_starts) {
  const std::string& path = options.orb6_file;
  const std::string name = TextFileName(path);
  auto wanted = [&](const Orb6Orbit& orbit) {
    return Orb6HasThetaRho(orbit) &&
           (options.reference.empty() || Orb6HasReference(orbit, options.reference, false));
  };
  const long long most_orbits = rows > 0 ? kMaxEphemerisRows / rows : 0;
  auto too_many = [&](long long orbits) {
    return UsageProblem(std::to_string(orbits) + " orbits of " + std::to_string(rows) +
                        " epochs each are more than " + std::to_string(kMaxEphemerisRows) +
                        " rows; use fewer epochs, --star or --ref");
  };
  // With the uncertainty asked for, every orbit with an error costs its
  // samples, and their positions have a limit of their own.
  const bool sampled_run = options.uncertainty;
  const int samples = options.sampling.samples;
  const long long most_sampled =
      sampled_run && rows > 0 ? kMaxSampledPositions / samples / rows : most_orbits;
  auto has_errors = [&](const Orb6Orbit& orbit) {
    std::vector<std::string> ignored;
    return sampled_run && HasErrors(Orb6ErrorsOf(orbit, options, ignored));
  };
  auto too_many_sampled = [&](long long orbits) {
    return UsageProblem(TooManyPositions(orbits * rows, samples));
  };
  // A file large enough to pass a limit is counted first, so that a run
  // too large is refused before anything is written.
  struct stat info;
  if (rows > 0 && path != "-" && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
      MostOrbitsIn(info.st_size) > std::min(most_orbits, most_sampled)) {
    long long count = 0, count_sampled = 0;
    std::string problem;
    if (!ReadOrb6File(path,
                      [&](const Orb6Orbit& o) {
                        if (!wanted(o) || !Orb6Complete(o)) return true;
                        ++count;
                        count_sampled += has_errors(o);
                        return true;
                      },
                      [](const Orb6BadLine&, const Orb6Orbit&) {}, problem))
      return UsageProblem(problem);
    if (count > most_orbits) return too_many(count);
    if (count_sampled > most_sampled) return too_many_sampled(count_sampled);
  }
  long long chunk_rows = kChunkRows, row_cost = 1;
  std::vector<Real> starts = chunk_starts;
  if (sampled_run) {
    row_cost = samples;
    chunk_rows = ChunkRowsFor(row_cost);
    long long walked;
    std::string problem;
    if (!WalkEpochs(options.epochs, kMaxEphemerisRows, chunk_rows, walked, starts, problem))
      return UsageProblem(problem);
  }

  BlockWriter out(STDOUT_FILENO);
  // The header once the file is known to be the catalogue: with its first
  // orbit, or at its end.
  bool headed = false;
  auto head = [&]() {
    if (headed) return;
    headed = true;
    out.Write(CsvHeader(options.epoch_format, "wds,discoverer,reference,",
                        sampled_run ? &options.sampling : nullptr));
    ReportProblem(Orb6FrameText(options.frame));
  };
  const RowFormat format{RowStyle::kCsv, options.epoch_format, sampled_run};
  std::vector<Orbit> batch;
  std::vector<std::string> batch_names;  // "AGC 1AB BdH2017", for the reports
  long long computed = 0, sampled = 0, batch_sampled = 0, without_theta_rho = 0, incomplete = 0;
  bool some_failed = false, some_bad = false, stopped = false;
  int stop_code = kExitOk;

  auto compute = [&]() {
    if (batch.empty()) return;
    const long long plain = static_cast<long long>(batch.size()) - batch_sampled;
    std::vector<char> spread_reported(batch.size(), 0);  // each orbit's once, not each piece's
    ComputePieces(MakePieces(batch, options.epochs, rows, starts, chunk_rows, row_cost), batch,
                  options.epochs.step, format,
                  SamplingThreads(ThreadsFor(plain * rows + batch_sampled * rows * row_cost),
                                  batch_sampled > 0 ? row_cost : 0),
                  [&](const Piece& piece, PieceResult& result) {
                    if (piece.orbit_count == 1 && batch[piece.first_orbit].failed) return true;
                    out.Write(result.text());
                    for (const RowFault& fault : result.faults) {
                      if (fault.code != kFaultTooFewSamples) {
                        ReportRowFault(path, batch[fault.orbit], fault.code, fault.epoch);
                      } else if (!spread_reported[fault.orbit]) {
                        spread_reported[fault.orbit] = 1;
                        some_failed = true;
                        ReportNoSpread(path, batch[fault.orbit], batch_names[fault.orbit]);
                      }
                    }
                    return out.error() == 0;
                  });
    for (const Orbit& orbit : batch) some_failed = some_failed || orbit.failed;
    batch.clear();
    batch_names.clear();
    batch_sampled = 0;
  };

  std::string problem;
  bool read = ReadOrb6File(
      path,
      [&](const Orb6Orbit& o) {
        if (!Orb6HasThetaRho(o)) {
          ++without_theta_rho;
          return true;
        }
        if (!Orb6Complete(o)) {
          ++incomplete;
          return true;
        }
        if (!wanted(o)) return true;
        if (!o.warning.empty()) ReportProblem(Orb6WarningText(name, o));
        if (++computed > most_orbits) {
          stopped = true;
          stop_code = too_many(computed);
          return false;
        }
        head();
        const std::string where = name + ":" + std::to_string(o.line) + ": ";
        Orbit orbit;
        orbit.line = o.line;
        orbit.elements = Orb6Elements(o);
        std::string warning;
        orbit.precession = Orb6PrecessionOf(o, options.frame, path, warning);
        if (!warning.empty()) ReportProblem(warning);
        WarnOfLostPhase(orbit.elements, options.epochs, where);
        orbit.prefix = CsvQuoted(o.wds) + "," + CsvQuoted(Orb6Name(o)) + "," + CsvQuoted(o.reference) + ",";
        if (sampled_run) {
          orbit.rows_without_spread = true;
          std::vector<std::string> problems;
          ElementErrors errors = Orb6ErrorsOf(o, options, problems);
          for (const std::string& p : problems)
            ReportProblem(where + Orb6Name(o) + " " + o.reference + ": " + p);
          if (HasErrors(errors)) {
            if (++sampled > most_sampled) {
              stopped = true;
              stop_code = too_many_sampled(sampled);
              return false;
            }
            auto plan = std::make_shared<SamplingPlan>(options.sampling);
            plan->errors = errors;
            orbit.sampling = std::move(plan);
            ++batch_sampled;
          }
        }
        batch.push_back(std::move(orbit));
        batch_names.push_back(Orb6Name(o) + " " + o.reference);
        if (batch.size() == kOrb6Batch) compute();
        return out.error() == 0;
      },
      [&](const Orb6BadLine& bad, const Orb6Orbit&) {
        ReportProblem(name + ":" + std::to_string(bad.line) + ": " + bad.designation + ": " +
                      bad.reason + "; line skipped");
        some_bad = true;
      },
      problem);
  if (!stopped) compute();
  if (read) head();
  if (!out.Flush()) return CannotWrite(out.error());
  if (!read) {
    ReportProblem(problem);
    return kExitUsage;
  }
  if (stopped) return stop_code;
  if (without_theta_rho > 0)
    ReportProblem(std::to_string(without_theta_rho) + " orbits of grade 8 or 9 left out: the catalogue gives "
                  "no theta and rho for them (--star computes one)");
  if (incomplete > 0)
    ReportProblem(std::to_string(incomplete) + (incomplete == 1 ? " orbit" : " orbits") +
                  " without every element left out: the catalogue writes '.' for an element of " +
                  (incomplete == 1 ? "it" : "each") + " (orbitplot catalog lists what is missing)");
  if (computed == 0 && !options.reference.empty())
    return UsageProblem("no orbit of " + name + " has the reference '" + options.reference + "'");
  return some_failed || (some_bad && options.strict) ? kExitSomeRowsFailed : kExitOk;
}

bool ReadEpochFormat(const TextOption& option, EpochFormat& format, std::string& problem) {
  if (!option.Given()) return true;
  const std::pair<const char*, EpochFormat> names[] = {
      {"year", EpochFormat::kYear}, {"jd", EpochFormat::kJd}, {"mjd", EpochFormat::kMjd},
      {"iso", EpochFormat::kIso}};
  for (const auto& [name, value] : names)
    if (IsWord(option.text, name)) {
      format = value;
      return true;
    }
  problem = MalformedValue(option, "not an epoch format: use year, jd, mjd or iso");
  return false;
}

}  // namespace

CLI::App* AddEphemerisCommand(CLI::App& program, EphemerisWords& words) {
  CLI::App* command =
      AddCommand(program, "ephemeris", "positions for a run of epochs, as a table or CSV");
  AddElementOptions(*command, words.elements);
  AddEpochOptions(*command, words.epochs);
  AddPrecessionOptions(*command, words.precession);
  AddSamplingOptions(*command, words.sampling);
  const char* output = "output (default: a table under a header that repeats the elements)";
  command->add_flag("--csv", words.csv, "CSV: a header row, then every number in full")->group(output);
  command->add_flag("--strict", words.strict,
                    "--orb6 without --star: a line of the catalogue\nthat cannot be read ends with exit code 5")
      ->group(output);
  AddTextOption(*command, "--epoch-format", words.epoch_format, "FORMAT",
                "the epoch column as a year (default), jd, mjd\nor iso (UTC date and time)")
      ->group(output);
  command->footer(kFooter);
  return command;
}

bool ReadEphemerisOptions(const EphemerisWords& words, EphemerisOptions& options,
                          std::string& problem, Warnings& warnings) {
  options = EphemerisOptions();
  options.csv = words.csv;
  options.strict = words.strict;
  const ElementOptions& el = words.elements;
  std::vector<std::string> missing;
  std::string first_problem;
  const PrecessionOptions& pre = words.precession;
  if (!CheckCatalogueOptions(el, &pre, problem)) return false;
  if (el.star.Given() && !el.orb6_file.Given() && !el.elements_file.Given()) {
    problem = "--star needs --orb6 FILE or --elements FILE";
    return false;
  }
  if (words.sampling.uncertainty && !el.orb6_file.Given()) {
    problem = "--uncertainty needs --orb6 FILE (other elements are drawn whenever they have errors)";
    return false;
  }
  if (el.orb6_file.Given()) {
    // The catalogue's errors are drawn when asked: the whole catalogue
    // sampled costs a hundred times its plain run.
    if (!ReadElementErrors(el, options.sampling.errors, problem)) return false;
    std::vector<const TextOption*> errors = ErrorOptions(el);
    for (size_t k = 0; k < errors.size(); ++k) options.error_given[k] = errors[k]->Given();
    options.uncertainty = words.sampling.uncertainty || words.sampling.samples.Given() ||
                          words.sampling.seed.Given() || FirstErrorGiven(el) != nullptr;
    options.orb6_file = el.orb6_file.text;
    options.star = el.star.text;
    options.reference = el.reference.text;
    if (el.star.Given() && options.star.find_first_not_of(" \t") == std::string::npos) {
      problem = "--star needs a designation: 06451-1643, AGC 1, HD 48915, HIP 32349 or ADS 5423";
      return false;
    }
  } else if (el.elements_file.Given()) {
    options.star = el.star.text;
    if (el.elements_file.text.empty()) {
      problem = "--elements needs a file name";
      return false;
    }
    options.elements_file = el.elements_file.text;
    for (const TextOption* option : {&el.period, &el.periastron, &el.eccentricity, &el.axis,
                                     &el.inclination, &el.node, &el.longitude}) {
      if (option->Given()) {
        problem = option->Name() + " cannot be used with --elements (the file gives the elements)";
        return false;
      }
    }
    if (const TextOption* error = FirstErrorGiven(el)) {
      problem = error->Name() + " cannot be used with --elements (the file gives the errors, in " +
                "columns such as period_err)";
      return false;
    }
    if (words.precession.ra.Given() || words.precession.dec.Given()) {
      problem = "--ra and --dec cannot be used with --elements (give ra and dec columns in the file)";
      return false;
    }
  } else {
    ReadElements(el, options.elements, missing, first_problem, warnings);
    if (first_problem.empty()) ReadElementErrors(el, options.sampling.errors, first_problem);
  }
  size_t element_count = missing.size();
  std::string epoch_problem;
  if (!ReadEpochs(words.epochs, options.epochs, missing, epoch_problem, warnings) &&
      first_problem.empty())
    first_problem = epoch_problem;
  if (!missing.empty()) {
    bool epochs_missing = missing.size() > element_count;
    problem = MissingOptionsText(missing, epochs_missing ? "(or give one epoch with --at)" : "");
    return false;
  }
  if (!first_problem.empty()) {
    problem = first_problem;
    return false;
  }
  if (!ReadPrecession(pre, el.elements_file.Given() || el.orb6_file.Given(), options.precession,
                      problem, warnings) ||
      !ReadEpochFormat(words.epoch_format, options.epoch_format, problem) ||
      !ReadSampling(words.sampling, options.sampling, problem))
    return false;
  if (!el.elements_file.Given() && !el.orb6_file.Given() && !HasErrors(options.sampling.errors)) {
    for (const TextOption* option : {&words.sampling.samples, &words.sampling.seed})
      if (option->Given())
        warnings.push_back(option->Name() + ": no element has an error, so nothing is drawn");
  }
  options.frame.precess = !pre.no_precession;
  options.frame.equinox_given = pre.equinox.Given();
  options.frame.equinox = options.precession.equinox;
  return true;
}

bool ParseEphemerisOptions(const std::vector<std::string>& args, EphemerisOptions& options,
                           std::string& problem) {
  return ParseCommandWords<EphemerisWords, EphemerisOptions>(
      "ephemeris", args, AddEphemerisCommand, ReadEphemerisOptions, options, problem);
}

int RunEphemeris(const EphemerisOptions& options) {
  long long rows;
  std::vector<Real> chunk_starts;
  std::string problem;
  if (!WalkEpochs(options.epochs, kMaxEphemerisRows, kChunkRows, rows, chunk_starts, problem))
    return UsageProblem(problem);
  if (!options.orb6_file.empty())
    return options.star.empty() ? RunOrb6Catalogue(options, rows, chunk_starts)
                                : RunOrb6Star(options, rows, chunk_starts);
  if (!options.elements_file.empty()) return RunElementsFile(options, rows, chunk_starts);
  return RunOneOrbit(options, rows, chunk_starts);
}
