/*
 * Builds the text that goes around the residuals: the header, column titles and summary of the
 * readable table, and the CSV form of the summary. The functions build and return strings and keep
 * no state between calls; Report alone writes, to standard error. The figures arrive in
 * ResidualSummary and SigmaSums, and a null SigmaSums pointer leaves the sigma part out of either
 * summary.
 */
#include "app/commands/residuals_parts.h"

#include <cmath>
#include <cstdio>

#include "app/output/number_text.h"
#include "base/real_text.h"
#include "catalog/csv_text.h"
#include "platform/text_file.h"

// The order of the names is the order of the columns, so a change here has to go with the code
// that writes the values.
const char kResidualsCsvHeader[] =
    "epoch,theta_obs_deg,rho_obs_arcsec,theta_calc_deg,rho_calc_arcsec,dtheta_deg,drho_arcsec,"
    "tangential_arcsec,residual_arcsec,quadrant_flag";
const char kResidualsSummaryCsvHeader[] =
    "count,mean_dtheta_deg,rms_dtheta_deg,mean_drho_arcsec,rms_drho_arcsec,outliers";
// Neither sigma list starts with a comma: the code that joins one to a header adds it, as
// CsvSummary does.
const char kResidualsSigmaCsvColumns[] = "theta_sigma_deg,rho_sigma_arcsec,dtheta_sigma,drho_sigma";
const char kResidualsSigmaSummaryCsvColumns[] = "rms_dtheta_sigma,rms_drho_sigma,beyond_3_sigma";

namespace residuals_cmd {

void Report(const std::string& text) { std::fprintf(stderr, "%s: %s\n", kTitle, text.c_str()); }

std::string ThetaFrameText(const Precession& precession) {
  if (!precession.on) return "referred to the equinox of the elements";
  return "referred to the equinox of each epoch (precession from " + TenDigits(precession.equinox) +
         ", RA " + TenDigits(precession.ra) + " deg, Dec " + TenDigits(precession.dec) + " deg)";
}

// Each entry is a padded label and its value. The star's rows are mentioned only when a star was
// chosen and `named` is true.
std::string TableHeader(const ResidualsOptions& o, bool named) {
  const OrbitElements& el = o.elements;
  std::string text = "O - C residuals of the observations against the orbit\n";
  // Labels are padded to 14 characters plus a space, so the values line up at column 16. The
  // buffer takes the label alone; the value is appended as a string and can be of any length.
  auto line = [&text](const char* label, const std::string& value) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%-14s ", label);
    text += buf + value + "\n";
  };
  // A name wins over the posterior, and the posterior over the plain options, so a named orbit is
  // shown by its name even when samples are given.
  line("orbit", !o.orbit_name.empty() ? CsvQuoted(o.orbit_name)
                : o.posterior != nullptr ? "the posterior's; elements: the median of each"
                                         : "the elements of the options");
  line("source", o.source);
  line("reference", o.reference.empty() ? "not given" : o.reference);
  line("elements", "P " + ShortestRealText(el.period) + " y, T " + ShortestRealText(el.periastron) +
                       ", e " + ShortestRealText(el.eccentricity) + ", a " +
                       ShortestRealText(el.axis) + " arcsec, i " + ShortestRealText(el.inclination) +
                       ", node " + ShortestRealText(el.node) + ", omega " +
                       ShortestRealText(el.longitude) + " deg");
  line("theta", ThetaFrameText(o.precession));
  // Drawn errors come first: when the plan draws, the posterior's spread is not mentioned even if
  // a posterior is set. With neither, the header has no line on uncertainty.
  if (PlanDraws(o.sampling)) {
    const ElementErrors& er = o.sampling.errors;
    line("errors", "P " + ShortestRealText(er.period) + " y, T " + ShortestRealText(er.periastron) +
                       ", e " + ShortestRealText(er.eccentricity) + ", a " + ShortestRealText(er.axis) +
                       " arcsec, i " + ShortestRealText(er.inclination) + ", node " +
                       ShortestRealText(er.node) + ", omega " + ShortestRealText(er.longitude) + " deg");
    line("uncertainty", "Monte Carlo, " + SamplingSummary(o.sampling));
    // The empty label still pads to full width, which puts the note under the value of the line
    // above.
    line("", CorrelationNote(o.sampling));
  } else if (o.posterior != nullptr) {
    line("uncertainty", "the spread of the " + std::to_string(o.posterior->size()) +
                            " samples of the posterior");
  }
  line("observations", CsvQuoted(TextFileName(o.observations)) +
                           (o.star.empty() || !named ? "" : ", the rows of " + CsvQuoted(o.star)));
  return text;
}

const char kTableTitles[] =
    "     epoch    theta_O      rho_O    theta_C      rho_C     dtheta       drho    tangent"
    "   residual  quadrant\n"
    "    (year)      (deg)   (arcsec)      (deg)   (arcsec)      (deg)   (arcsec)   (arcsec)"
    "   (arcsec)\n";
