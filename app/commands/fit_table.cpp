/*
 * Builds the two reports of a fit of positions as strings: a table to read and a CSV header with
 * one row. Both take the elements, errors and correlations from the same FitResult, and nothing is
 * written out here. The table works down from the data used and how the fit went to the elements,
 * the goodness of fit, notes, optional masses, correlations and other minima, and ends with the
 * orbit as options. Measurements are referred to by index in the result and turned into line
 * numbers of the file through the measurements read. The CSV row depends on its fields keeping the
 * order of the header constants.
 */
#include "app/commands/fit_output.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/real_text.h"
#include "catalog/csv_text.h"
#include "fit/residuals.h"
#include "platform/text_file.h"

// The 21 pairs of seven elements, first element before second, in the order of the nested loops of
// CorrelationFields. The leading comma lets the text be appended straight to kFitCsvHeader.
const char kFitCorrelationColumns[] =
    ",corr_period_periastron,corr_period_eccentricity,corr_period_axis,corr_period_inclination,"
    "corr_period_node,corr_period_longitude,corr_periastron_eccentricity,corr_periastron_axis,"
    "corr_periastron_inclination,corr_periastron_node,corr_periastron_longitude,corr_eccentricity_axis,"
    "corr_eccentricity_inclination,corr_eccentricity_node,corr_eccentricity_longitude,corr_axis_inclination,"
    "corr_axis_node,corr_axis_longitude,corr_inclination_node,corr_inclination_longitude,corr_node_longitude";

// Twenty columns: the name, seven elements, seven errors and five statistics. Csv writes its
// fields in this order, so a column added here needs its field added at the same place there.
const char kFitCsvHeader[] =
    "name,period,periastron,eccentricity,axis,inclination,node,longitude,"
    "period_err,periastron_err,eccentricity_err,axis_err,inclination_err,node_err,longitude_err,"
    "chi2,measurements,dof,rms_theta_deg,rms_rho_arcsec";

