#include "app/commands/fit_cmd.h"

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "catalog/csv_text.h"
#include "app/sources/elements_file.h"
#include "app/sources/observations_file.h"
#include "app/sources/one_orbit.h"
#include "app/sources/orb6_source.h"
#include "app/sources/velocities_file.h"
#include "fit/combined.h"
#include "app/commands/residuals_cmd.h"
#include "catalog/epochs.h"
#include "app/commands/ephemeris_cmd.h"
#include "app/output/ephemeris_format.h"
#include "orbit/uncertainty.h"
#include "catalog/units.h"
#include "fit/residuals.h"
#include "platform/cpus.h"
#include "app/output/exit_codes.h"
#include "platform/text_file.h"
#include "app/sources/now.h"

namespace {

constexpr char kTitle[] = "orbitplot fit";

const char kFooter[] =
    "Fits the seven elements to measured positions by weighted least squares in the\n"
    "plane of the sky (x = rho sin theta, y = rho cos theta): refines the starting\n"
    "orbit when one is given (the seven options, --elements FILE --star NAME or\n"
    "--orb6 FILE --star ID), else finds one by a global search over the period, the\n"
    "periastron and the eccentricity. The model is that of orbitplot ephemeris: the\n"
    "orbit written gives the same theta and rho there.\n"
    "\n"
    "The measurements, read as orbitplot residuals reads them: CSV with a header\n"
    "naming epoch, theta and rho (or date, pa, sep), and optionally theta_err\n"
    "(degrees), rho_err (arcseconds), weight and name (--star takes the rows of\n"
    "that star, unless it names a catalogue star), or plain columns epoch theta\n"
    "rho. With errors, each measurement weighs by them (along and across its\n"
    "direction); with a weight w alone, by an error of 1/sqrt(w); else all weigh\n"
    "the same. A weight of 0 leaves a row out.\n"
    "\n"
    "Errors are formal: from the covariance at the minimum, scaled by the reduced\n"
    "chi2. --fix NAME=VALUE holds an element (period, periastron, eccentricity,\n"
    "axis, inclination, node, longitude; values with units as their options);\n"
    "--fix NAME holds it at the starting orbit's value.\n"
    "\n"
    "Exit codes: 0 done, 2 bad option, unreadable measurements or too few of them\n"
    "(at least 7, at more than one epoch), 4 output cannot be written, 5 some rows\n"
    "of the file could not be used (the fit is made from the others), 6 the fit did\n"
    "not converge (the orbit where it stopped is written).";

const char* const kLabels[kFitElementCount] = {"period", "periastron", "eccentricity", "semimajor axis",
                                               "inclination", "node", "longitude of periastron"};
const char* const kUnits[kFitElementCount] = {" years", " (Besselian year)", "", " arcsec",
                                              " deg", " deg", " deg"};
const char* const kShort[kFitElementCount] = {"P", "T", "e", "a", "i", "node", "omega"};

void Report(const std::string& text) { std::fprintf(stderr, "%s: %s\n", kTitle, text.c_str()); }

// ---------------------------------------------------------------------------
// Reading the measurements

}  // namespace

bool ParsePeriodRange(const std::string& text, Real& low, Real& high, std::string& problem) {
  const size_t colon = text.find(':');
  if (colon == std::string::npos) {
    problem = "--period-range: '" + text + "' is not MIN:MAX (two periods: 2:40, 300d:25y)";
    return false;
  }
  Real ends[2];
  const std::string parts[2] = {text.substr(0, colon), text.substr(colon + 1)};
  for (int k = 0; k < 2; ++k) {
    std::string why;
    if (!ParsePeriod(parts[k], ends[k], why)) {
      problem = "--period-range: '" + parts[k] + "' is " + why;
      return false;
    }
    if (!(ends[k] > 0) || !std::isfinite(ends[k])) {
      problem = "--period-range: '" + parts[k] + "' is not a period above 0";
      return false;
    }
  }
  if (ends[0] > ends[1]) {
    problem = "--period-range: the shortest period, " + parts[0] + ", is above the longest, " + parts[1] +
              " (write MIN:MAX)";
    return false;
  }
  low = ends[0];
  high = ends[1];
  return true;
}

bool ReadMeasurementsFile(const std::string& path, const StarRule& star, const char* title,
                          ReadMeasurements& read, std::string& problem) {
  auto Report = [title](const std::string& text) { std::fprintf(stderr, "%s: %s\n", title, text.c_str()); };
  ObservationsRead observations;
  if (!ReadObservationsFile(path, star, title, observations, problem)) return false;
  read.failed = observations.failed;
  read.not_kept = observations.not_kept;
  std::string note;
  const std::vector<Observation> taken = ObservationsOfStar(observations, star, note);
  if (!note.empty()) Report(observations.file + ": " + note);
  for (const Observation& o : taken) {
    if (o.weight == 0) {
      ++read.left_out;  // as the observer asked: not a fault of the row
      continue;
    }
    Measurement m = MeasurementOf(o, observations.has_weights);
    if (std::string why = MeasurementProblem(m); !why.empty()) {
      Report(observations.file + ":" + std::to_string(o.line) + ": " + why + "; row skipped");
      ++read.failed;
      continue;
    }
    read.list.push_back(m);
    read.lines.push_back(o.line);
  }
  if (read.not_kept > 0)
    Report(observations.file + ": " + std::to_string(read.not_kept) + " measurements after the first " +
           std::to_string(kMaxDrawnObservations) + " are not used");
  return true;
}

