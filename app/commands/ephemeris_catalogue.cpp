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

// The rows of every orbit of the catalogue that has θ and ρ (and --ref's
// reference): read, checked against the limits, computed a batch at a time
// and written in the catalogue's order.
class CatalogueRun {
 public:
  CatalogueRun(const EphemerisOptions& options, long long rows, const std::vector<Real>& chunk_starts)
      : options_(options),
        path_(options.orb6_file),
        name_(TextFileName(options.orb6_file)),
        rows_(rows),
        sampled_run_(options.uncertainty),
        samples_(options.sampling.samples),
        most_orbits_(rows > 0 ? kMaxEphemerisRows / rows : 0),
        most_sampled_(sampled_run_ && rows > 0 ? kMaxSampledPositions / samples_ / rows : most_orbits_),
        starts_(chunk_starts),
        out_(STDOUT_FILENO),
        format_{RowStyle::kCsv, options.epoch_format, sampled_run_} {}

  int Run() {
    if (const int code = RefuseTooLarge(); code != kExitOk) return code;
    if (const int code = PlanPieces(); code != kExitOk) return code;
    std::string problem;
    const bool read = ReadOrb6File(
        path_, [&](const Orb6Orbit& o) { return Take(o); },
        [&](const Orb6BadLine& bad, const Orb6Orbit&) {
          ReportProblem(name_ + ":" + std::to_string(bad.line) + ": " + bad.designation + ": " + bad.reason +
                        "; line skipped");
          some_bad_ = true;
        },
        problem);
    if (!stopped_) Compute();
    if (read) Head();
    if (!out_.Flush()) return CannotWrite(out_.error());
    if (!read) {
      ReportProblem(problem);
      return kExitUsage;
    }
    if (stopped_) return stop_code_;
    return Finish();
  }

 private:
  bool Wanted(const Orb6Orbit& orbit) const {
    return Orb6HasThetaRho(orbit) &&
           (options_.reference.empty() || Orb6HasReference(orbit, options_.reference, false));
  }
  // With the uncertainty asked for, every orbit with an error costs its
  // samples, and their positions have a limit of their own.
  bool HasErrorsToSample(const Orb6Orbit& orbit) const {
    std::vector<std::string> ignored;
    return sampled_run_ && HasErrors(Orb6ErrorsOf(orbit, options_, ignored));
  }
  int TooMany(long long orbits) const {
    return UsageProblem(std::to_string(orbits) + " orbits of " + std::to_string(rows_) + " epochs each are more than " +
                        std::to_string(kMaxEphemerisRows) + " rows; use fewer epochs, --star or --ref");
  }
  int TooManySampled(long long orbits) const { return UsageProblem(TooManyPositions(orbits * rows_, samples_)); }