namespace fit_output {

using fit_detail::Rounded;

namespace {

// `indices` are places in the list of measurements and `lines` gives the file line of each, so
// every index must be within `lines`.
std::string LinesText(const std::vector<int>& indices, const std::vector<int>& lines) {
  std::string text;
  for (size_t k = 0; k < indices.size(); ++k) {
    if (k > 0) text += ", ";
    text += std::to_string(lines[indices[k]]);
  }
  return text;
}

// How the measurements were weighed, as the χ² line says it.
std::string WeightsText(const FitResult& r) {
  // The order of the tests matters: the uniform cases return first, and only a mixture reaches the
  // end. With 10 measurements, 4 with errors and 3 with weights, and errors_known false, the text
  // is "4 by their errors, 3 by the file's weights, 3 equally (1 arcsec)".
  const int n = r.measurements;
  if (r.with_errors == n) return "residuals in units of their errors";
  if (r.errors_known)
    return "residuals in units of their errors; " + std::to_string(r.assigned) + " without errors take their median, " +
           Number(r.assigned_error, 3) + " arcsec";
  if (r.with_weights == n) return "the file's weights: residuals in units of 1/sqrt(weight) arcsec";
  if (r.with_errors == 0 && r.with_weights == 0) return "equal weights: arcsec^2";
  std::string text;
  if (r.with_errors > 0) text += std::to_string(r.with_errors) + " by their errors, ";
  if (r.with_weights > 0) text += std::to_string(r.with_weights) + " by the file's weights, ";
  return text + std::to_string(n - r.with_errors - r.with_weights) + " equally (1 arcsec)";
}

}  // namespace

std::string Table(const FitOptions& options, const ReadMeasurements& read, const FitResult& r,
                  const SearchResult* search) {
  std::string out = "Orbit fitted to the measurements\n";
  // At least one measurement must have been used, since front() of an empty list is undefined. The
  // whole list is scanned for the first and last epoch, so the measurements need not be in order
  // of time.
  Real first = read.list[r.used.front()].epoch, last = first;
  for (int k : r.used) {
    first = std::min(first, read.list[k].epoch);
    last = std::max(last, read.list[k].epoch);
  }
  out += Label("measurements") + std::to_string(r.measurements) + " of " + TextFileName(options.observations) +
         ", " + Number(first) + " to " + Number(last) + "\n";
  if (search != nullptr) {
    out += Label("start") + "none: a search of " + std::to_string(search->grid_points) + " (P, T, e) points\n";
    if (search->periods > 1) {
      out += Label("periods searched") + Rounded(search->period_low, 3) + " to " + Rounded(search->period_high, 3) +
             " years, " + std::to_string(search->periods) + " of them, each " + Number(kSearchPhaseStep, 2) +
             " of a turn apart over the span\n";
      if (search->budget_limited)
        out += Label("note") + "the sampling tells apart periods from " + Rounded(search->sampling_low, 3) +
               " years; the grid stops at " + Rounded(search->period_low, 3) +
               " (--period-range MIN:MAX searches below)\n";
    }
  } else {
    out += Label("start") + "the orbit given\n";
  }
  out += Label("result") + (r.converged ? "converged in " + std::to_string(r.iterations) + " steps"
                                        : "did not converge" + (r.notes.empty() ? "" : ": " + r.notes.front())) +
         "\n";
  out += "\n" + Label("") + "           value          error\n";
  const ElementArray values = ToArray(r.elements);
  for (int k = 0; k < kFitElementCount; ++k) {
    out += Label(kLabels[k]);
    AppendValueAndError(out, values[k], r.errors[k], options.settings.fixed[k]);
    out += std::string(kUnits[k]) + "\n";
  }
  out += "\n";
  // Each measurement counts twice, for theta and rho, so the number of fitted elements follows
  // from the degrees of freedom: 10 measurements with dof 13 give 20 - 13 = 7.
  const int free = 2 * r.measurements - r.dof;
  out += Label("chi2") + Number(r.chi2) + " (" + WeightsText(r) + ")\n";
  out += Label("degrees of freedom") + std::to_string(r.dof) + " (2 x " + std::to_string(r.measurements) +
         " measurements - " + std::to_string(free) + " elements)\n";
  // With no degrees of freedom left the ratio has no meaning, and NAN is printed instead of
  // dividing by 0.
  out += Label("reduced chi2") + Number(r.dof > 0 ? r.chi2 / r.dof : NAN) + "\n";
  out += Label("RMS of theta O-C") + Number(r.rms_theta, 4) + " deg\n";
  out += Label("RMS of rho O-C") + Number(r.rms_rho, 4) + " arcsec\n";
  if (read.left_out > 0) out += Label("left out (weight 0)") + std::to_string(read.left_out) + "\n";
  if (!read.rejected_lines.empty()) {
    std::string lines;
    for (size_t k = 0; k < read.rejected_lines.size(); ++k)
      lines += (k > 0 ? ", " : "") + std::to_string(read.rejected_lines[k]);
    out += Label(("rejected (> " + Number(options.reject, 3) + " sigma)").c_str()) +
           std::to_string(read.rejected_lines.size()) + ", lines " + lines + "\n";
  }
  if (!r.flipped.empty())
    out += Label("flipped (theta + 180)") + std::to_string(r.flipped.size()) + ", lines " +
           LinesText(r.flipped, read.lines) + "\n";
  // A fit that did not converge has already shown its first note as the reason on the result line,
  // so the loop starts at the second one. With no notes at all it does not run.
  for (size_t k = r.converged ? 0 : 1; k < r.notes.size(); ++k) out += Label("note") + r.notes[k] + "\n";
  if (!r.reversal_hints.empty())
    out += Label("note") + (r.reversal_hints.size() == 1 ? "line " : "lines ") +
           LinesText(r.reversal_hints, read.lines) + (r.reversal_hints.size() == 1 ? " fits" : " fit") +
           " far better reversed (theta + 180)" +
           (options.settings.allow_flip ? "" : ": --allow-flip lets a measurement count so") + "\n";
  // The limit is 30% of the period: an error of 31 years on a period of 100 brings the note. A NaN
  // error compares false and gives none; the period's own row then says "undetermined".
  if (r.errors[kFitPeriod] > 0.3 * r.elements.period)
    out += Label("note") + "the period is poorly determined by these measurements\n";
  if (options.parallax.given) {
    std::vector<Real> values;
    std::vector<std::vector<Real>> covariance;
    VisualVector(r, values, covariance);
    out += MassesText(values, covariance, false, false, options.parallax);
  }

  // `shown` leads from a place in the shortened matrix back to the element. With only the period
  // held it is {1, ..., 6}, so row 0 of the matrix is the periastron.
  std::vector<int> shown;
  std::vector<std::string> names;
  for (int k = 0; k < kFitElementCount; ++k)
    if (!options.settings.fixed[k]) {
      shown.push_back(k);
      names.push_back(kShort[k]);
    }
  out += CorrelationsText(names, [&](size_t a, size_t b) { return r.correlation[shown[a]][shown[b]]; });
  if (search != nullptr && !search->others.empty()) {
    out += "\n";
    // At most three other minima are listed. nearly_as_good is a count from the front, so those
    // fits must come first in `others`.
    for (size_t k = 0; k < search->others.size() && k < 3; ++k) {
      const FitResult& o = search->others[k];
      bool near = static_cast<int>(k) < search->nearly_as_good;
      out += Label(near ? "nearly as good" : "another minimum") + "P " + Number(o.elements.period, 5) +
             " years, e " + Number(o.elements.eccentricity, 3) + ", a " + Number(o.elements.axis, 4) +
             " arcsec" + (o.elements.inclination > 90 ? ", retrograde" : "") + ": chi2 " + Number(o.chi2, 5);
      // The probabilities may be fewer than the fits; a fit without one is listed without this
      // part.
      if (k < search->relative_probability.size())
        out += ", relative probability " + Number(search->relative_probability[k], 2);
      out += "\n";
    }
  }
  out += "\nas options:\n" + OptionsText(r.elements, options.precession) + "\n";
  return out;
}

std::string Csv(const FitOptions& options, const FitResult& r) {
  std::string out = std::string(kFitCsvHeader) + kFitCorrelationColumns;
  if (options.precession.on) out += ",ra,dec";
  out += "\n" + CsvQuoted(options.name);
  const ElementArray values = ToArray(r.elements);
  for (Real v : values) out += "," + ShortestRealText(v);
  // An error that is not finite leaves its field blank, but the comma is still written so that the
  // later columns stay in place.
  for (int k = 0; k < kFitElementCount; ++k)
    out += "," + (std::isfinite(r.errors[k]) ? ShortestRealText(r.errors[k]) : std::string());
  // The correlations follow rms_rho directly because their column names were appended right after
  // kFitCsvHeader; ra and dec come after them in both lines.
  out += "," + ShortestRealText(r.chi2) + "," + std::to_string(r.measurements) + "," + std::to_string(r.dof) +
         "," + ShortestRealText(r.rms_theta) + "," + ShortestRealText(r.rms_rho) +
         CorrelationFields([&](int a, int b) { return r.correlation[a][b]; }, [&](int k) { return r.errors[k]; });
  if (options.precession.on)
    out += "," + ShortestRealText(options.precession.ra) + "," + ShortestRealText(options.precession.dec);
  return out + "\n";
}

}  // namespace fit_output