namespace {

// ---------------------------------------------------------------------------
// Options

using ValueReader = bool (*)(std::string_view, Real&, std::string&);

bool ReadPlainValue(std::string_view text, Real& value, std::string& why) {
  if (ParseTrimmedReal(text, value)) return true;
  why = WhyNotAReal(text);
  return false;
}

bool ReadEpochValue(std::string_view text, Real& value, std::string& why) {
  return ParseEpoch(text, value, why, nullptr, NowBesselianYear());
}

// The value of a held element, in the grammar of its option.
bool ReadHeldValue(int element, const std::string& text, Real& value, std::string& why) {
  const ValueReader readers[kFitElementCount] = {ParsePeriod,    ReadEpochValue, ReadPlainValue, ParseAxis,
                                                 ReadPlainValue, ReadPlainValue, ReadPlainValue};
  return readers[element](text, value, why);
}

// Why the values of these elements are outside the model; empty when not.
std::string ElementsProblem(const OrbitElements& el, const std::string& whose) {
  if (!(el.period > 0)) return whose + " period must be above 0";
  if (!(el.eccentricity >= 0 && el.eccentricity < 1)) return whose + " eccentricity must be in [0, 1)";
  if (!(el.axis > 0)) return whose + " semimajor axis must be above 0";
  return "";
}

bool ReadHeld(const FitWords& words, FitOptions& options, std::string& problem) {
  ElementArray start = ToArray(options.start), held{};
  for (const std::string& entry : words.fix) {
    size_t equals = entry.find('=');
    std::string name = entry.substr(0, equals);
    int element = FitElementByName(name);
    if (element < 0) {
      std::vector<std::string> names;
      for (int k = 0; k < kFitElementCount; ++k) names.push_back(FitElementName(k));
      problem = "--fix: '" + name + "' is not an element (period, periastron, eccentricity, axis, "
                "inclination, node or longitude)";
      std::string nearest = NearestName(name, names);
      if (!nearest.empty()) problem += "; did you mean " + nearest + "?";
      return false;
    }
    if (options.settings.fixed[element]) {
      problem = "--fix: " + name + " is held twice";
      return false;
    }
    options.settings.fixed[element] = true;
    if (equals == std::string::npos) {
      if (!options.has_start) {
        problem = "--fix " + name + " needs a value (" + name +
                  "=VALUE) when there is no starting orbit to take it from";
        return false;
      }
      held[element] = start[element];
      continue;
    }
    std::string why, text = entry.substr(equals + 1);
    if (!ReadHeldValue(element, text, held[element], why)) {
      problem = "--fix " + name + ": '" + text + "' is " + why;
      return false;
    }
    start[element] = held[element];
  }
  bool all = true;
  for (bool f : options.settings.fixed) all = all && f;
  if (all) {
    problem = "--fix holds all seven elements: there is nothing left to fit";
    return false;
  }
  options.fixed_values = FromArray(held);
  options.start = FromArray(start);
  // The held values must lie in the model even without a start.
  ElementArray probe = ToArray(OrbitElements{1, 0, 0, 1, 0, 0, 0});
  for (int k = 0; k < kFitElementCount; ++k)
    if (options.settings.fixed[k]) probe[k] = held[k];
  problem = ElementsProblem(FromArray(probe), "--fix: the held");
  return problem.empty();
}

bool ReadPeriodRange(const std::string& text, FitOptions& options, std::string& problem) {
  Real ends[2];
  if (!ParsePeriodRange(text, ends[0], ends[1], problem)) return false;
  if (options.has_start) {
    problem = "--period-range narrows the search: it has no use with a starting orbit";
    return false;
  }
  if (options.settings.fixed[kFitPeriod]) {
    problem = "--period-range cannot be used with --fix period: the period is held";
    return false;
  }
  options.settings.period_min = ends[0];
  options.settings.period_max = ends[1];
  return true;
}

// ---------------------------------------------------------------------------
// Writing

// `value` and its error with the decimals that two significant digits of
// the error need.
void AppendValueAndError(std::string& out, Real value, Real error, bool fixed) {
  char text[96];
  if (fixed) {
    std::snprintf(text, sizeof text, "%16s %14s", ShortestRealText(value).c_str(), "held");
  } else if (!std::isfinite(error)) {
    std::snprintf(text, sizeof text, "%16.8g %14s", value, "undetermined");
  } else {
    int decimals = error > 0 ? 1 - static_cast<int>(std::floor(std::log10(error))) : 6;
    decimals = std::clamp(decimals, 0, 12);
    std::snprintf(text, sizeof text, "%16.*f %14.*f", decimals, value, decimals, error);
  }
  out += text;
}

std::string Label(const char* label) {
  std::string text = label;
  text.resize(std::max<size_t>(text.size() + 1, 26), ' ');
  return text;
}

std::string Number(Real value, int digits = 7) {
  char text[48];
  std::snprintf(text, sizeof text, "%.*g", digits, value);
  return text;
}

using fit_detail::Rounded;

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

std::string OptionsText(const OrbitElements& el, const Precession& precession) {
  const ElementArray v = ToArray(el);
  std::string text;
  for (int k = 0; k < kFitElementCount; ++k) {
    if (k > 0) text += " ";
    text += std::string("--") + FitElementName(k) + " " + ShortestRealText(v[k]);
  }
  if (precession.on)
    text += " --ra " + ShortestRealText(precession.ra) + " --dec " + ShortestRealText(precession.dec) +
            " --equinox " + ShortestRealText(precession.equinox);
  return text;
}

// The masses block: from K1, K2 and the visual orbit when both stars have
// velocities, from the parallax when one is given (each star's too with
// K1 alone), errors from the covariance.
std::string MassesText(const std::vector<Real>& values, const std::vector<std::vector<Real>>& covariance,
                       bool double_lined, bool single_lined, const Parallax& parallax) {
  std::string out;
  auto line = [&](const char* label, Real value, Real error, const char* unit) {
    out += Label(label);
    AppendValueAndError(out, value, error, false);
    out += unit;
    out += "\n";
  };
  if (double_lined) {
    const MassesWithErrors m = MassesOfParameters(values, covariance, MassSource::kVelocities);
    out += "\nmasses from K1, K2 and the visual orbit (independent of any parallax)\n";
    line("primary mass", m.value.primary, m.error.primary, " solar masses");
    line("secondary mass", m.value.secondary, m.error.secondary, " solar masses");
    line("total mass", m.value.total, m.error.total, " solar masses");
    line("orbital parallax", 1000 * m.value.parallax, 1000 * m.error.parallax, " mas");
    line("semimajor axis", m.value.axis_au, m.error.axis_au, " au");
  }
  if (parallax.given) {
    const MassesWithErrors m =
        MassesOfParameters(values, covariance, MassSource::kParallax, parallax.value, parallax.error, single_lined);
    out += "\nmasses from the parallax " + Number(1000 * parallax.value) + " +- " + Number(1000 * parallax.error) +
           " mas\n";
    line("total mass", m.value.total, m.error.total, " solar masses");
    if (single_lined) {
      line("primary mass", m.value.primary, m.error.primary, " solar masses");
      line("secondary mass", m.value.secondary, m.error.secondary, " solar masses");
    }
    line("semimajor axis", m.value.axis_au, m.error.axis_au, " au");
  }
  return out;
}

// The combined vector of a visual fit: its seven elements, no velocities.
void VisualVector(const FitResult& r, std::vector<Real>& values, std::vector<std::vector<Real>>& covariance) {
  values.assign(kFitFirstOffset, 0);
  covariance.assign(kFitFirstOffset, std::vector<Real>(kFitFirstOffset, 0));
  const ElementArray v = ToArray(r.elements);
  for (int a = 0; a < kFitElementCount; ++a) {
    values[a] = v[a];
    for (int b = 0; b < kFitElementCount; ++b) covariance[a][b] = r.covariance[a][b];
  }
}

const char kCombinedCsvColumns[] =
    ",K1,K2,gamma,K1_err,K2_err,gamma_err,chi2_positions,chi2_velocities,velocities,rms_rv1_kms,rms_rv2_kms";

std::string CombinedCsv(const FitOptions& options, const CombinedResult& r) {
  std::string out = std::string(kFitCsvHeader) + kCombinedCsvColumns;
  if (options.precession.on) out += ",ra,dec";
  out += "\n" + CsvQuoted(options.name);
  auto value = [](Real v) { return std::isfinite(v) ? ShortestRealText(v) : std::string(); };
  for (int k = 0; k < kFitElementCount; ++k) out += "," + ShortestRealText(r.values[k]);
  for (int k = 0; k < kFitElementCount; ++k) out += "," + value(r.errors[k]);
  out += "," + ShortestRealText(r.chi2) + "," + std::to_string(r.positions) + "," + std::to_string(r.dof) + "," +
         ShortestRealText(r.rms_theta) + "," + ShortestRealText(r.rms_rho);
  for (int k : {kFitK1, kFitK2, kFitGamma}) out += "," + ShortestRealText(r.values[k]);
  for (int k : {kFitK1, kFitK2, kFitGamma}) out += "," + value(r.errors[k]);
  out += "," + ShortestRealText(r.chi2_positions) + "," + ShortestRealText(r.chi2_velocities) + "," +
         std::to_string(r.primary_velocities + r.secondary_velocities) + "," + ShortestRealText(r.rms_rv1) + "," +
         ShortestRealText(r.rms_rv2);
  if (options.precession.on)
    out += "," + ShortestRealText(options.precession.ra) + "," + ShortestRealText(options.precession.dec);
  return out + "\n";
}

std::string CombinedTable(const FitOptions& options, const ReadMeasurements& positions,
                          const VelocitiesRead& velocities, const CombinedResult& r, const std::string& start) {
  std::string out = r.velocities_only ? "Spectroscopic orbit fitted to the radial velocities\n"
                                      : "Combined orbit fitted to the positions and the radial velocities\n";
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
    if (r.velocities_only && (k == kFitAxis || k == kFitInclination || k == kFitNode)) {
      out += "    not fitted: the velocities say nothing of it\n";
      continue;
    }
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
  for (size_t k = 0; k < r.offsets.size(); ++k) {
    out += Label(("offset of " + velocities.instruments[k + 1]).c_str());
    AppendValueAndError(out, r.values[kFitFirstOffset + k], r.errors[kFitFirstOffset + k], false);
    out += " km/s\n";
  }
  out += "\n";
  const Real w = r.elements.longitude, w1 = std::fmod(w + 180, 360.0);
  out += Label("omega") + "the secondary's about the primary (the visual orbit's); the primary's is omega + 180 = " +
         Number(w1, 6) + " deg\n";
  if (!r.velocities_only)
    out += Label("node chosen") + Number(r.elements.node, 6) +
           " deg, where the secondary recedes: with the other node (" +
           Number(std::fmod(r.elements.node + 180, 360.0), 6) + ") the velocities' chi2 is " + Number(r.other_node_chi2, 5) +
           " against " + Number(r.chi2_velocities, 5) + "\n";
  out += "\n";
  const int data = 2 * r.positions + r.primary_velocities + r.secondary_velocities;
  if (!r.velocities_only)
    out += Label("chi2 of the positions") + Number(r.chi2_positions) + " (" + std::to_string(2 * r.positions) +
           " residuals)\n";
  out += Label("chi2 of the velocities") + Number(r.chi2_velocities) + " (" +
         std::to_string(r.primary_velocities + r.secondary_velocities) + " velocities)\n";
  out += Label("degrees of freedom") + std::to_string(r.dof) + " (" + std::to_string(data) + " data - " +
         std::to_string(data - r.dof) + " parameters)\n";
  out += Label("reduced chi2") + Number(r.dof > 0 ? r.chi2 / r.dof : NAN) + "\n";
  if (!r.velocities_only) {
    out += Label("RMS of theta O-C") + Number(r.rms_theta, 4) + " deg\n";
    out += Label("RMS of rho O-C") + Number(r.rms_rho, 4) + " arcsec\n";
  }
  out += Label("RMS of rv1 O-C") + Number(r.rms_rv1, 4) + " km/s\n";
  if (double_lined) out += Label("RMS of rv2 O-C") + Number(r.rms_rv2, 4) + " km/s\n";
  if (positions.left_out > 0) out += Label("left out (weight 0)") + std::to_string(positions.left_out) + "\n";
  if (r.converged && !r.note.empty()) out += Label("note") + r.note + "\n";
  if (!r.velocities_only) out += MassesText(r.values, r.covariance, double_lined, !double_lined, options.parallax);

  out += "\ncorrelations ";
  std::vector<int> shown;
  for (size_t k = 0; k < r.free.size(); ++k)
    if (r.free[k]) shown.push_back(static_cast<int>(k));
  auto name = [](int k) { return k < kFitElementCount ? std::string(kShort[k]) : CombinedParameterName(k); };
  out.resize(out.size() + 1, ' ');
  for (int k : shown) {
    char text[16];
    std::snprintf(text, sizeof text, "%7s", name(k).c_str());
    out += text;
  }
  out += "\n";
  for (size_t a = 0; a < shown.size(); ++a) {
    char text[24];
    std::snprintf(text, sizeof text, "%-14s", name(shown[a]).c_str());
    out += text;
    for (size_t b = 0; b <= a; ++b) {
      const Real c = r.correlation[shown[a]][shown[b]];
      if (std::isfinite(c)) std::snprintf(text, sizeof text, "%7.3f", c);
      else std::snprintf(text, sizeof text, "%7s", "--");
      out += text;
    }
    out += "\n";
  }
  out += "\nas options:\n" + OptionsText(r.elements, options.precession) + " --k1 " + ShortestRealText(r.velocity.k1);
  if (double_lined) out += " --k2 " + ShortestRealText(r.velocity.k2);
  out += " --gamma " + ShortestRealText(r.velocity.gamma) + "\n";
  return out;
}

std::string Table(const FitOptions& options, const ReadMeasurements& read, const FitResult& r,
                  const SearchResult* search) {
  std::string out = "Orbit fitted to the measurements\n";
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
  const int free = 2 * r.measurements - r.dof;
  out += Label("chi2") + Number(r.chi2) + " (" + WeightsText(r) + ")\n";
  out += Label("degrees of freedom") + std::to_string(r.dof) + " (2 x " + std::to_string(r.measurements) +
         " measurements - " + std::to_string(free) + " elements)\n";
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
  for (size_t k = r.converged ? 0 : 1; k < r.notes.size(); ++k) out += Label("note") + r.notes[k] + "\n";
  if (!r.reversal_hints.empty())
    out += Label("note") + (r.reversal_hints.size() == 1 ? "line " : "lines ") +
           LinesText(r.reversal_hints, read.lines) + (r.reversal_hints.size() == 1 ? " fits" : " fit") +
           " far better reversed (theta + 180)" +
           (options.settings.allow_flip ? "" : ": --allow-flip lets a measurement count so") + "\n";
  if (r.errors[kFitPeriod] > 0.3 * r.elements.period)
    out += Label("note") + "the period is poorly determined by these measurements\n";
  if (options.parallax.given) {
    std::vector<Real> values;
    std::vector<std::vector<Real>> covariance;
    VisualVector(r, values, covariance);
    out += MassesText(values, covariance, false, false, options.parallax);
  }

  out += "\ncorrelations ";
  std::vector<int> shown;
  for (int k = 0; k < kFitElementCount; ++k)
    if (!options.settings.fixed[k]) shown.push_back(k);
  out.resize(out.size() + 1, ' ');
  for (int k : shown) {
    char text[16];
    std::snprintf(text, sizeof text, "%7s", kShort[k]);
    out += text;
  }
  out += "\n";
  for (size_t a = 0; a < shown.size(); ++a) {
    char text[16];
    std::snprintf(text, sizeof text, "%-14s", kShort[shown[a]]);
    out += text;
    for (size_t b = 0; b <= a; ++b) {
      Real c = r.correlation[shown[a]][shown[b]];
      if (std::isfinite(c)) std::snprintf(text, sizeof text, "%7.3f", c);
      else std::snprintf(text, sizeof text, "%7s", "--");
      out += text;
    }
    out += "\n";
  }
  if (search != nullptr && !search->others.empty()) {
    out += "\n";
    for (size_t k = 0; k < search->others.size() && k < 3; ++k) {
      const FitResult& o = search->others[k];
      bool near = static_cast<int>(k) < search->nearly_as_good;
      out += Label(near ? "nearly as good" : "another minimum") + "P " + Number(o.elements.period, 5) +
             " years, e " + Number(o.elements.eccentricity, 3) + ", a " + Number(o.elements.axis, 4) +
             " arcsec" + (o.elements.inclination > 90 ? ", retrograde" : "") + ": chi2 " + Number(o.chi2, 5);
      if (k < search->relative_probability.size())
        out += ", relative probability " + Number(search->relative_probability[k], 2);
      out += "\n";
    }
  }
  out += "\nas options:\n" + OptionsText(r.elements, options.precession) + "\n";
  return out;
}

// The correlations of the elements' errors, each pair in order, as the
// elements file's corr_ columns read them back; blank for a held or
// undetermined element.
std::string CorrelationFields(const FitResult& r) {
  std::string out;
  for (int a = 0; a < kFitElementCount; ++a)
    for (int b = a + 1; b < kFitElementCount; ++b) {
      const Real c = r.correlation[a][b];
      out += "," + (std::isfinite(c) && r.errors[a] > 0 && r.errors[b] > 0 ? ShortestRealText(c) : std::string());
    }
  return out;
}

std::string Csv(const FitOptions& options, const FitResult& r) {
  std::string out = std::string(kFitCsvHeader) + kFitCorrelationColumns;
  if (options.precession.on) out += ",ra,dec";
  out += "\n" + CsvQuoted(options.name);
  const ElementArray values = ToArray(r.elements);
  for (Real v : values) out += "," + ShortestRealText(v);
  for (int k = 0; k < kFitElementCount; ++k)
    out += "," + (std::isfinite(r.errors[k]) ? ShortestRealText(r.errors[k]) : std::string());
  out += "," + ShortestRealText(r.chi2) + "," + std::to_string(r.measurements) + "," + std::to_string(r.dof) +
         "," + ShortestRealText(r.rms_theta) + "," + ShortestRealText(r.rms_rho) + CorrelationFields(r);
  if (options.precession.on)
    out += "," + ShortestRealText(options.precession.ra) + "," + ShortestRealText(options.precession.dec);
  return out + "\n";
}

bool WriteOut(const std::string& text) {
  BlockWriter out(STDOUT_FILENO);
  out.Write(text);
  if (out.Flush()) return true;
  if (out.error() != EPIPE) Report(std::string("cannot write the output: ") + std::strerror(out.error()));
  return false;
}

}  // namespace

