#include "app/commands/ephemeris_parts.h"

#include <sys/stat.h>

#include <algorithm>

namespace ephemeris_cmd {

namespace {

// A catalogue orbit whose errors leave too few samples: its rows stand
// without their uncertainty.
void ReportNoSpread(const std::string& path, const Orbit& orbit, const std::string& name) {
  SampleWork work;
  std::string problem;
  DrawSamples(orbit.elements, *orbit.sampling, work, problem);
  ReportProblem(TextFileName(path) + ":" + std::to_string(orbit.line) + ": " + name + ": " +
                problem + "; its rows are written without their uncertainty");
}

// Orbits computed together: the catalogue is read a batch at a time, so
// that memory does not grow with it.
constexpr size_t kOrb6Batch = 8192;

// An upper bound on the orbits of a catalogue file of `bytes`: a line of
// the text version is 264 characters, an orbit of the listing more.
long long MostOrbitsIn(long long bytes) { return bytes / 150 + 1; }

}  // namespace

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

}  // namespace ephemeris_cmd
