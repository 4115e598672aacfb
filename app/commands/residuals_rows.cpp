/*
 * Takes observation lines through a Chunk: FillChunk gathers raw lines, then ComputeChunk parses
 * them, computes positions and residuals, and leaves text, messages, sums and spooled records in
 * the same Chunk for its caller. Nothing is printed here. The arithmetic fault flags link the
 * steps: they are cleared before a pass and read after it, and a raised flag makes the whole chunk
 * run again with a test at each row. The chunk's lines must therefore stay unchanged until
 * ComputeChunk returns.
 */
#include "app/commands/residuals_parts.h"

#include <charconv>
#include <cmath>

#include "app/output/number_text.h"
#include "app/output/run_errors.h"
#include "base/real_text.h"
#include "catalog/csv_text.h"
#include "fit/posterior_orbits.h"
#include "orbit/orbitutil.h"
#include "platform/runerror.h"

namespace residuals_cmd {

// The caller writes the comma, so NaN leaves an empty field and the columns stay in step.
void AppendRatio(std::string& out, Real ratio) {
  if (!std::isnan(ratio)) AppendShortest(out, ratio);
}

namespace {

void AppendFixedRatio(std::string& out, Real ratio) {
  // Eight blanks and the dash fill the same 9 columns as a number would.
  if (std::isnan(ratio)) {
    out.append(8, ' ');
    out += '-';
  } else {
    AppendFixed(out, ratio, 2, 9, true);
  }
}

void AppendRow(std::string& out, const Job& job, const Observation& o, const Residual& r,
               const Sigmas* sigmas) {
  if (job.csv) {
    AppendShortest(out, o.epoch);
    for (Real v : {o.theta, o.rho, r.theta_calc, r.rho_calc, r.dtheta, r.drho, r.tangential, r.total}) {
      out += ',';
      AppendShortest(out, v);
    }
    // In CSV the turned total is written for every row, flagged or not; the table shows it only
    // beside a Q.
    out += r.quadrant ? ",1," : ",0,";
    AppendShortest(out, r.flipped_total);
    if (job.names) out += "," + CsvQuoted(o.name);
    if (job.methods) out += "," + CsvQuoted(o.method);
    if (job.references) out += "," + CsvQuoted(o.reference);
    if (sigmas != nullptr) {
      out += ',';
      AppendShortest(out, sigmas->theta);
      out += ',';
      AppendShortest(out, sigmas->rho);
      out += ',';
      AppendRatio(out, sigmas->dtheta);
      out += ',';
      AppendRatio(out, sigmas->drho);
    }
    out += '\n';
    return;
  }
  AppendFixed(out, o.epoch, 4, 10);
  out += "  ";
  AppendFixed(out, o.theta, 3, 9);
  out += "  ";
  AppendFixed(out, o.rho, 4, 9);
  out += "  ";
  AppendFixed(out, r.theta_calc, 3, 9);
  out += "  ";
  AppendFixed(out, r.rho_calc, 4, 9);
  out += "  ";
  AppendFixed(out, r.dtheta, 3, 9, true);
  out += "  ";
  AppendFixed(out, r.drho, 4, 9, true);
  out += "  ";
  AppendFixed(out, r.tangential, 4, 9, true);
  out += "  ";
  AppendFixed(out, r.total, 4, 9);
  if (sigmas != nullptr) {
    out += "  ";
    AppendFixed(out, sigmas->theta, 4, 9);
    out += "  ";
    AppendFixed(out, sigmas->rho, 4, 9);
    out += "  ";
    AppendFixedRatio(out, sigmas->dtheta);
    out += "  ";
    AppendFixedRatio(out, sigmas->drho);
  }
  // A mark such as "  Q 0.1234" takes 4 + 6 = 10 characters; rows without one get 10 blanks when
  // texts follow, so that these line up.
  if (r.quadrant) {
    out += "  Q ";
    AppendFixed(out, r.flipped_total, 4, 0);
  } else if (job.names || job.methods || job.references) {
    out += "          ";
  }
  // The texts as CSV fields would be, so that a control byte is never
  // written raw.
  if (job.names) out += "  " + CsvQuoted(o.name);
  if (job.methods) out += "  " + CsvQuoted(o.method);
  if (job.references) out += "  " + CsvQuoted(o.reference);
  while (out.back() == ' ') out.pop_back();  // texts left empty
  out += '\n';
}

// The rows of `c`; with `row_by_row` the fault flags are cleared and tested
// at each row's position, and a row that faults is reported and skipped.
void ComputeChunkRows(const Job& job, Chunk& c, bool row_by_row) {
  // Every result is reset because a second pass repeats the same lines; otherwise its sums and
  // records would be added to those of the first.
  c.out.clear();
  c.messages.clear();
  c.sums = ResidualSums();
  c.sigma_sums = SigmaSums();
  c.spooled.clear();
  // The copy is kept across passes and refills of the chunk, so one Chunk must always be used with
  // the same samples.
  if (job.samples != nullptr && c.work.samples.empty()) {
    c.work.samples = *job.samples;
    PreparePlanes(c.work);
  }
  c.failed = 0;
  c.taken = 0;
  c.other_stars.clear();
  const std::string where = std::string(kTitle) + ": " + job.file + ":";
  auto report = [&](int line, const std::string& what) {
    c.messages += where + std::to_string(line) + ": " + what + "\n";
  };
  size_t pos = 0, next_overlong = 0;
  int number = c.first_line;
  Observation o;
  const StarPrecession star(job.options.precession);
  while (pos < c.text.size()) {
    // Relies on the '\n' FillChunk puts after each line. Without it `end` would be npos, `pos`
    // would wrap to 0 and the loop would never end.
    size_t end = c.text.find('\n', pos);
    std::string_view line(c.text.data() + pos, end - pos);
    pos = end + 1;
    const int n = number++;
    // Both sequences ascend, so one cursor is enough: with first_line 101 and overlong {103}, the
    // third line matches.
    if (next_overlong < c.overlong.size() && c.overlong[next_overlong] == n) {
      ++next_overlong;
      report(n, "the line is longer than 1 MiB; row skipped");
      ++c.failed;
      continue;
    }
    ObservationLine read = job.reader.ParseRow(line, n, o);
    if (read.kind == ObservationLineKind::kProblem) {
      report(n, read.problem + "; row skipped");
      ++c.failed;
      continue;
    }
    if (read.kind == ObservationLineKind::kOtherStar) NoteOtherStar(o.name, c.other_stars);
    if (read.kind != ObservationLineKind::kObservation) continue;
    // Counted before the fault test, so a row that faults is in both `taken` and `failed`.
    ++c.taken;
    if (!read.warning.empty()) report(n, read.warning);
    EphemerisRow position;
    // Cleared after parsing, so that only the computing of this row's position can be blamed on
    // it.
    if (row_by_row) ClearArithmeticFaults();
    PositionAt(job.options.elements, star, o.epoch, position);
    // The spread of the samples' positions at the epoch, as orbitplot
    // ephemeris computes it.
    PositionSpread spread;
    if (job.samples != nullptr) spread = SpreadAt(star, o.epoch, c.work);
    // A posterior's samples may not agree on any one orbit (a short arc):
    // its prediction is the median of their positions.
    if (job.options.posterior != nullptr) {
      // Uses the work prepared from job.samples, so a job with a posterior needs its samples set
      // as well.
      const PositionQuantiles q = PositionQuantilesAt(c.work.planes, star, o.epoch, c.work.theta, c.work.rho);
      position.theta = q.theta.median;
      position.rho = q.rho.median;
    }
    // Tested before anything is added to the output or the sums, so a skipped row leaves only its
    // message and counts.
    if (int fault = row_by_row ? ArithmeticFaultCode() : 0) {
      report(n, "run-time error " + std::to_string(fault) + " (" + FaultName(fault) + ") at epoch " +
                    ShortestRealText(o.epoch) + "; row skipped");
      ++c.failed;
      continue;
    }
    Residual r = ResidualOf(o.theta, o.rho, position.theta, position.rho);
    Sigmas sigmas;
    if (job.samples != nullptr) {
      // The noise limit for rho scales with the computed rho, while the one for theta is absolute.
      // A dtheta of 0.6 with a sigma of 0.2 degrees gives 3.
      sigmas = {spread.theta_sigma, spread.rho_sigma,
                InSigmas(r.dtheta, spread.theta_sigma, kThetaSigmaNoise),
                InSigmas(r.drho, spread.rho_sigma, kRhoSigmaNoise * r.rho_calc)};
      if (o.weight > 0) c.sigma_sums.Add(sigmas.dtheta, sigmas.drho);
    }
    if (job.rows) AppendRow(c.out, job, o, r, job.samples != nullptr ? &sigmas : nullptr);
    // A row of weight 0 is still printed and passed on with its weight, but stays out of the sigma
    // sums and the spool.
    c.sums.Add(r, o.weight);
    if (job.spool && o.weight > 0) c.spooled.push_back({n, o.epoch, r.dtheta, r.drho});
  }
}

}  // namespace

// The flags are sticky: one test after the whole chunk tells whether any
// row may have faulted (or anything else raised them); only then is the
// chunk worked again row by row, which finds the rows and reports them.
void ComputeChunk(const Job& job, Chunk& c) {
  // A flag left by earlier work on this thread would force a needless second pass.
  ClearArithmeticFaults();
  ComputeChunkRows(job, c, false);
  if (ArithmeticFaultCode() != 0) ComputeChunkRows(job, c, true);
}

bool FillChunk(LineReader& source, Chunk& c, int lines) {
  c.text.clear();
  c.overlong.clear();
  c.lines = 0;
  TextLine line;
  // The size is tested before a line is read, so the text may exceed kChunkBytes by the last line.
  while (c.lines < lines && c.text.size() < kChunkBytes) {
    // Lines gathered before the end of input stay in `c`, so the caller must still compute them
    // after false.
    if (!source.Next(line)) return false;
    const int number = static_cast<int>(line.number);
    if (c.lines == 0) c.first_line = number;
    if (line.too_long) c.overlong.push_back(number);
    // An overlong line also gets its place in the text, because ComputeChunkRows numbers lines by
    // counting them.
    c.text.append(line.text);
    c.text += '\n';
    ++c.lines;
    if (!source.HasBufferedLine()) break;
  }
  return true;
}

}  // namespace residuals_cmd