Measurement MeasurementOf(const Observation& o, bool weighted) {
  Measurement m;
  m.epoch = o.epoch;
  m.theta = o.theta;
  m.rho = o.rho;
  // An error of 0 is none given: it would give the row all the weight.
  if (o.theta_err && *o.theta_err > 0) m.theta_err = o.theta_err;
  if (o.rho_err && *o.rho_err > 0) m.rho_err = o.rho_err;
  if (weighted) m.weight = o.weight;
  return m;
}

bool CovarianceFactorOf(const FitResult& result, CovarianceFactor& factor) {
  for (auto& row : factor) row.fill(0);
  const ElementMatrix& c = result.covariance;
  for (int k = 0; k < kFitElementCount; ++k)
    if (!std::isfinite(result.errors[k])) return false;
  // Cholesky, a row and column of 0 for a held element (its variance 0).
  for (int j = 0; j < kFitElementCount; ++j) {
    Real d = c[j][j];
    for (int k = 0; k < j; ++k) d -= factor[j][k] * factor[j][k];
    if (!(d > 1e-13 * std::max<Real>(c[j][j], 0)) || c[j][j] == 0) continue;
    factor[j][j] = std::sqrt(d);
    for (int i = j + 1; i < kFitElementCount; ++i) {
      Real s = c[i][j];
      for (int k = 0; k < j; ++k) s -= factor[i][k] * factor[j][k];
      factor[i][j] = s / factor[j][j];
    }
  }
  return true;
}