  // A file large enough to pass a limit is counted first, so that a run
  // too large is refused before anything is written.
  int RefuseTooLarge() const {
    struct stat info;
    if (rows_ <= 0 || path_ == "-" || ::stat(path_.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
        MostOrbitsIn(info.st_size) <= std::min(most_orbits_, most_sampled_))
      return kExitOk;
    long long count = 0, count_sampled = 0;
    std::string problem;
    if (!ReadOrb6File(
            path_,
            [&](const Orb6Orbit& o) {
              if (!Wanted(o) || !Orb6Complete(o)) return true;
              ++count;
              count_sampled += HasErrorsToSample(o);
              return true;
            },
            [](const Orb6BadLine&, const Orb6Orbit&) {}, problem))
      return UsageProblem(problem);
    if (count > most_orbits_) return TooMany(count);
    if (count_sampled > most_sampled_) return TooManySampled(count_sampled);
    return kExitOk;
  }

  // The sampled rows cost their samples each: shorter pieces of epochs.
  int PlanPieces() {
    if (!sampled_run_) return kExitOk;
    row_cost_ = samples_;
    chunk_rows_ = ChunkRowsFor(row_cost_);
    long long walked;
    std::string problem;
    if (!WalkEpochs(options_.epochs, kMaxEphemerisRows, chunk_rows_, walked, starts_, problem))
      return UsageProblem(problem);
    return kExitOk;
  }

  // The header once the file is known to be the catalogue: with its first
  // orbit, or at its end.
  void Head() {
    if (headed_) return;
    headed_ = true;
    out_.Write(CsvHeader(options_.epoch_format, "wds,discoverer,reference,",
                         sampled_run_ ? &options_.sampling : nullptr));
    ReportProblem(Orb6FrameText(options_.frame));
  }

  // One orbit of the catalogue read: counted, reported, or put in the batch.
  // False to stop reading.
  bool Take(const Orb6Orbit& o) {
    if (!Orb6HasThetaRho(o)) {
      ++without_theta_rho_;
      return true;
    }
    if (!Orb6Complete(o)) {
      ++incomplete_;
      return true;
    }
    if (!Wanted(o)) return true;
    if (!o.warning.empty()) ReportProblem(Orb6WarningText(name_, o));
    if (++computed_ > most_orbits_) return Stop(TooMany(computed_));
    Head();
    const std::string where = name_ + ":" + std::to_string(o.line) + ": ";
    Orbit orbit;
    orbit.line = o.line;
    orbit.elements = Orb6Elements(o);
    std::string warning;
    orbit.precession = Orb6PrecessionOf(o, options_.frame, path_, warning);
    if (!warning.empty()) ReportProblem(warning);
    WarnOfLostPhase(orbit.elements, options_.epochs, where);
    orbit.prefix = CsvQuoted(o.wds) + "," + CsvQuoted(Orb6Name(o)) + "," + CsvQuoted(o.reference) + ",";
    if (sampled_run_) {
      orbit.rows_without_spread = true;
      std::vector<std::string> problems;
      ElementErrors errors = Orb6ErrorsOf(o, options_, problems);
      for (const std::string& p : problems) ReportProblem(where + Orb6Name(o) + " " + o.reference + ": " + p);
      if (HasErrors(errors)) {
        if (++sampled_ > most_sampled_) return Stop(TooManySampled(sampled_));
        auto plan = std::make_shared<SamplingPlan>(options_.sampling);
        plan->errors = errors;
        orbit.sampling = std::move(plan);
        ++batch_sampled_;
      }
    }
    batch_.push_back(std::move(orbit));
    batch_names_.push_back(Orb6Name(o) + " " + o.reference);
    if (batch_.size() == kOrb6Batch) Compute();
    return out_.error() == 0;
  }
  bool Stop(int code) {
    stopped_ = true;
    stop_code_ = code;
    return false;
  }

  // The rows of the batch, written in order, each fault reported.
  void Compute() {
    if (batch_.empty()) return;
    const long long plain = static_cast<long long>(batch_.size()) - batch_sampled_;
    std::vector<char> spread_reported(batch_.size(), 0);  // each orbit's once, not each piece's
    ComputePieces(MakePieces(batch_, options_.epochs, rows_, starts_, chunk_rows_, row_cost_), batch_,
                  options_.epochs.step, format_,
                  SamplingThreads(ThreadsFor(plain * rows_ + batch_sampled_ * rows_ * row_cost_),
                                  batch_sampled_ > 0 ? row_cost_ : 0),
                  [&](const Piece& piece, PieceResult& result) {
                    if (piece.orbit_count == 1 && batch_[piece.first_orbit].failed) return true;
                    out_.Write(result.text());
                    for (const RowFault& fault : result.faults) {
                      if (fault.code != kFaultTooFewSamples) {
                        ReportRowFault(path_, batch_[fault.orbit], fault.code, fault.epoch);
                      } else if (!spread_reported[fault.orbit]) {
                        spread_reported[fault.orbit] = 1;
                        some_failed_ = true;
                        ReportNoSpread(path_, batch_[fault.orbit], batch_names_[fault.orbit]);
                      }
                    }
                    return out_.error() == 0;
                  });
    for (const Orbit& orbit : batch_) some_failed_ = some_failed_ || orbit.failed;
    batch_.clear();
    batch_names_.clear();
    batch_sampled_ = 0;
  }

  // What was left out, and the exit code of a whole read.
  int Finish() const {
    if (without_theta_rho_ > 0)
      ReportProblem(std::to_string(without_theta_rho_) + " orbits of grade 8 or 9 left out: the catalogue gives "
                    "no theta and rho for them (--star computes one)");
    if (incomplete_ > 0)
      ReportProblem(std::to_string(incomplete_) + (incomplete_ == 1 ? " orbit" : " orbits") +
                    " without every element left out: the catalogue writes '.' for an element of " +
                    (incomplete_ == 1 ? "it" : "each") + " (orbitplot catalog lists what is missing)");
    if (computed_ == 0 && !options_.reference.empty())
      return UsageProblem("no orbit of " + name_ + " has the reference '" + options_.reference + "'");
    return some_failed_ || (some_bad_ && options_.strict) ? kExitSomeRowsFailed : kExitOk;
  }

  const EphemerisOptions& options_;
  const std::string path_, name_;
  const long long rows_;
  const bool sampled_run_;
  const int samples_;
  const long long most_orbits_, most_sampled_;
  std::vector<Real> starts_;
  long long chunk_rows_ = kChunkRows, row_cost_ = 1;
  BlockWriter out_;
  const RowFormat format_;
  bool headed_ = false;
  std::vector<Orbit> batch_;
  std::vector<std::string> batch_names_;  // "AGC 1AB BdH2017", for the reports
  long long computed_ = 0, sampled_ = 0, batch_sampled_ = 0, without_theta_rho_ = 0, incomplete_ = 0;
  bool some_failed_ = false, some_bad_ = false, stopped_ = false;
  int stop_code_ = kExitOk;
};

}  // namespace

int RunOrb6Catalogue(const EphemerisOptions& options, long long rows, const std::vector<Real>& chunk_starts) {
  return CatalogueRun(options, rows, chunk_starts).Run();
}

}  // namespace ephemeris_cmd
