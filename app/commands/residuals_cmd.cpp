/*
 * Compares an orbit with measured positions, radial velocities or both, choosing the path from the
 * options. Positions stream through in batches: chunks of lines are read one after another,
 * computed on several threads and written in input order. The running sums and the count of failed
 * rows are shared by the chunks and are updated in the writing step, not in the computing one. The
 * limit for outliers is known only after the last row, so when a summary is due the residuals are
 * kept in a spool and gone through again at the end.
 */
#include "app/commands/residuals_cmd.h"
#include "app/commands/residuals_parts.h"
#include "app/commands/velocity_residuals.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "app/output/ephemeris_format.h"
#include "app/output/exit_codes.h"
#include "app/output/run_errors.h"
#include "app/run/orbitplot.h"
#include "app/sources/observations_file.h"
#include "platform/cpus.h"
#include "platform/ordered_work.h"
#include "platform/text_file.h"
#include "orbit/element_check.h"

using namespace residuals_cmd;

namespace {

constexpr uint32_t kPlaceEccentricityCheck = 0x0005'0010;
constexpr uint32_t kPlacePeriodCheck = 0x000A'0010;

// The observations beyond 3 RMS the table lists by line; the count is
// always whole.
constexpr long long kListedOutliers = 50;

// A closed pipe, as when the output goes to a pager that was quit, gets no message, but the exit
// code still tells of it.
int CannotWrite(int error) {
  if (error != EPIPE) Report(std::string("cannot write the output: ") + std::strerror(error));
  return kExitCannotWrite;
}

[[noreturn]] void ResidualsRunError(int code, uint32_t place, const std::string& reason) {
  CommandRunError(kTitle, code, place, reason);
}

// ComputeInOrder is given a result type, but the real results stay in each Chunk, so this one is
// empty.
struct NoResult {};

// Copies field by field: an option added for the velocities has no effect until it is copied here
// too.
int RunVelocitiesOf(const ResidualsOptions& options) {
  VelocityResidualsOptions v;
  v.elements = options.elements;
  v.velocity = options.velocity;
  v.rv = options.rv;
  v.orbit_name = options.orbit_name;
  v.csv = options.csv;
  v.summary = options.summary;
  return RunVelocityResiduals(v);
}

}  // namespace