const char kFitCorrelationColumns[] =
    ",corr_period_periastron,corr_period_eccentricity,corr_period_axis,corr_period_inclination,"
    "corr_period_node,corr_period_longitude,corr_periastron_eccentricity,corr_periastron_axis,"
    "corr_periastron_inclination,corr_periastron_node,corr_periastron_longitude,corr_eccentricity_axis,"
    "corr_eccentricity_inclination,corr_eccentricity_node,corr_eccentricity_longitude,corr_axis_inclination,"
    "corr_axis_node,corr_axis_longitude,corr_inclination_node,corr_inclination_longitude,corr_node_longitude";

const char kFitCsvHeader[] =
    "name,period,periastron,eccentricity,axis,inclination,node,longitude,"
    "period_err,periastron_err,eccentricity_err,axis_err,inclination_err,node_err,longitude_err,"
    "chi2,measurements,dof,rms_theta_deg,rms_rho_arcsec";

CLI::App* AddFitCommand(CLI::App& program, FitWords& w) {
  CLI::App* command = AddCommand(program, "fit", "an orbit from measurements, with formal errors");
  const char* input = "measurements";
  AddTextOption(*command, "--observations", w.observations, "FILE",
                "the measurements, CSV (-: standard input)")->group(input);
  AddTextOption(*command, "--rv", w.rv, "FILE",
                "radial velocities: CSV epoch,rv1,rv1_err[,rv2,rv2_err]\n[,instrument], or the velocity lines of an .inp\n"
                "or .in3 file; a combined orbit (-: standard input)")->group(input);
  AddTextOption(*command, "--parallax", w.parallax, "MAS[Â±" "ERR]",
                "the parallax, milli-arcseconds: the total mass\n(each star's with K1)")->group(input);
  AddElementOptions(*command, w.elements);
  const char* fitting = "fitting (without a starting orbit: a global search)";
  w.fix_option = command->add_option("--fix", w.fix, "hold an element: eccentricity=0, period=20y;\n"
                                     "without a value, at the starting orbit's")
                     ->type_name("NAME[=VALUE]")
                     ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
                     ->group(fitting);
  AddTextOption(*command, "--period-range", w.period_range, "MIN:MAX",
                "the periods the search scans, as --period:\n"
                "0.5:40, 200d:30y (default: from the shortest\n"
                "the sampling tells apart to 50 spans)")->group(fitting);
  AddTextOption(*command, "--reject", w.reject, "K",
                "leave out the measurements beyond K sigma of the\n"
                "fit, fit again, until none is; they are listed")->group(fitting);
  command->add_flag("--allow-flip", w.allow_flip,
                    "a measurement may count with theta + 180 where\nthat fits better (quadrant ambiguity)")
      ->group(fitting);
  AddPrecessionOptions(*command, w.precession);
  AddEpochOptions(*command, w.epochs);
  AddSamplingOptions(*command, w.sampling);
  // The element errors and --uncertainty are refused with a reason (the fit
  // computes the errors), so they are kept for that but not listed.
  for (const char* refused : {"--period-err", "--periastron-err", "--eccentricity-err", "--axis-err",
                              "--inclination-err", "--node-err", "--longitude-err", "--uncertainty"})
    command->get_option(refused)->group("");
  for (const char* drawn : {"--samples", "--seed"})
    command->get_option(drawn)->group("uncertainty of the positions at the epochs (from the fit's covariance)");
  command->add_flag("--csv", w.csv, "the orbit as an elements-file row with _err\ncolumns")->group("output");
  command->add_flag("--residuals", w.residuals,
                    "after the table, each measurement against the\nfitted orbit, as orbitplot residuals writes it")
      ->group("output");
  command->footer(kFooter);
  return command;
}

