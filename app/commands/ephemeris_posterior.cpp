// orbitplot ephemeris --posterior FILE: the positions the samples of a
// posterior predict, summed up per epoch as medians and intervals.
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "app/commands/ephemeris_parts.h"
#include "app/sources/posterior_samples.h"
#include "base/faults.h"
#include "catalog/csv_text.h"
#include "base/real_text.h"
#include "fit/posterior_orbits.h"
#include "platform/cpus.h"
#include "platform/ordered_work.h"

namespace ephemeris_cmd {

namespace {

// Tells EphemerisRunError which place a fault came from; of the code here only
// RunPosteriorEphemeris passes it.
constexpr uint32_t kPlacePosteriorRow = 0x0008'0030;
constexpr int kColumn = 12;  // seven significant digits: more than the quantiles of samples hold

// In the order AppendQuantiles writes the values: median, low68, high68, low95, high95. Both title
// functions walk this table, so a change here needs the same change in that list. An entry has
// room for four characters and the terminator.
const char kQuantileNames[5][5] = {"", "lo68", "hi68", "lo95", "hi95"};

// Each of the five fields brings its own separator in front, so the epoch must already stand in
// `out` and nothing trails the last field. A table field is two blanks and at least kColumn
// characters, the widths Titles uses.
void AppendQuantiles(std::string& out, const Quantiles& q, bool csv) {
  for (Real value : {q.median, q.low68, q.high68, q.low95, q.high95}) {
    char field[40];
    if (csv)
      std::snprintf(field, sizeof field, ",%s", ShortestRealText(value).c_str());
    else
      std::snprintf(field, sizeof field, "  %*.7g", kColumn, value);
    out += field;
  }
}

// One title line for the table, aligned with rows that come from AppendEpochField and
// AppendQuantiles. The epoch's width is measured rather than written down, since it depends on the
// format chosen.
std::string Titles(const EphemerisOptions& options) {
  char epoch[64];
  // Epoch 0 is formatted only for its length; its text is thrown away. The style must be that of
  // the table rows, or the titles shift against the columns.
  char* end = AppendEpochField(epoch, 0, RowFormat{RowStyle::kTable, options.epoch_format, false});
  const size_t epoch_width = static_cast<size_t>(end - epoch);
  const char* epoch_names[] = {"epoch", "epoch (JD)", "epoch (MJD)", "epoch (UTC)"};
  // Right-aligns the name. A field of 9 characters with "epoch" (5) gets 4 blanks; the min makes a
  // name longer than the field give 0 blanks, where the unsigned subtraction alone would wrap to a
  // huge count.
  std::string text(epoch_width - std::min(epoch_width, std::string(epoch_names[static_cast<int>(options.epoch_format)]).size()), ' ');
  text += epoch_names[static_cast<int>(options.epoch_format)];
  for (const char* quantity : {"theta", "rho"})
    for (const char* name : kQuantileNames) {
      char field[40];
      // Gives names such as "theta lo68", right-aligned in kColumn after two blanks, exactly as
      // the values below them.
      std::snprintf(field, sizeof field, "  %*s", kColumn, (std::string(quantity) + (*name ? " " : "") + name).c_str());
      text += field;
    }
  return text + "\n";
}

// A line starting with # that tells the source, then the header proper. The header must list ten
// quantile columns in the order of the rows: five for theta, then five for rho.
std::string CsvTitles(const EphemerisOptions& options, const PosteriorRead& read) {
  const char* names[] = {"epoch", "epoch_jd", "epoch_mjd", "epoch_utc"};
  std::string text = "# theta and rho from the " + std::to_string(read.samples.size()) +
                     " samples of the posterior " + CsvQuoted(read.file) +
                     ": medians (theta circular) and central 68 % and 95 % intervals\n";
  text += names[static_cast<int>(options.epoch_format)];
  // The unit is chosen by the first letter of the quantity: "theta" with "lo68" gives
  // ",theta_lo68_deg", "rho" with "hi95" gives ",rho_hi95_arcsec". Another quantity starting with
  // t would be labelled in degrees too.
  for (const char* quantity : {"theta", "rho"})
    for (const char* name : kQuantileNames)
      text += std::string(",") + quantity + (*name ? "_" : "") + name + (quantity[0] == 't' ? "_deg" : "_arcsec");
  return text + "\n";
}

// The elements shown here only describe the posterior. The ephemeris is not computed from this
// median orbit but from every sample, so a row's median need not be the position this orbit gives.
std::string TableTop(const EphemerisOptions& options, const PosteriorRead& read) {
  const OrbitElements median = MedianOrbit(read.samples);
  const ElementErrors half = HalfWidthsOf(read.samples);
  std::string text = "Apparent orbit ephemeris from a posterior\n";
  text += "posterior                 " + CsvQuoted(read.file) + ", " + std::to_string(read.samples.size()) +
          " samples\n";
  auto line = [&](const char* label, Real value, Real width, const char* unit) {
    char buf[200];
    std::snprintf(buf, sizeof buf, "%-25s %s +/- %s%s\n", label, ShortestRealText(value).c_str(),
                  ShortestRealText(width).c_str(), unit);
    text += buf;
  };
  text += "elements                  the median of each, +/- half its 68 % interval\n";
  line("period", median.period, half.period, " years");
  line("periastron", median.periastron, half.periastron, " (Besselian year)");
  line("eccentricity", median.eccentricity, half.eccentricity, "");
  line("semimajor axis", median.axis, half.axis, " arcsec");
  line("inclination", median.inclination, half.inclination, " deg");
  line("node", median.node, half.node, " deg");
  line("longitude of periastron", median.longitude, half.longitude, " deg");
  const Precession& p = options.precession;
  if (p.on)
    text += "theta is referred to the equinox of each epoch (precession from " + ShortestRealText(p.equinox) +
            ", RA " + ShortestRealText(p.ra) + " deg, Dec " + ShortestRealText(p.dec) + " deg)\n";
  else
    text += "theta is referred to the equinox of the elements\n";
  text += "columns                   the median of the samples' positions (theta: circular),\n"
          "                          lo, hi: the central 68 % and 95 % intervals (theta lo > hi: across 0/360)\n\n";
  return text + Titles(options);
}

// What one epoch's computation hands to the writer. The text and the fault travel together, so
// that the writer can stop at a faulty epoch without printing its row.
struct PosteriorRow {
  std::string text;
  int fault = 0;
  std::vector<Real> theta, rho;  // scratch, kept for the next epoch
};

}  // namespace

// Samples are turned into plane orbits once, then each epoch is an independent piece of work for
// the threads, and the rows are written in the order of the epochs. `rows` is the number of
// epochs, used both for the size check and to build the list.
int RunPosteriorEphemeris(const EphemerisOptions& options, long long rows) {
  PosteriorRead read;
  std::string problem;
  if (!ReadPosteriorFile(options.posterior_file, "orbitplot ephemeris", read, problem)) {
    ReportProblem(problem);
    return kExitUsage;
  }
  const int samples = static_cast<int>(read.samples.size());
  // Checked before the vectors below are made, as their sizes grow with the samples and the rows.
  if (std::string too_many = TooManyPositions(rows, samples); !too_many.empty()) return UsageProblem(too_many);
  // A plane orbit does not depend on the epoch, so it is computed once here and then shared by all
  // threads, which only read it.
  std::vector<PlaneOrbit> planes(read.samples.size());
  for (size_t n = 0; n < planes.size(); ++n) planes[n] = PlaneOrbitOf(read.samples[n]);
  // The epochs by the additions of every run of epochs.
  std::vector<Real> epochs;
  if (options.epochs.single) {
    epochs.push_back(options.epochs.at);
  } else {
    // Repeated addition rounds differently from `from + k * step`, so the loop cannot be replaced
    // by a product without changing the last digits. It also has to run serially, as each epoch
    // needs the one before.
    Real epoch = options.epochs.from;
    for (long long k = 0; k < rows; ++k, epoch += options.epochs.step) epochs.push_back(epoch);
  }

  BlockWriter out(STDOUT_FILENO);
  // The head goes out before the first epoch is computed, so it is there even if that epoch
  // faults.
  out.Write(options.csv ? CsvTitles(options, read) : TableTop(options, read));
  const RowFormat format{options.csv ? RowStyle::kCsv : RowStyle::kTable, options.epoch_format, false};
  const StarPrecession precession(options.precession);
  // Each thread holds the positions of every sample: as many threads as
  // the memory for samples allows.
  const unsigned threads = SamplingThreads(std::max(1u, std::min<unsigned>(UsableCpuCount(), 64u)), samples);
  int fault = 0;
  Real fault_epoch = 0;
  ComputeInOrder<PosteriorRow>(
      epochs.size(), threads, 2 * static_cast<size_t>(threads),
      [&](size_t k, PosteriorRow& row) {
        // The fault state outlasts a computation: cleared before, so that earlier work is not
        // charged to this epoch, and again after the code is read, so that this epoch's fault is
        // not carried on.
        ClearArithmeticFaults();
        const PositionQuantiles q = PositionQuantilesAt(planes, precession, epochs[k], row.theta, row.rho);
        row.fault = ArithmeticFaultCode();
        ClearArithmeticFaults();
        char epoch[64];
        // assign, not append: the row object is used again for later epochs and still holds the
        // text of its last one.
        row.text.assign(epoch, AppendEpochField(epoch, epochs[k], format));
        AppendQuantiles(row.text, q.theta, options.csv);
        AppendQuantiles(row.text, q.rho, options.csv);
        row.text += '\n';
      },
      [&](size_t k, PosteriorRow& row) {
        // The faulty row is dropped and false ends the run. The fault and its epoch are kept
        // outside the row for the message after the loop.
        if (row.fault != 0) {
          fault = row.fault;
          fault_epoch = epochs[k];
          return false;
        }
        out.Write(row.text);
        // Stops at the first write error, so no more epochs are computed for an output that takes
        // nothing.
        return out.error() == 0;
      });
  // Flushed before the fault is reported, because that message says the earlier rows are written;
  // if the flush fails the message is left out.
  const bool written = out.Flush();
  if (fault != 0 && written)
    EphemerisRunError(fault, kPlacePosteriorRow,
                      " in the posterior's samples at epoch " + ShortestRealText(fault_epoch) +
                          "; the rows before it are written");
  if (!written) return CannotWrite(out.error());
  return read.failed > 0 ? kExitSomeRowsFailed : kExitOk;
}

}  // namespace ephemeris_cmd