int RunResiduals(const ResidualsOptions& options) {
  // A call that already carries the samples in `posterior` goes past this line, so the file name
  // alone does not send it off again.
  if (!options.posterior_file.empty() && options.posterior == nullptr) return RunResidualsOfPosterior(options);
  if (options.observations.empty()) return RunVelocitiesOf(options);
  // Clearing `rv` in the copy sends the inner call down the positions path and ends the recursion.
  // Failed rows among the positions do not hold back the velocities, but other failures do. The
  // velocities' code wins unless it is kExitOk: failed position rows followed by a velocity run
  // without failures still return kExitSomeRowsFailed.
  if (!options.rv.empty()) {
    ResidualsOptions positions = options;
    positions.rv.clear();
    const int first = RunResiduals(positions);
    if (first != kExitOk && first != kExitSomeRowsFailed) return first;
    BlockWriter gap(STDOUT_FILENO);
    gap.Write("\n");
    // Flushed before the velocities are written, or the blank line could come out after them.
    if (!gap.Flush()) return kExitCannotWrite;
    const int second = RunVelocitiesOf(options);
    return second != kExitOk ? second : first;
  }
  const OrbitElements& el = options.elements;
  if (std::string problem = EccentricityProblem(el.eccentricity); !problem.empty())
    ResidualsRunError(kErrorInvalidFloatOp, kPlaceEccentricityCheck, ": " + problem);
  if (el.period == 0) ResidualsRunError(kErrorDivisionByZero, kPlacePeriodCheck, ": the period is 0");
  // The samples before any output: errors too wide for them are refused.
  SampleWork drawn;
  // A posterior takes precedence over drawing from the element errors, even if both are there.
  const bool sampled = PlanDraws(options.sampling) || options.posterior != nullptr;
  if (options.posterior != nullptr) {
    drawn.samples = *options.posterior;
  } else if (sampled) {
    std::string problem;
    if (!DrawSamples(el, options.sampling, drawn, problem)) {
      Report(problem);
      return kExitUsage;
    }
  }

  ObservationsStream stream(options.rows, kTitle);
  std::string problem;
  if (!stream.Open(options.observations, problem)) {
    Report(problem);
    return kExitUsage;
  }
  LineReader& source = stream.lines();
  const ObservationReader& reader = stream.reader();
  const std::string& file = stream.file();
  // The first row of plain columns, read to find the layout, goes on to
  // the work with the rest.
  Chunk first;
  if (TextLine held; stream.TakeHeldRow(held)) {
    first.first_line = static_cast<int>(held.number);
    first.text.assign(held.text);
    first.text += '\n';
    first.lines = 1;
  }
  // When no layout was found, no further lines are read.
  bool more = reader.IsLayoutKnown();
  // Starts from the rows that had already failed while the stream was being opened.
  long long failed = stream.failed();

  const ObservationLayout& layout = reader.Layout();
  const bool header = layout.known && layout.header;
  // The flags go by position: rows, CSV, spool, then the three text columns. The spool is off just
  // for CSV without the summary option, where no summary follows the rows. A table leaves out the
  // name column when a star was chosen, while CSV keeps it.
  Job job{options, reader, file, !options.summary, options.csv, !(options.csv && !options.summary),
          header && layout.Has(kObsName) && (options.csv || options.star.empty()),
          header && layout.Has(kObsMethod), header && layout.Has(kObsReference)};
  if (sampled) {
    job.samples = &drawn.samples;
    // A line costs one position per sample, so chunks get shorter as the samples grow: 1000
    // samples allow kChunkPositions / 1000 lines, held between 1 and kChunkLines.
    job.chunk_lines = static_cast<int>(
        std::clamp<long long>(kChunkPositions / static_cast<long long>(drawn.samples.size()), 1, kChunkLines));
  }
  const bool weighted = header && layout.Has(kObsWeight);

  BlockWriter out(STDOUT_FILENO);
  if (!options.csv) out.Write(TableHeader(options, header && layout.Has(kObsName)));
  if (options.csv && options.posterior != nullptr)
    out.Write("# computed positions and their sigmas: the medians and the spread of the positions of the " +
              std::to_string(drawn.samples.size()) + " samples of the posterior\n");
  else if (options.csv && sampled)
    out.Write("# sigmas of the computed positions from the element errors: " +
              SamplingSummary(options.sampling) + "; " + CorrelationNote(options.sampling) + "\n");
  if (job.rows) {
    if (options.csv) {
      // The order of these titles has to match the fields in the rows, which ComputeChunk makes
      // from the same job flags.
      std::string titles = std::string(kResidualsCsvHeader) + ",flipped_residual_arcsec";
      if (job.names) titles += ",name";
      if (job.methods) titles += ",method";
      if (job.references) titles += ",reference";
      if (sampled) titles += std::string(",") + kResidualsSigmaCsvColumns;
      out.Write(titles + "\n");
    } else {
      out.Write("\n");
      // Each text column has its title too, after the quadrant's.
      std::string titles = sampled ? kSigmaTableTitles : kTableTitles;
      std::string texts;
      if (job.names) texts += "  name";
      if (job.methods) texts += "  method";
      if (job.references) texts += "  reference";
      // Inserting before the first newline puts the text titles at the end of that line and leaves
      // what follows in place. Both title constants must contain a newline, since insert would
      // throw without one.
      titles.insert(titles.find('\n'), texts);
      out.Write(titles);
    }
  }

  const unsigned threads =
      options.threads > 0 ? options.threads
                          : SamplingThreads(std::min(UsableCpuCount(), 64u),
                                            job.samples != nullptr ? static_cast<int>(drawn.samples.size()) : 0);
  // Two chunks per thread leave work to pick up while a slower chunk is still being computed.
  std::vector<Chunk> batch(static_cast<size_t>(threads) * 2);
  ResidualSums sums;
  SigmaSums sigma_sums;
  Spool spool;
  long long taken = 0;
  OtherStarNames other_stars;
  bool writing = true;
  while (writing) {
    size_t count = 0;
    if (first.lines > 0) {
      batch[0] = std::move(first);
      // A move need not set `lines` back to 0; without this reset the held row could come round
      // again in the next batch.
      first = Chunk();
      count = 1;
    }
    while (more && count < batch.size()) {
      more = FillChunk(source, batch[count], job.chunk_lines);
      if (batch[count].lines > 0) ++count;
      // Stops filling when the next read might have to wait, so rows arriving slowly through a
      // pipe are computed now and not when the batch is full.
      if (count > 0 && !source.HasBufferedLine()) break;
    }
    if (count == 0) break;
    // The first function may run on several threads and works on its own batch[k]. The second
    // changes the shared sums without a lock, so it relies on being called for one chunk at a
    // time. A single chunk needs just one thread.
    ComputeInOrder<NoResult>(
        count, count == 1 ? 1 : threads, count,
        [&](size_t k, NoResult&) { ComputeChunk(job, batch[k]); },
        [&](size_t k, NoResult&) {
          Chunk& c = batch[k];
          out.Write(c.out);
          if (!c.messages.empty()) std::fputs(c.messages.c_str(), stderr);
          sums.Add(c.sums);
          sigma_sums.Add(c.sigma_sums);
          failed += c.failed;
          taken += c.taken;
          for (const std::string& name : c.other_stars) NoteOtherStar(name, other_stars);
          if (job.spool) spool.Add(c.spooled);
          // A write error ends the outer loop as well; the summary is then skipped and the last
          // flush leads to CannotWrite.
          writing = out.error() == 0;
          return writing;
        });
    // Rows that waited for more input go out before the wait.
    if (more && !source.HasBufferedLine() && writing) writing = out.Flush();
    if (!more) break;
  }
  if (!source.problem().empty()) {
    // The rows computed before the read failed still go out, ahead of the message.
    out.Flush();
    Report(source.problem());
    return kExitUsage;
  }
  if (taken == 0 && !other_stars.empty()) Report(file + ": " + NoRowsOfStarText(options.rows, other_stars));

  if (job.spool && writing) {
    ResidualSummary summary = Summarize(sums);
    std::vector<Spooled> listed;
    if (summary.count > 0) {
      spool.ForEach([&](const Spooled& s) {
        if (!BeyondThreeRms(s.dtheta, s.drho, summary)) return;
        ++summary.outliers;
        // The count goes on after the list is full: with 70 outliers the summary counts 70 and
        // lists the first 50.
        if (static_cast<long long>(listed.size()) < kListedOutliers) listed.push_back(s);
      });
    }
    const SigmaSums* sigmas = sampled ? &sigma_sums : nullptr;
    out.Write(options.csv ? CsvSummary(summary, sigmas)
                          : TableSummary(summary, weighted, failed, listed, sigmas));
  }
  if (!out.Flush()) return CannotWrite(out.error());
  // Rows that were left out still count as measurements found, so a file with nothing else is not
  // reported as empty.
  if (failed == 0 && sums.count + sums.left_out == 0) {
    // An empty table with exit 0 would pass for a file that agrees.
    Report(file + ": no measurements in the file");
    return kExitSomeRowsFailed;
  }
  return failed > 0 ? kExitSomeRowsFailed : kExitOk;
}