bool ReadFitOptions(const FitWords& w, FitOptions& options, std::string& problem, Warnings& warnings) {
  options = FitOptions();
  Orb6Orbit catalogue;  // the starting orbit's, with --orb6
  options.csv = w.csv;
  options.residuals = w.residuals;
  options.settings.allow_flip = w.allow_flip;
  if (w.observations.Given() && w.observations.text.empty()) {
    problem = "--observations needs a file name";
    return false;
  }
  if (w.rv.Given() && w.rv.text.empty()) {
    problem = "--rv needs a file name";
    return false;
  }
  if (!w.observations.Given() && !w.rv.Given()) {
    problem = "missing --observations FILE (or --rv FILE)";
    return false;
  }
  options.observations = w.observations.text;
  options.rv = w.rv.text;
  if (options.rv == "-" && options.observations == "-") {
    problem = "--rv and --observations cannot both be standard input";
    return false;
  }
  if (!ReadParallax(w.parallax, options.parallax, problem)) return false;
  if (options.residuals && options.csv) {
    problem = "--csv writes the fitted orbit alone: the residuals follow the table, without --csv";
    return false;
  }
  if (options.residuals && options.observations.empty()) {
    problem = "--residuals lists the positions against the orbit: it needs --observations FILE";
    return false;
  }
  if (options.residuals && options.observations == "-") {
    problem = "--residuals reads the measurements a second time: give a file, not standard input";
    return false;
  }
  const ElementOptions& el = w.elements;
  bool any_element = false;
  for (const TextOption* option :
       {&el.period, &el.periastron, &el.eccentricity, &el.axis, &el.inclination, &el.node, &el.longitude})
    any_element = any_element || option->Given();
  options.has_start = any_element || el.elements_file.Given() || el.orb6_file.Given();
  if (options.has_start) {
    for (const TextOption* file : {&el.elements_file, &el.orb6_file})
      if (file->Given() && file->text == "-" && (options.observations == "-" || options.rv == "-")) {
        problem = file->Name() + (options.rv == "-" ? " and --rv" : " and --observations") +
                  " cannot both be standard input";
        return false;
      }
    if (any_element && !el.elements_file.Given() && !el.orb6_file.Given()) {
      std::vector<std::string> missing;
      ReadElements(el, options.start, missing, problem, warnings);
      if (!missing.empty()) {
        problem = MissingOptionsText(missing, "(a starting orbit needs all seven; none for a search)");
        return false;
      }
      if (!problem.empty()) return false;
    } else if (!ReadOneOrbit(el, el.star, options.start, options.name, problem, warnings, nullptr, nullptr,
                             nullptr, &options.rows, &catalogue)) {
      return false;
    }
  } else if (el.reference.Given()) {
    problem = "--ref needs --orb6 FILE";
    return false;
  }
  // The rows of that star, when the measurements name their stars: by the
  // names the source gives it, or without a source by --star alone.
  if (el.star.Given() && !options.rows.Chosen()) options.rows.AddName(el.star.text);
  if (el.star.Given() && !el.orb6_file.Given()) {
    options.star = el.star.text;
    if (options.name.empty()) options.name = el.star.text;
  }
  if (options.name.empty()) options.name = "fit";
  if (w.sampling.uncertainty) {
    problem = "--uncertainty cannot be used with fit: the epochs' uncertainty is drawn from the fit's own "
              "covariance";
    return false;
  }
  if (w.precession.no_precession && !el.orb6_file.Given()) {
    problem = "--no-precession goes with --orb6: without it theta is taken as measured, or with --ra and --dec "
              "referred to the equinox of each epoch";
    return false;
  }
  if (const TextOption* error = FirstErrorGiven(el); error != nullptr) {
    problem = error->Name() + " cannot be used with fit: the fit computes the errors from the measurements";
    return false;
  }
  const EpochOptions& e = w.epochs;
  options.ephemeris = e.from.Given() || e.to.Given() || e.step.Given() || e.at.Given();
  if (options.ephemeris) {
    std::vector<std::string> missing;
    std::string first_problem;
    bool read = ReadEpochs(e, options.epochs, missing, first_problem, warnings);
    if (!missing.empty()) {
      problem = MissingOptionsText(missing, "(or give one epoch with --at)");
      return false;
    }
    if (!read) {
      problem = first_problem;
      return false;
    }
    if (options.csv) {
      problem = "--csv writes the fitted orbit alone: the epochs follow the table, without --csv";
      return false;
    }
  } else if (w.sampling.samples.Given() || w.sampling.seed.Given()) {
    problem = (w.sampling.samples.Given() ? "--samples" : "--seed") +
              std::string(" needs the epochs of the positions: --from, --to and --step, or --at");
    return false;
  }
  if (!ReadSampling(w.sampling, options.sampling, problem)) return false;
  if (!ReadHeld(w, options, problem)) return false;
  if (w.period_range.Given() && !ReadPeriodRange(w.period_range.text, options, problem)) return false;
  if (w.reject.Given()) {
    if (!ParseTrimmedReal(w.reject.text, options.reject) || !(options.reject > 0) ||
        !std::isfinite(options.reject)) {
      problem = "--reject: '" + w.reject.text + "' is not a number of sigma above 0 (3, 2.5)";
      return false;
    }
  }
  if (options.has_start) {
    problem = ElementsProblem(options.start, "the starting orbit's");
    if (!problem.empty()) return false;
  }
  if (options.observations.empty() && !options.has_start) {
    problem = "velocities alone need a starting orbit (the seven options, --elements FILE or --orb6 FILE): "
              "they say nothing of a, i and the node, and a search needs positions";
    return false;
  }
  if (options.observations.empty() && options.parallax.given) {
    problem = "--parallax gives masses with the visual orbit: it needs --observations FILE";
    return false;
  }
  if (!ReadPrecession(w.precession, el.orb6_file.Given(), options.precession, problem, warnings)) return false;
  // The measured θ referred to the catalogue orbit's equinox exactly as
  // orbitplot residuals --orb6 refers them: precessed from the catalogue's
  // place to the equinox of each epoch, unless --no-precession.
  if (el.orb6_file.Given() && options.has_start) {
    Orb6Frame frame;
    frame.precess = !w.precession.no_precession;
    frame.equinox_given = w.precession.equinox.Given();
    frame.equinox = options.precession.equinox;
    std::string warning;
    options.precession = Orb6PrecessionOf(catalogue, frame, el.orb6_file.text, warning);
    if (!warning.empty()) warnings.push_back(warning);
  }
  return true;
}

