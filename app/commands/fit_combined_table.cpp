/*
 * Turns a combined fit into text, either as one CSV row under its header or as a table for
 * reading; the caller does the writing. Both number the parameters alike in values, errors and
 * correlations: first the seven elements, then K1, K2 and gamma by their named indices, then the
 * instruments' offsets from kFitFirstOffset. The table leaves out or marks what the data cannot
 * give, according to whether there are positions and velocities of the secondary.
 */
#include "app/commands/fit_output.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/real_text.h"
#include "catalog/csv_text.h"
#include "platform/text_file.h"

namespace {

// Starts with a comma because it is joined to the headers before it. The names must keep the order
// in which CombinedCsv writes the values.
const char kCombinedCsvColumns[] =
    ",K1,K2,gamma,K1_err,K2_err,gamma_err,chi2_positions,chi2_velocities,velocities,rms_rv1_kms,rms_rv2_kms";

}  // namespace

namespace fit_output {

// The first columns are those of the fit without velocities, so the row can be read as an elements
// file; the velocity columns come after the correlations. Offsets between instruments have no
// column.
std::string CombinedCsv(const FitOptions& options, const CombinedResult& r) {
  std::string out = std::string(kFitCsvHeader) + kFitCorrelationColumns + kCombinedCsvColumns;
  if (options.precession.on) out += ",ra,dec";
  out += "\n" + CsvQuoted(options.name);
  // An error that is infinite or not a number becomes an empty field, so the column count stays
  // the same. Only the errors pass through here; the values are written as they are.
  auto value = [](Real v) { return std::isfinite(v) ? ShortestRealText(v) : std::string(); };
  for (int k = 0; k < kFitElementCount; ++k) out += "," + ShortestRealText(r.values[k]);
  for (int k = 0; k < kFitElementCount; ++k) out += "," + value(r.errors[k]);
  out += "," + ShortestRealText(r.chi2) + "," + std::to_string(r.positions) + "," + std::to_string(r.dof) + "," +
         ShortestRealText(r.rms_theta) + "," + ShortestRealText(r.rms_rho) +
         CorrelationFields([&](int a, int b) { return r.correlation[a][b]; }, [&](int k) { return r.errors[k]; });
  // K1, K2, gamma, and then their errors in the same order, as in kCombinedCsvColumns.
  for (int k : {kFitK1, kFitK2, kFitGamma}) out += "," + ShortestRealText(r.values[k]);
  for (int k : {kFitK1, kFitK2, kFitGamma}) out += "," + value(r.errors[k]);
  out += "," + ShortestRealText(r.chi2_positions) + "," + ShortestRealText(r.chi2_velocities) + "," +
         std::to_string(r.primary_velocities + r.secondary_velocities) + "," + ShortestRealText(r.rms_rv1) + "," +
         ShortestRealText(r.rms_rv2);
  // The same condition as for the header's ",ra,dec"; if the two differed, header and row would
  // have different numbers of columns.
  if (options.precession.on)
    out += "," + ShortestRealText(options.precession.ra) + "," + ShortestRealText(options.precession.dec);
  return out + "\n";
}

// `positions` is needed for its epochs and line numbers only and may be empty when the fit is from
// velocities alone; every use of its list is guarded by velocities_only or by the flipped entries.
std::string CombinedTable(const FitOptions& options, const ReadMeasurements& positions,
                          const VelocitiesRead& velocities, const CombinedResult& r, const std::string& start) {
  std::string out = r.velocities_only ? "Spectroscopic orbit fitted to the radial velocities\n"
                                      : "Combined orbit fitted to the positions and the radial velocities\n";
  // Scans the whole list, so the epochs may be in any order: 2001, 1998, 2010 gives "1998 to
  // 2010". The list must not be empty, as front() is read first; for the positions the
  // velocities_only test sees to that.
  auto span = [](const auto& list) {
    Real first = list.front().epoch, last = first;
    for (const auto& m : list) {
      first = std::min(first, m.epoch);
      last = std::max(last, m.epoch);
    }
    return Number(first) + " to " + Number(last);
  };
  if (!r.velocities_only)
    out += Label("positions") + std::to_string(r.positions) + " of " + TextFileName(options.observations) + ", " +
           span(positions.list) + "\n";
  out += Label("velocities") + std::to_string(r.primary_velocities) + " of the primary, " +
         std::to_string(r.secondary_velocities) + " of the secondary, of " + velocities.file + ", " +
         span(velocities.list) + "\n";
  // One instrument needs no line. With more, the first is the zero point: the others' offsets are
  // relative to it.
  if (velocities.instruments.size() > 1) {
    out += Label("instruments") + std::to_string(velocities.instruments.size()) + ": ";
    for (size_t k = 0; k < velocities.instruments.size(); ++k)
      out += (k > 0 ? ", " : "") + (velocities.instruments[k].empty() ? std::string("(none)") : velocities.instruments[k]) +
             (k == 0 ? " (the zero point)" : "");
    out += "\n";
  }
  out += Label("start") + start + "\n";
  out += Label("result") + (r.converged ? "converged in " + std::to_string(r.iterations) + " steps"
                                        : "did not converge: " + r.note) + "\n";
  out += "\n" + Label("") + "           value          error\n";
  const bool double_lined = r.secondary_velocities > 0;
  for (int k = 0; k < kFitElementCount; ++k) {
    out += Label(kLabels[k]);
    // Velocities depend on the axis and the inclination only through the amplitudes K1 and K2, and
    // not at all on the node, so without positions these three rows carry a remark in place of
    // numbers.
    if (r.velocities_only && (k == kFitAxis || k == kFitInclination || k == kFitNode)) {
      out += "    not fitted: the velocities say nothing of it\n";
      continue;
    }
    // The last argument marks an element held by --fix; the velocity parameters below pass false.
    AppendValueAndError(out, r.values[k], r.errors[k], options.settings.fixed[k]);
    out += std::string(kUnits[k]) + "\n";
  }
  out += Label("K1 (primary)");
  AppendValueAndError(out, r.values[kFitK1], r.errors[kFitK1], false);
  out += " km/s\n";
  out += Label("K2 (secondary)");
  if (double_lined) {
    AppendValueAndError(out, r.values[kFitK2], r.errors[kFitK2], false);
    out += " km/s\n";
  } else {
    out += "    not fitted: no velocities of the secondary\n";
  }
  out += Label("systemic velocity gamma");
  AppendValueAndError(out, r.values[kFitGamma], r.errors[kFitGamma], false);
  out += " km/s\n";
  // The zero point has no offset, so offset k belongs to instrument k + 1. With three instruments
  // there are two offsets, named after instruments 1 and 2 and stored at kFitFirstOffset and the
  // place after it.
  for (size_t k = 0; k < r.offsets.size(); ++k) {
    out += Label(("offset of " + velocities.instruments[k + 1]).c_str());
    AppendValueAndError(out, r.values[kFitFirstOffset + k], r.errors[kFitFirstOffset + k], false);
    out += " km/s\n";
  }
  out += "\n";
  // The two stars move opposite each other, so their arguments differ by 180 degrees; fmod brings
  // the sum back below 360. An omega of 250 gives 430, then 70.
  const Real w = r.elements.longitude, w1 = std::fmod(w + 180, 360.0);
  out += Label("omega") + "the secondary's about the primary (the visual orbit's); the primary's is omega + 180 = " +
         Number(w1, 6) + " deg\n";
  // Positions alone fit as well with node and omega both turned by 180 degrees. The velocities
  // decide, and the two chi2 show how clearly.
  if (!r.velocities_only)
    out += Label("node chosen") + Number(r.elements.node, 6) +
           " deg, where the secondary recedes: with the other node (" +
           Number(std::fmod(r.elements.node + 180, 360.0), 6) + ") the velocities' chi2 is " + Number(r.other_node_chi2, 5) +
           " against " + Number(r.chi2_velocities, 5) + "\n";
  out += "\n";
  // A position counts twice, for theta and rho. With 20 positions, 15 velocities of the primary
  // and 10 of the secondary there are 65 data; 55 degrees of freedom then mean 10 parameters.
  const int data = 2 * r.positions + r.primary_velocities + r.secondary_velocities;
  if (!r.velocities_only)
    out += Label("chi2 of the positions") + Number(r.chi2_positions) + " (" + std::to_string(2 * r.positions) +
           " residuals)\n";
  out += Label("chi2 of the velocities") + Number(r.chi2_velocities) + " (" +
         std::to_string(r.primary_velocities + r.secondary_velocities) + " velocities)\n";
  out += Label("degrees of freedom") + std::to_string(r.dof) + " (" + std::to_string(data) + " data - " +
         std::to_string(data - r.dof) + " parameters)\n";
  // With no degrees of freedom left the ratio has no meaning, so NAN is passed instead of dividing
  // by 0.
  out += Label("reduced chi2") + Number(r.dof > 0 ? r.chi2 / r.dof : NAN) + "\n";
  if (!r.velocities_only) {
    out += Label("RMS of theta O-C") + Number(r.rms_theta, 4) + " deg\n";
    out += Label("RMS of rho O-C") + Number(r.rms_rho, 4) + " arcsec\n";
    // The entries are indices into the list of positions and are turned into line numbers of the
    // file, which is what the user can look up.
    if (!r.flipped.empty()) {
      out += Label("flipped (theta + 180)") + std::to_string(r.flipped.size()) + ", lines ";
      for (size_t k = 0; k < r.flipped.size(); ++k)
        out += (k > 0 ? ", " : "") + std::to_string(positions.lines[r.flipped[k]]);
      out += "\n";
    }
  }
  out += Label("RMS of rv1 O-C") + Number(r.rms_rv1, 4) + " km/s\n";
  if (double_lined) out += Label("RMS of rv2 O-C") + Number(r.rms_rv2, 4) + " km/s\n";
  if (positions.left_out > 0) out += Label("left out (weight 0)") + std::to_string(positions.left_out) + "\n";
  // A fit that did not converge has its note in the "result" line already.
  if (r.converged && !r.note.empty()) out += Label("note") + r.note + "\n";
  if (!r.velocities_only) out += MassesText(r.values, r.covariance, double_lined, !double_lined, options.parallax);

  // Held or unused parameters have no correlation, so the free ones are packed together and
  // `shown` remembers their real numbers. If parameters 0 and 2 of three are free, shown is {0,
  // 2}, and the pair (1, 0) of the printed table reads correlation[2][0].
  std::vector<int> shown;
  std::vector<std::string> names;
  for (size_t k = 0; k < r.free.size(); ++k)
    if (r.free[k]) {
      const int p = static_cast<int>(k);
      shown.push_back(p);
      names.push_back(p < kFitElementCount ? std::string(kShort[p]) : CombinedParameterName(p));
    }
  out += CorrelationsText(names, [&](size_t a, size_t b) { return r.correlation[shown[a]][shown[b]]; });
  // The orbit once more as words for a command line, with --k2 only when velocities of the
  // secondary were there to fit it.
  out += "\nas options:\n" + OptionsText(r.elements, options.precession) + " --k1 " + ShortestRealText(r.velocity.k1);
  if (double_lined) out += " --k2 " + ShortestRealText(r.velocity.k2);
  out += " --gamma " + ShortestRealText(r.velocity.gamma) + "\n";
  return out;
}

}  // namespace fit_output
