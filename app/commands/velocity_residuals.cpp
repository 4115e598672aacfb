/*
 * Compares measured radial velocities with those an orbit predicts and prints O - C per
 * measurement, the statistics of each star, or both. One pass over the measurements formats the
 * rows and adds up sums per star and per instrument, from which the summary is made afterwards.
 * The whole text is gathered in one string and written at the end, so a file that cannot be read
 * produces no output.
 */
#include "app/commands/velocity_residuals.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "app/output/ephemeris_format.h"
#include "app/output/exit_codes.h"
#include "app/output/standard_output.h"
#include "platform/runerror.h"
#include "app/sources/velocities_file.h"
#include "catalog/csv_text.h"
#include "catalog/units.h"
#include "fit/combined.h"
#include "platform/text_file.h"

namespace {

constexpr char kTitle[] = "orbitplot residuals";

// The two '*' take width and decimals from the arguments; width 0 means no padding. Fixed(1.5, 3,
// 12, true) gives "+1.500" after six spaces.
std::string Fixed(Real value, int decimals, int width, bool sign = false) {
  char text[64];
  std::snprintf(text, sizeof text, sign ? "%+*.*f" : "%*.*f", width, decimals, value);
  return text;
}

// Running sums that suffice for mean, RMS and chi2, so the residuals themselves need not be kept.
struct StarSums {
  int count = 0;
  Real sum = 0, sum2 = 0, chi2 = 0;
};

}  // namespace

const char kVelocityResidualsCsvHeader[] = "line,epoch,star,instrument,rv_kms,model_kms,o_c_kms,o_c_sigma";

int RunVelocityResiduals(const VelocityResidualsOptions& o) {
  VelocitiesRead read;
  std::string problem;
  if (!ReadVelocitiesFile(o.rv, kTitle, read, problem)) {
    std::fprintf(stderr, "%s: %s\n", kTitle, problem.c_str());
    return kExitUsage;
  }
  std::string out;
  if (o.csv && !o.summary) out = std::string(kVelocityResidualsCsvHeader) + "\n";
  if (!o.csv) {
    out += "Velocities of " + read.file + " against " +
           (o.orbit_name.empty() ? std::string("the orbit given") : o.orbit_name) + ": K1 " +
           ShortestRealText(o.velocity.k1) + ", K2 " + ShortestRealText(o.velocity.k2) + ", gamma " +
           ShortestRealText(o.velocity.gamma) + " km/s\n";
    if (!o.summary)
      out += "\n line        epoch  star  instrument        O km/s      C km/s    O-C km/s   (O-C)/err\n";
  }
  // Indexed by the measurement's `secondary`: 0 is the primary, 1 the secondary.
  StarSums sums[2];
  std::vector<StarSums> by_instrument(read.instruments.size());
  for (size_t k = 0; k < read.list.size(); ++k) {
    const VelocityMeasurement& m = read.list[k];
    const Real model = ModelVelocity(o.elements, o.velocity, {}, m);
    // An O - C of 0.6 km/s with an error of 0.3 has a ratio of 2 and adds 4 to chi2.
    const Real o_c = m.rv - model, ratio = o_c / m.error;
    StarSums& s = sums[m.secondary];
    ++s.count;
    s.sum += o_c;
    s.sum2 += o_c * o_c;
    s.chi2 += ratio * ratio;
    StarSums& i = by_instrument[m.instrument];
    ++i.count;
    i.sum += o_c;
    // The sums above must come before this, since the summary needs them even when no rows are
    // printed.
    if (o.summary) continue;
    const std::string& instrument = read.instruments[m.instrument];
    if (o.csv) {
      out += std::to_string(read.lines[k]) + "," + ShortestRealText(m.epoch) + "," + (m.secondary ? "2" : "1") + "," +
             CsvQuoted(instrument) + "," + ShortestRealText(m.rv) + "," + ShortestRealText(model) + "," +
             ShortestRealText(o_c) + "," + ShortestRealText(ratio) + "\n";
    } else {
      char name[16];
      // Pads a short name to ten characters and cuts a long one there, which keeps the columns
      // after it aligned.
      std::snprintf(name, sizeof name, "%-10.10s", instrument.c_str());
      out += Fixed(read.lines[k], 0, 5) + Fixed(m.epoch, 4, 13) + (m.secondary ? "     2  " : "     1  ") + name +
             Fixed(m.rv, 3, 12) + Fixed(model, 3, 12) + Fixed(o_c, 3, 12, true) + Fixed(ratio, 2, 12, true) + "\n";
    }
  }
  if (!o.csv) {
    out += "\nsummary\n";
    const char* names[2] = {"primary", "secondary"};
    for (int star = 0; star < 2; ++star) {
      const StarSums& s = sums[star];
      // A star without velocities gets no line, which also keeps the divisions by count from
      // dividing by 0.
      if (s.count == 0) continue;
      // Pads the name to ten characters: three blanks after "primary", one after "secondary".
      out += std::string(names[star]) + std::string(10 - std::string(names[star]).size(), ' ') +
             std::to_string(s.count) + " velocities: RMS O-C " + Fixed(std::sqrt(s.sum2 / s.count), 3, 0) +
             " km/s, mean O-C " + Fixed(s.sum / s.count, 3, 0, true) + " km/s, chi2 " + Fixed(s.chi2, 2, 0) + "\n";
    }
    if (sums[1].count > 0 && o.velocity.k2 == 0)
      out += "note      the orbit has no K2: the secondary's velocities are compared with gamma\n";
    // Printed only for several instruments; one of which no velocity was used shows NaN as its
    // mean rather than dividing by 0.
    if (read.instruments.size() > 1)
      for (size_t k = 0; k < read.instruments.size(); ++k)
        out += "instrument " + (read.instruments[k].empty() ? std::string("(none)") : read.instruments[k]) +
               ": mean O-C " + Fixed(by_instrument[k].count ? by_instrument[k].sum / by_instrument[k].count : NAN, 3, 0, true) +
               " km/s of " + std::to_string(by_instrument[k].count) + "\n";
  } else if (o.summary) {
    // With both csv and summary set nothing has been put in `out` before, so this header is its
    // first line.
    out = "star,count,rms_o_c_kms,mean_o_c_kms,chi2\n";
    for (int star = 0; star < 2; ++star)
      if (sums[star].count > 0)
        out += std::to_string(star + 1) + "," + std::to_string(sums[star].count) + "," +
               ShortestRealText(std::sqrt(sums[star].sum2 / sums[star].count)) + "," +
               ShortestRealText(sums[star].sum / sums[star].count) + "," + ShortestRealText(sums[star].chi2) + "\n";
  }
  // A failed write outranks failed rows in the exit code.
  if (!WriteStandardOutput(kTitle, out)) return kExitCannotWrite;
  return read.failed > 0 ? kExitSomeRowsFailed : kExitOk;
}