bool ReadHeldElements(const std::vector<std::string>& fix, ElementFlags& fixed, OrbitElements& values,
                      std::string& problem) {
  FitWords words;
  words.fix = fix;
  FitOptions options;
  if (!ReadHeld(words, options, problem)) return false;
  fixed = options.settings.fixed;
  values = options.fixed_values;
  return true;
}

bool ParseFitOptions(const std::vector<std::string>& args, FitOptions& options,
                     std::string& problem) {
  return ParseCommandWords<FitWords, FitOptions>("fit", args, AddFitCommand, ReadFitOptions,
                                                 options, problem);
}

namespace {

// The covariance factor of a combined fit's seven elements, for the
// epochs' uncertainty.
bool ElementsFactor(const CombinedResult& r, CovarianceFactor& factor) {
  FitResult seven;
  for (int a = 0; a < kFitElementCount; ++a) {
    seven.errors[a] = r.errors[a];
    for (int b = 0; b < kFitElementCount; ++b) seven.covariance[a][b] = r.covariance[a][b];
  }
  return CovarianceFactorOf(seven, factor);
}

// After the fit's table: the measurements against the fitted orbit
// (--residuals) and its positions at the epochs with their uncertainty
// drawn through `factor` (null: the data leave an element undetermined,
// `why` says so). Returns the exit code of the first that fails, else 0.
int FollowUps(const FitOptions& options, const OrbitElements& elements, const std::string& source,
              const CovarianceFactor* factor, const std::string& why) {
  if (options.residuals) {
    ResidualsOptions residuals;
    residuals.elements = elements;
    residuals.precession = options.precession;
    residuals.orbit_name = options.name == "fit" ? "" : options.name;
    residuals.source = source;
    residuals.star = options.star;
    residuals.rows = options.rows;
    residuals.observations = options.observations;
    residuals.threads = options.threads;
    if (!WriteOut("\n")) return kExitCannotWrite;
    int code = RunResiduals(residuals);
    if (code != kExitOk && code != kExitSomeRowsFailed) return code;
  }
  if (options.ephemeris) {
    if (factor == nullptr) {
      Report(why);
      return kExitUsage;
    }
    EphemerisOptions ephemeris;
    ephemeris.elements = elements;
    ephemeris.epochs = options.epochs;
    ephemeris.precession = options.precession;
    ephemeris.sampling = options.sampling;
    ephemeris.sampling.factor = factor;
    if (!WriteOut("\n")) return kExitCannotWrite;
    if (int code = RunEphemeris(ephemeris); code != kExitOk) return code;
  }
  return kExitOk;
}

// fit --rv: the visual orbit first when there are positions (refined from
// the start, or found by the search), then positions and velocities
// together from it.
int RunCombinedFit(const FitOptions& options) {
  std::string problem;
  VelocitiesRead velocities;
  if (!ReadVelocitiesFile(options.rv, kTitle, velocities, problem)) {
    Report(problem);
    return kExitUsage;
  }
  ReadMeasurements read;
  OrbitElements start = options.start;
  std::string start_text = "the orbit given";
  SearchResult search;
  bool searched = false;
  if (!options.observations.empty()) {
    if (!ReadMeasurementsFile(options.observations, options.rows, kTitle, read, problem)) {
      Report(problem);
      return kExitUsage;
    }
    if (options.precession.on)
      for (Measurement& m : read.list)
        m.theta_shift = PositionAnglePrecession(options.precession.ra, options.precession.dec,
                                                m.epoch - options.precession.equinox);
    if (std::string refusal = FitRefusal(read.list); !refusal.empty()) {
      Report(TextFileName(options.observations) + ": " + refusal);
      return kExitUsage;
    }
    FitSettings settings = options.settings;
    settings.threads = options.threads > 0 ? options.threads : UsableCpuCount();
    if (options.has_start) {
      start = RefineOrbit(read.list, options.start, settings).elements;
      start_text = "the orbit given, refined on the positions";
    } else {
      search = SearchOrbit(read.list, options.fixed_values, settings);
      start = search.best.elements;
      searched = true;
    }
  }
  const int instruments = static_cast<int>(velocities.instruments.size());
  if (std::string refusal = CombinedRefusal(read.list, velocities.list, instruments); !refusal.empty()) {
    Report(velocities.file + ": " + refusal);
    return kExitUsage;
  }
  CombinedSettings settings;
  settings.fixed = options.settings.fixed;
  settings.max_iterations = options.settings.max_iterations;
  CombinedResult result;
  if (searched) {
    // The velocities' own periods, and the positions' best orbit.
    const CombinedSearchResult combined =
        SearchCombined(read.list, velocities.list, instruments, {start}, settings,
                       options.threads > 0 ? options.threads : UsableCpuCount());
    result = combined.best;
    start_text = "none: the positions' search (" + std::to_string(search.grid_points) +
                 " points), the velocities' periodogram (" + Rounded(combined.period_low, 3) + " to " +
                 Rounded(combined.period_high, 3) + " years) and " + std::to_string(combined.grid_points) +
                 " points in all, " + std::to_string(combined.refined) + " starts refined";
  } else {
    result = FitCombined(read.list, velocities.list, instruments, start, settings);
  }
  const std::string text = options.csv ? CombinedCsv(options, result)
                                       : CombinedTable(options, read, velocities, result, start_text);
  if (!WriteOut(text)) return kExitCannotWrite;
  if (!result.converged) {
    Report("the fit did not converge (" + result.note + "); the orbit where it stopped is written");
    return kExitFitNotConverged;
  }
  CovarianceFactor factor;
  const bool drawable = !result.velocities_only && ElementsFactor(result, factor);
  if (int code = FollowUps(options, result.elements, "fitted to these measurements and velocities",
                           drawable ? &factor : nullptr,
                           "the data do not determine every element: no uncertainty can be drawn for the epochs");
      code != kExitOk)
    return code;
  if (read.failed > 0 || velocities.failed > 0) return kExitSomeRowsFailed;
  return kExitOk;
}

}  // namespace