// The plain titles with four sigma columns put in before the quadrant flag, which stays last in
// both tables. Names and units are right-aligned over their columns, so the widths here must
// follow those of the rows.
const char kSigmaTableTitles[] =
    "     epoch    theta_O      rho_O    theta_C      rho_C     dtheta       drho    tangent"
    "   residual  theta_sig    rho_sig   dtheta/s     drho/s  quadrant\n"
    "    (year)      (deg)   (arcsec)      (deg)   (arcsec)      (deg)   (arcsec)   (arcsec)"
    "   (arcsec)      (deg)   (arcsec)    (sigma)    (sigma)\n";

// `listed` may hold fewer rows than s.outliers counts; the difference is given as a number.
// `failed` counts rows that could not be used and is kept apart from s.count.
std::string TableSummary(const ResidualSummary& s, bool weighted, long long failed,
                         const std::vector<Spooled>& listed, const SigmaSums* sigmas) {
  std::string text = "\nSummary\n";
  auto line = [&text](const char* label, const std::string& value) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%-22s ", label);
    text += buf + value + "\n";
  };
  std::string count = std::to_string(s.count);
  if (weighted) count += ", weighted";
  if (s.left_out > 0) count += " (" + std::to_string(s.left_out) + " of weight 0 left out)";
  line("observations", count);
  // With no residuals there are no means or limits to show, so the whole block is skipped and the
  // observations line stands alone.
  if (s.count > 0) {
    line("dtheta mean, RMS", FixedText(s.mean_dtheta, 3, true) + ", " + FixedText(s.rms_dtheta, 3) + " deg");
    line("drho mean, RMS", FixedText(s.mean_drho, 4, true) + ", " + FixedText(s.rms_drho, 4) + " arcsec");
    // The limits printed are three times the RMS values above: an RMS of 0.5 deg gives |dtheta| >
    // 1.500 deg. One of the two being exceeded is enough.
    line("beyond 3 RMS", std::to_string(s.outliers) + " (|dtheta| > " + FixedText(3 * s.rms_dtheta, 3) +
                             " deg or |drho| > " + FixedText(3 * s.rms_drho, 4) + " arcsec)");
    for (const Spooled& r : listed)
      text += "  line " + std::to_string(r.line) + ", epoch " + FixedText(r.epoch, 4) + ": dtheta " +
              FixedText(r.dtheta, 3, true) + " deg, drho " + FixedText(r.drho, 4, true) + " arcsec\n";
    // With 12 outliers and 10 of them listed this adds "and 2 more". The size is cast to signed so
    // that the comparison and the difference stay signed.
    if (s.outliers > static_cast<long long>(listed.size()))
      text += "  and " + std::to_string(s.outliers - static_cast<long long>(listed.size())) + " more\n";
    line("quadrant flags", std::to_string(s.quadrant));
    if (sigmas != nullptr) {
      // A NaN RMS, a value that could not be formed, is shown as a dash.
      auto rms = [](Real value) { return std::isnan(value) ? std::string("-") : FixedText(value, 2); };
      line("RMS in sigma", "dtheta " + rms(sigmas->RmsTheta()) + ", drho " + rms(sigmas->RmsRho()) +
                               " (unweighted)");
      line("beyond 3 sigma", std::to_string(sigmas->beyond) +
                                 " (|dtheta| > 3 sigma_theta or |drho| > 3 sigma_rho)");
    }
  }
  // Outside the block above, so that skipped rows are still reported when no observation was left
  // to count.
  if (failed > 0) line("rows skipped", std::to_string(failed) + " (reported on standard error)");
  return text;
}

// Gives a header line and one line of values, with the fields in the header's order.
std::string CsvSummary(const ResidualSummary& s, const SigmaSums* sigmas) {
  std::string text = kResidualsSummaryCsvHeader;
  if (sigmas != nullptr) text += std::string(",") + kResidualsSigmaSummaryCsvColumns;
  text += "\n" + std::to_string(s.count) + ",";
  // With a count of 0 the four fields stay empty but keep their commas, so the columns do not
  // shift: the line then starts "0,,,,,".
  for (Real v : {s.mean_dtheta, s.rms_dtheta, s.mean_drho, s.rms_drho}) {
    if (s.count > 0) AppendShortest(text, v);
    text += ',';
  }
  text += std::to_string(s.outliers);
  if (sigmas != nullptr) {
    for (Real v : {sigmas->RmsTheta(), sigmas->RmsRho()}) {
      // Here the comma comes before the value, since the outlier count above ends without one.
      text += ',';
      AppendRatio(text, v);
    }
    text += "," + std::to_string(sigmas->beyond);
  }
  return text + "\n";
}

}  // namespace residuals_cmd
