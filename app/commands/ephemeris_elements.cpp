#include "app/commands/ephemeris_parts.h"

#include <cctype>

namespace ephemeris_cmd {

namespace {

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

}  // namespace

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

namespace {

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

}  // namespace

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

}  // namespace ephemeris_cmd