int RunFit(const FitOptions& options) {
  if (!options.rv.empty()) return RunCombinedFit(options);
  ReadMeasurements read;
  std::string problem;
  if (!ReadMeasurementsFile(options.observations, options.rows, kTitle, read, problem)) {
    Report(problem);
    return kExitUsage;
  }
  if (options.precession.on)
    for (Measurement& m : read.list)
      m.theta_shift =
          PositionAnglePrecession(options.precession.ra, options.precession.dec, m.epoch - options.precession.equinox);
  if (std::string refusal = FitRefusal(read.list); !refusal.empty()) {
    Report(TextFileName(options.observations) + ": " + refusal);
    return kExitUsage;
  }
  FitSettings settings = options.settings;
  settings.threads = options.threads > 0 ? options.threads : UsableCpuCount();
  FitResult result;
  SearchResult search;
  if (options.has_start) {
    result = RefineOrbit(read.list, options.start, settings);
  } else {
    search = SearchOrbit(read.list, options.fixed_values, settings);
    result = search.best;
  }
  if (result.used.empty()) {
    Report("no orbit could be fitted: " + result.note);
    return kExitFitNotConverged;
  }
  // --reject K: the measurements beyond K sigma left out and the orbit
  // refined again from where it is, until none is beyond (or too few are
  // left to fit).
  for (int round = 0; options.reject > 0 && result.converged && round < 50; ++round) {
    std::vector<int> beyond = MeasurementsBeyond(read.list, result, options.reject);
    if (beyond.empty()) break;
    ReadMeasurements kept = read;
    kept.list.clear();
    kept.lines.clear();
    for (size_t k = 0, b = 0; k < read.list.size(); ++k) {
      if (b < beyond.size() && beyond[b] == static_cast<int>(k)) {
        kept.rejected_lines.push_back(read.lines[k]);
        ++b;
        continue;
      }
      kept.list.push_back(read.list[k]);
      kept.lines.push_back(read.lines[k]);
    }
    if (!FitRefusal(kept.list).empty()) break;
    read = std::move(kept);
    result = RefineOrbit(read.list, result.elements, settings);
  }
  std::string text = options.csv ? Csv(options, result) : Table(options, read, result, options.has_start ? nullptr : &search);
  if (!WriteOut(text)) return kExitCannotWrite;
  if (!result.converged) {
    Report("the fit did not converge (" + result.note + "); the orbit where it stopped is written");
    return kExitFitNotConverged;
  }
  CovarianceFactor factor;
  const bool drawable = CovarianceFactorOf(result, factor);
  if (int code = FollowUps(options, result.elements, "fitted to these measurements", drawable ? &factor : nullptr,
                           "the measurements do not determine every element: no uncertainty can be drawn for the "
                           "epochs");
      code != kExitOk)
    return code;
  if (result.poor_fit) Report(result.note);
  if (!options.has_start && search.nearly_as_good > 0)
    Report(std::to_string(search.nearly_as_good) + " other orbit" + (search.nearly_as_good > 1 ? "s fit" : " fits") +
           " the measurements nearly as well: see the table");
  if (read.failed > 0) return kExitSomeRowsFailed;
  return kExitOk;
}
