#include "app/commands/residuals_cmd.h"
#include "app/commands/velocity_residuals.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>

#include "app/sources/elements_file.h"
#include "app/sources/one_orbit.h"
#include "app/sources/orb6_source.h"
#include "app/sources/star_names_source.h"
#include "app/output/ephemeris_format.h"
#include "app/run/orbitplot.h"
#include "platform/ordered_work.h"
#include "orbit/residuals.h"
#include "app/output/run_errors.h"
#include "orbit/uncertainty.h"
#include "catalog/csv_text.h"
#include "platform/line_reader.h"
#include "catalog/observations.h"
#include "catalog/orb6_select.h"
#include "catalog/units.h"
#include "platform/cpus.h"
#include "app/output/exit_codes.h"
#include "platform/text_file.h"
#include "app/sources/now.h"

const char kResidualsCsvHeader[] =
    "epoch,theta_obs_deg,rho_obs_arcsec,theta_calc_deg,rho_calc_arcsec,dtheta_deg,drho_arcsec,"
    "tangential_arcsec,residual_arcsec,quadrant_flag";
const char kResidualsSummaryCsvHeader[] =
    "count,mean_dtheta_deg,rms_dtheta_deg,mean_drho_arcsec,rms_drho_arcsec,outliers";
const char kResidualsSigmaCsvColumns[] = "theta_sigma_deg,rho_sigma_arcsec,dtheta_sigma,drho_sigma";
const char kResidualsSigmaSummaryCsvColumns[] = "rms_dtheta_sigma,rms_drho_sigma,beyond_3_sigma";

namespace {

constexpr const char* kTitle = "orbitplot residuals";

constexpr uint32_t kPlaceEccentricityCheck = 0x0005'0010;
constexpr uint32_t kPlacePeriodCheck = 0x000A'0010;

// Lines handed out as one piece of work, and the most bytes of them.
constexpr int kChunkLines = 4096;
constexpr size_t kChunkBytes = 4 << 20;
// With samples, a piece of about this many positions, so that a short file
// still spreads over the threads.
constexpr long long kChunkPositions = 1 << 16;

// The observations beyond 3 RMS the table lists by line; the count is
// always whole.
constexpr long long kListedOutliers = 50;

const char kFooter[] =
    "Each measurement of --observations against the orbit: theta and rho observed\n"
    "and computed (theta referred to the equinox of the epoch when --ra and --dec,\n"
    "or an elements file's ra and dec, are given; with --orb6 FILE --star ID from\n"
    "the catalogue's place unless --no-precession), dtheta = O - C wrapped into\n"
    "(-180, 180], drho, the tangential residual rho_C * dtheta (radians) and the\n"
    "total sqrt(drho^2 + tangential^2), in arcseconds. A measurement whose total\n"
    "with theta turned by 180 degrees is less than a third of its own is flagged as\n"
    "a quadrant case, with that total. Then the count, the mean and RMS of dtheta\n"
    "and drho (weighted when the file has a weight column; weight 0 leaves a row\n"
    "out) and the measurements beyond 3 RMS in either.\n"
    "\n"
    "Element errors (--period-err ..., an elements file's period_err ... columns,\n"
    "or the catalogue's with --uncertainty) add the columns theta_sigma_deg,\n"
    "rho_sigma_arcsec, dtheta_sigma and drho_sigma: the standard deviations of the\n"
    "computed theta (circular) and rho at each epoch, the elements drawn --samples\n"
    "times from normal distributions, independently (the catalogue publishes no\n"
    "correlations), as orbitplot ephemeris draws them; and each residual in units\n"
    "of its sigma (empty where the sigma is 0 but for rounding: below 1e-9 degrees,\n"
    "or 1e-9 of rho). The summary adds their RMS and the measurements beyond 3\n"
    "sigma.\n"
    "\n"
    "An observations file is CSV with a header naming epoch, theta and rho (or\n"
    "date, pa, sep), optionally weight, method, reference, name, theta_err and\n"
    "rho_err; or plain columns 'epoch theta rho ...' separated by blanks, # for\n"
    "comments. Epochs and units as for orbitplot ephemeris.\n"
    "\n"
    "Exit codes: 0 done, 2 bad option, errors too wide to draw from or observations\n"
    "that cannot be read, 4 output cannot be written, 5 some rows could not be used,\n"
    "200/207 run-time error (a period of 0, an eccentricity outside [0, 1)).";

void Report(const std::string& text) { std::fprintf(stderr, "%s: %s\n", kTitle, text.c_str()); }

int CannotWrite(int error) {
  if (error != EPIPE) Report(std::string("cannot write the output: ") + std::strerror(error));
  return kExitCannotWrite;
}

// ---------------------------------------------------------------------------
// Numbers as the rows write them

std::string TenDigits(Real value) {
  char buf[32];
  return std::string(buf, std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 10).ptr);
}

void AppendShortest(std::string& out, Real value) {
  char buf[32];
  out.append(buf, std::to_chars(buf, buf + sizeof buf, value).ptr);
}

// `decimals` after the point, right-aligned in `width`; a value too large
// for that in ten significant digits instead. `sign` writes + before a
// positive value.
void AppendFixed(std::string& out, Real value, int decimals, int width, bool sign = false) {
  char buf[48];
  char* p = buf;
  if (sign && value >= 0) *p++ = '+';
  std::to_chars_result r{};
  if (std::fabs(value) < 1e15)
    r = std::to_chars(p, buf + sizeof buf, value, std::chars_format::fixed, decimals);
  else
    r = std::to_chars(p, buf + sizeof buf, value, std::chars_format::general, 10);
  size_t length = static_cast<size_t>(r.ptr - buf);
  if (length < static_cast<size_t>(width)) out.append(static_cast<size_t>(width) - length, ' ');
  out.append(buf, length);
}

std::string FixedText(Real value, int decimals, bool sign = false) {
  std::string text;
  AppendFixed(text, value, decimals, 0, sign);
  return text;
}

// ---------------------------------------------------------------------------
// The work

// What the table and the statistics keep of a measurement, to count and
// list those beyond 3 RMS once the RMS is known.
struct Spooled {
  int line;
  Real epoch;
  Real dtheta;
  Real drho;
};

// Spooled records of any number of measurements in constant memory: in an
// unnamed temporary file, or in memory when none can be made.
class Spool {
 public:
  Spool() : file_(std::tmpfile()) {}
  ~Spool() {
    if (file_) std::fclose(file_);
  }
  Spool(const Spool&) = delete;
  Spool& operator=(const Spool&) = delete;

  void Add(const std::vector<Spooled>& records) {
    if (records.empty()) return;
    if (file_ && std::fwrite(records.data(), sizeof(Spooled), records.size(), file_) == records.size())
      return;
    if (file_) {  // the disk is full: what was written is read back into memory
      std::vector<Spooled> before;
      ForEach([&before](const Spooled& s) { before.push_back(s); });
      std::fclose(file_);
      file_ = nullptr;
      memory_ = std::move(before);
    }
    memory_.insert(memory_.end(), records.begin(), records.end());
  }

  template <typename F>
  void ForEach(F each) {
    if (!file_) {
      for (const Spooled& s : memory_) each(s);
      return;
    }
    std::fflush(file_);
    std::rewind(file_);
    std::vector<Spooled> block(8192);
    for (size_t n; (n = std::fread(block.data(), sizeof(Spooled), block.size(), file_)) > 0;)
      for (size_t k = 0; k < n; ++k) each(block[k]);
    std::fseek(file_, 0, SEEK_END);
  }

 private:
  FILE* file_;
  std::vector<Spooled> memory_;
};

struct Job {
  const ResidualsOptions& options;
  const ObservationReader& reader;
  std::string file;  // the observations' name in messages
  bool rows;         // write the rows
  bool csv;
  bool spool;        // keep the measurements for the summary
  bool names, methods, references;  // extra columns written
  // The elements drawn from their errors, or null: no σ.
  const std::vector<OrbitElements>* samples = nullptr;
  int chunk_lines = kChunkLines;
};

// The σ of a computed position and the residual in its units.
struct Sigmas {
  Real theta = 0, rho = 0;             // degrees, arcseconds
  Real dtheta = 0, drho = 0;           // Δθ/σθ, Δρ/σρ; NaN where σ is 0
};

struct Chunk {
  std::string text;           // the lines, each followed by '\n'
  std::vector<int> overlong;  // lines too long to keep, in order
  int first_line = 0;
  int lines = 0;

  std::string out;
  std::string messages;
  ResidualSums sums;
  SigmaSums sigma_sums;
  std::vector<Spooled> spooled;
  long long failed = 0;
  long long taken = 0;                // rows of the star
  OtherStarNames other_stars;  // names of the rows of others, as NoteOtherStar keeps them
  SampleWork work;  // the samples, copied once, and room for their positions
};

// A ratio of the σ, or nothing when there is none.
void AppendRatio(std::string& out, Real ratio) {
  if (!std::isnan(ratio)) AppendShortest(out, ratio);
}

void AppendFixedRatio(std::string& out, Real ratio) {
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
  c.out.clear();
  c.messages.clear();
  c.sums = ResidualSums();
  c.sigma_sums = SigmaSums();
  c.spooled.clear();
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
    size_t end = c.text.find('\n', pos);
    std::string_view line(c.text.data() + pos, end - pos);
    pos = end + 1;
    const int n = number++;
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
    ++c.taken;
    if (!read.warning.empty()) report(n, read.warning);
    EphemerisRow position;
    if (row_by_row) ClearArithmeticFaults();
    PositionAt(job.options.elements, star, o.epoch, position);
    // The spread of the samples' positions at the epoch, as orbitplot
    // ephemeris computes it.
    PositionSpread spread;
    if (job.samples != nullptr) spread = SpreadAt(star, o.epoch, c.work);
    if (int fault = row_by_row ? ArithmeticFaultCode() : 0) {
      report(n, "run-time error " + std::to_string(fault) + " (" + FaultName(fault) + ") at epoch " +
                    ShortestRealText(o.epoch) + "; row skipped");
      ++c.failed;
      continue;
    }
    Residual r = ResidualOf(o.theta, o.rho, position.theta, position.rho);
    Sigmas sigmas;
    if (job.samples != nullptr) {
      sigmas = {spread.theta_sigma, spread.rho_sigma,
                InSigmas(r.dtheta, spread.theta_sigma, kThetaSigmaNoise),
                InSigmas(r.drho, spread.rho_sigma, kRhoSigmaNoise * r.rho_calc)};
      if (o.weight > 0) c.sigma_sums.Add(sigmas.dtheta, sigmas.drho);
    }
    if (job.rows) AppendRow(c.out, job, o, r, job.samples != nullptr ? &sigmas : nullptr);
    c.sums.Add(r, o.weight);
    if (job.spool && o.weight > 0) c.spooled.push_back({n, o.epoch, r.dtheta, r.drho});
  }
}

// The flags are sticky: one test after the whole chunk tells whether any
// row may have faulted (or anything else raised them); only then is the
// chunk worked again row by row, which finds the rows and reports them.
void ComputeChunk(const Job& job, Chunk& c) {
  ClearArithmeticFaults();
  ComputeChunkRows(job, c, false);
  if (ArithmeticFaultCode() != 0) ComputeChunkRows(job, c, true);
}

// Lines from `source` into `c` until it holds `lines` or kChunkBytes, or
// until no more are held (a pipe's rows go on as they come); false when the
// input has ended.
bool FillChunk(LineReader& source, Chunk& c, int lines) {
  c.text.clear();
  c.overlong.clear();
  c.lines = 0;
  TextLine line;
  while (c.lines < lines && c.text.size() < kChunkBytes) {
    if (!source.Next(line)) return false;
    const int number = static_cast<int>(line.number);
    if (c.lines == 0) c.first_line = number;
    if (line.too_long) c.overlong.push_back(number);
    c.text.append(line.text);
    c.text += '\n';
    ++c.lines;
    if (!source.HasBufferedLine()) break;
  }
  return true;
}

// ---------------------------------------------------------------------------
// The texts around the rows

// `named`: the observations have a name column, so --star chooses rows.
// How the computed θ is referred: "referred to the equinox of each epoch
// (precession from 2000, RA ... deg, Dec ... deg)".
std::string ThetaFrameText(const Precession& precession) {
  if (!precession.on) return "referred to the equinox of the elements";
  return "referred to the equinox of each epoch (precession from " + TenDigits(precession.equinox) +
         ", RA " + TenDigits(precession.ra) + " deg, Dec " + TenDigits(precession.dec) + " deg)";
}

std::string TableHeader(const ResidualsOptions& o, bool named) {
  const OrbitElements& el = o.elements;
  std::string text = "O - C residuals of the observations against the orbit\n";
  auto line = [&text](const char* label, const std::string& value) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%-14s ", label);
    text += buf + value + "\n";
  };
  line("orbit", o.orbit_name.empty() ? "the elements of the options" : CsvQuoted(o.orbit_name));
  line("source", o.source);
  line("reference", o.reference.empty() ? "not given" : o.reference);
  line("elements", "P " + ShortestRealText(el.period) + " y, T " + ShortestRealText(el.periastron) +
                       ", e " + ShortestRealText(el.eccentricity) + ", a " +
                       ShortestRealText(el.axis) + " arcsec, i " + ShortestRealText(el.inclination) +
                       ", node " + ShortestRealText(el.node) + ", omega " +
                       ShortestRealText(el.longitude) + " deg");
  line("theta", ThetaFrameText(o.precession));
  if (PlanDraws(o.sampling)) {
    const ElementErrors& er = o.sampling.errors;
    line("errors", "P " + ShortestRealText(er.period) + " y, T " + ShortestRealText(er.periastron) +
                       ", e " + ShortestRealText(er.eccentricity) + ", a " + ShortestRealText(er.axis) +
                       " arcsec, i " + ShortestRealText(er.inclination) + ", node " +
                       ShortestRealText(er.node) + ", omega " + ShortestRealText(er.longitude) + " deg");
    line("uncertainty", "Monte Carlo, " + SamplingSummary(o.sampling));
    line("", CorrelationNote(o.sampling));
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
const char kSigmaTableTitles[] =
    "     epoch    theta_O      rho_O    theta_C      rho_C     dtheta       drho    tangent"
    "   residual  theta_sig    rho_sig   dtheta/s     drho/s  quadrant\n"
    "    (year)      (deg)   (arcsec)      (deg)   (arcsec)      (deg)   (arcsec)   (arcsec)"
    "   (arcsec)      (deg)   (arcsec)    (sigma)    (sigma)\n";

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
  if (s.count > 0) {
    line("dtheta mean, RMS", FixedText(s.mean_dtheta, 3, true) + ", " + FixedText(s.rms_dtheta, 3) + " deg");
    line("drho mean, RMS", FixedText(s.mean_drho, 4, true) + ", " + FixedText(s.rms_drho, 4) + " arcsec");
    line("beyond 3 RMS", std::to_string(s.outliers) + " (|dtheta| > " + FixedText(3 * s.rms_dtheta, 3) +
                             " deg or |drho| > " + FixedText(3 * s.rms_drho, 4) + " arcsec)");
    for (const Spooled& r : listed)
      text += "  line " + std::to_string(r.line) + ", epoch " + FixedText(r.epoch, 4) + ": dtheta " +
              FixedText(r.dtheta, 3, true) + " deg, drho " + FixedText(r.drho, 4, true) + " arcsec\n";
    if (s.outliers > static_cast<long long>(listed.size()))
      text += "  and " + std::to_string(s.outliers - static_cast<long long>(listed.size())) + " more\n";
    line("quadrant flags", std::to_string(s.quadrant));
    if (sigmas != nullptr) {
      auto rms = [](Real value) { return std::isnan(value) ? std::string("-") : FixedText(value, 2); };
      line("RMS in sigma", "dtheta " + rms(sigmas->RmsTheta()) + ", drho " + rms(sigmas->RmsRho()) +
                               " (unweighted)");
      line("beyond 3 sigma", std::to_string(sigmas->beyond) +
                                 " (|dtheta| > 3 sigma_theta or |drho| > 3 sigma_rho)");
    }
  }
  if (failed > 0) line("rows skipped", std::to_string(failed) + " (reported on standard error)");
  return text;
}

std::string CsvSummary(const ResidualSummary& s, const SigmaSums* sigmas) {
  std::string text = kResidualsSummaryCsvHeader;
  if (sigmas != nullptr) text += std::string(",") + kResidualsSigmaSummaryCsvColumns;
  text += "\n" + std::to_string(s.count) + ",";
  for (Real v : {s.mean_dtheta, s.rms_dtheta, s.mean_drho, s.rms_drho}) {
    if (s.count > 0) AppendShortest(text, v);
    text += ',';
  }
  text += std::to_string(s.outliers);
  if (sigmas != nullptr) {
    for (Real v : {sigmas->RmsTheta(), sigmas->RmsRho()}) {
      text += ',';
      AppendRatio(text, v);
    }
    text += "," + std::to_string(sigmas->beyond);
  }
  return text + "\n";
}

[[noreturn]] void ResidualsRunError(int code, uint32_t place, const std::string& reason) {
  CommandRunError(kTitle, code, place, reason);
}

struct NoResult {};

// The orbit --orb6 FILE --star ID [--ref CODE] names, with θ referred as
// orbitplot ephemeris --orb6 refers it: to the equinox of each epoch from
// the catalogue's place and the orbit's own equinox, unless --equinox or
// --no-precession say otherwise.
bool ReadCatalogueOrbit(const ElementOptions& el, const PrecessionOptions& pre,
                        ResidualsOptions& options, std::string& problem, Warnings& warnings) {
  Orb6Orbit orbit;
  std::vector<std::string> notes;
  bool chosen = ChooseOrb6Orbit(el.orb6_file.text, el.star.text, el.reference.text, orbit, problem, notes);
  warnings.insert(warnings.end(), notes.begin(), notes.end());
  if (!chosen) return false;
  const std::string file = TextFileName(el.orb6_file.text);
  if (std::string no_theta = Orb6NoThetaRhoText(orbit); !no_theta.empty())
    warnings.push_back(file + ":" + std::to_string(orbit.line) + ": " + Orb6Name(orbit) + " " +
                       orbit.reference + ": " + no_theta);
  options.elements = Orb6Elements(orbit);
  options.orbit_name = Orb6Name(orbit);
  if (!orbit.wds.empty() && orbit.wds != options.orbit_name) options.orbit_name += " " + orbit.wds;
  options.source = "ORB6 file " + CsvQuoted(file) + ", line " + std::to_string(orbit.line);
  if (orbit.grade != 0) options.source += ", grade " + std::to_string(orbit.grade);
  options.reference = orbit.reference;
  Orb6Frame frame;
  frame.precess = !pre.no_precession;
  frame.equinox_given = pre.equinox.Given();
  frame.equinox = options.precession.equinox;
  std::string warning;
  options.precession = Orb6PrecessionOf(orbit, frame, el.orb6_file.text, warning);
  if (!warning.empty()) warnings.push_back(warning);
  // CSV has no header of its own to say it, as orbitplot ephemeris --orb6.
  if (options.csv) warnings.push_back("theta is " + ThetaFrameText(options.precession));
  options.catalogue_orbit = orbit;
  options.rows.AddOrbit(orbit, &InstalledStarNames().names);
  return true;
}

}  // namespace

CLI::App* AddResidualsCommand(CLI::App& program, ResidualsWords& w) {
  CLI::App* command = AddCommand(program, "residuals",
                                 "observations against the orbit: O - C and its statistics");
  AddElementOptions(*command, w.elements);
  AddPrecessionOptions(*command, w.precession);
  AddSamplingOptions(*command, w.sampling);
  const char* input = "observations";
  AddTextOption(*command, "--observations", w.observations, "FILE",
                "the measurements: CSV with a header, or plain\ncolumns epoch theta rho (-: standard input)")
      ->group(input);
  AddTextOption(*command, "--rv", w.rv, "FILE",
                "radial velocities (as fit --rv reads them): O - C\nin km/s after the positions' (-: standard input)")
      ->group(input);
  AddTextOption(*command, "--k1", w.k1, "KM/S", "the primary's velocity amplitude (or the elements\nfile's K1)")
      ->group(input);
  AddTextOption(*command, "--k2", w.k2, "KM/S", "the secondary's")->group(input);
  AddTextOption(*command, "--gamma", w.gamma, "KM/S", "the systemic velocity")->group(input);
  const char* output = "output (default: a table of the rows, then the summary)";
  command->add_flag("--csv", w.csv, "CSV: a header row, then every number in full")->group(output);
  command->add_flag("--summary", w.summary, "the summary alone (with --csv: one CSV row)")->group(output);
  command->footer(kFooter);
  return command;
}

bool ReadResidualsOptions(const ResidualsWords& w, ResidualsOptions& options, std::string& problem,
                          Warnings& warnings) {
  options = ResidualsOptions();
  options.csv = w.csv;
  options.summary = w.summary;
  const ElementOptions& el = w.elements;
  const PrecessionOptions& pre = w.precession;
  if (!CheckCatalogueOptions(el, &pre, problem)) return false;
  if (el.orb6_file.Given()) {
    if (el.star.text.find_first_not_of(" \t") == std::string::npos) {
      problem = "--orb6 needs --star ID: the star of the catalogue the observations are of "
                "(06451-1643, AGC 1, HD 48915, HIP 32349 or ADS 5423)";
      return false;
    }
  }
  std::vector<std::string> missing;
  std::string first_problem;
  if (el.star.Given()) {
    size_t begin = el.star.text.find_first_not_of(" \t"), end = el.star.text.find_last_not_of(" \t");
    if (begin != std::string::npos) options.star = el.star.text.substr(begin, end - begin + 1);
    options.rows.AddName(options.star);
  }
  if (el.orb6_file.Given()) {
    options.source = "the catalogue";
  } else if (el.elements_file.Given()) {
    if (el.elements_file.text.empty()) {
      problem = "--elements needs a file name";
      return false;
    }
    for (const TextOption* option : {&el.period, &el.periastron, &el.eccentricity, &el.axis,
                                     &el.inclination, &el.node, &el.longitude}) {
      if (option->Given()) {
        problem = option->Name() + " cannot be used with --elements (the file gives the elements)";
        return false;
      }
    }
    if (w.precession.ra.Given() || w.precession.dec.Given()) {
      problem = "--ra and --dec cannot be used with --elements (give ra and dec columns in the file)";
      return false;
    }
  } else {
    ReadElements(el, options.elements, missing, first_problem, warnings);
    options.source = "the element options";
  }
  if (!w.observations.Given() && !w.rv.Given()) missing.push_back("--observations");
  if (!missing.empty()) {
    problem = MissingOptionsText(missing, el.elements_file.Given() || missing.size() == 1
                                              ? ""
                                              : "(or --elements FILE --star NAME)");
    return false;
  }
  if (!first_problem.empty()) {
    problem = first_problem;
    return false;
  }
  if (w.observations.Given() && w.observations.text.empty()) {
    problem = "--observations needs a file name (or - for standard input)";
    return false;
  }
  if (w.rv.Given() && w.rv.text.empty()) {
    problem = "--rv needs a file name (or - for standard input)";
    return false;
  }
  options.observations = w.observations.text;
  options.rv = w.rv.text;
  if (options.rv == "-" && (options.observations == "-" || el.elements_file.text == "-" || el.orb6_file.text == "-")) {
    problem = "--rv and another file cannot both read standard input";
    return false;
  }
  for (const TextOption* option : {&w.k1, &w.k2, &w.gamma})
    if (option->Given() && !w.rv.Given()) {
      problem = option->Name() + " gives the velocity curve: it needs --rv FILE";
      return false;
    }
  if (w.k1.Given()) {
    Real* targets[] = {&options.velocity.k1, &options.velocity.k2, &options.velocity.gamma};
    const TextOption* given[] = {&w.k1, &w.k2, &w.gamma};
    for (int k = 0; k < 3; ++k) {
      if (!given[k]->Given()) continue;
      if (!ParseTrimmedReal(given[k]->text, *targets[k]) || (k < 2 && *targets[k] < 0)) {
        problem = given[k]->Name() + ": '" + given[k]->text + "' is not a" + (k < 2 ? " number of at least 0" : " number") +
                  " (km/s)";
        return false;
      }
    }
    options.velocity_given = true;
  } else if (w.k2.Given() || w.gamma.Given()) {
    problem = "--k2 and --gamma go with --k1: the orbit's velocity amplitudes and systemic velocity";
    return false;
  }
  if (!options.rv.empty() && !options.velocity_given && !el.elements_file.Given()) {
    problem = "--rv needs the orbit's K1 and gamma: --k1, --gamma (and --k2), or an elements file's K1 column";
    return false;
  }
  if (options.observations == "-" && el.elements_file.Given() && el.elements_file.text == "-") {
    problem = "--elements and --observations cannot both read standard input";
    return false;
  }
  if (options.observations == "-" && el.orb6_file.Given() && el.orb6_file.text == "-") {
    problem = "--orb6 and --observations cannot both read standard input";
    return false;
  }
  if (!ReadPrecession(pre, el.elements_file.Given() || el.orb6_file.Given(), options.precession,
                      problem, warnings))
    return false;
  if (el.orb6_file.Given()) {
    if (!ReadCatalogueOrbit(el, pre, options, problem, warnings)) return false;
    return ReadOrbitSampling(el, w.sampling, {nullptr, &*options.catalogue_orbit, el.orb6_file.text},
                             options.sampling, problem, warnings);
  }
  if (!el.elements_file.Given())
    return ReadOrbitSampling(el, w.sampling, {}, options.sampling, problem, warnings);
  ElementsFileRow row;
  if (!ChooseOrbitOfFile(el.elements_file.text, el.star.Given(), el.star.text, row, problem, warnings))
    return false;
  if (row.has_velocity && !options.velocity_given) {
    options.velocity = row.velocity;
    options.velocity_given = true;
  }
  if (!options.rv.empty() && !options.velocity_given) {
    problem = "--rv needs the orbit's K1 and gamma: --k1, --gamma (and --k2), or an elements file's K1 column";
    return false;
  }
  options.elements = row.elements;
  options.orbit_name = row.name;
  options.rows.AddName(row.name);
  options.source = "elements file " + CsvQuoted(TextFileName(el.elements_file.text)) + ", line " +
                   std::to_string(row.line);
  options.precession.on = row.has_position;
  options.precession.ra = row.ra;
  options.precession.dec = row.dec;
  return ReadOrbitSampling(el, w.sampling,
                           {&row.errors, nullptr, "", row.has_correlations ? &row.correlations : nullptr},
                           options.sampling, problem, warnings);
}

namespace {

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
  if (options.observations.empty()) return RunVelocitiesOf(options);
  if (!options.rv.empty()) {
    ResidualsOptions positions = options;
    positions.rv.clear();
    const int first = RunResiduals(positions);
    if (first != kExitOk && first != kExitSomeRowsFailed) return first;
    BlockWriter gap(STDOUT_FILENO);
    gap.Write("\n");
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
  const bool sampled = PlanDraws(options.sampling);
  if (sampled) {
    std::string problem;
    if (!DrawSamples(el, options.sampling, drawn, problem)) {
      Report(problem);
      return kExitUsage;
    }
  }

  LineReader source;
  std::string problem;
  if (!source.Open(options.observations, problem)) {
    Report(problem);
    return kExitUsage;
  }
  const std::string file = TextFileName(options.observations);

  // The lines before the layout is known: comments, the header, or the
  // first row of plain columns, which goes on to the work with the rest.
  ObservationReader reader(options.rows.Test());
  reader.SetNow(NowBesselianYear());
  Chunk first;
  TextLine next;
  bool more = true;
  long long failed = 0;
  while (!reader.IsLayoutKnown()) {
    if (!source.Next(next)) {
      more = false;
      break;
    }
    const int number = static_cast<int>(next.number);
    const std::string_view line = next.text;
    if (next.too_long) {
      Report(file + ":" + std::to_string(number) + ": " + source.TooLongText() + "; row skipped");
      ++failed;
      continue;
    }
    Observation ignored;
    ObservationLine read = reader.Read(line, number, ignored);
    if (read.kind == ObservationLineKind::kFileProblem) {
      Report(file + ":" + std::to_string(read.problem_line) + ": " + read.problem);
      return kExitUsage;
    }
    if (reader.IsLayoutKnown() && read.kind != ObservationLineKind::kHeader) {
      first.first_line = number;
      first.text.assign(line);
      first.text += '\n';
      first.lines = 1;
    }
  }
  if (!source.problem().empty()) {
    Report(source.problem());
    return kExitUsage;
  }

  const ObservationLayout& layout = reader.Layout();
  const bool header = layout.known && layout.header;
  Job job{options, reader, file, !options.summary, options.csv, !(options.csv && !options.summary),
          header && layout.Has(kObsName) && (options.csv || options.star.empty()),
          header && layout.Has(kObsMethod), header && layout.Has(kObsReference)};
  if (sampled) {
    job.samples = &drawn.samples;
    job.chunk_lines = static_cast<int>(
        std::clamp<long long>(kChunkPositions / options.sampling.samples, 1, kChunkLines));
  }
  const bool weighted = header && layout.Has(kObsWeight);

  BlockWriter out(STDOUT_FILENO);
  if (!options.csv) out.Write(TableHeader(options, header && layout.Has(kObsName)));
  if (options.csv && sampled)
    out.Write("# sigmas of the computed positions from the element errors: " +
              SamplingSummary(options.sampling) + "; " + CorrelationNote(options.sampling) + "\n");
  if (job.rows) {
    if (options.csv) {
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
      titles.insert(titles.find('\n'), texts);
      out.Write(titles);
    }
  }

  const unsigned threads =
      options.threads > 0 ? options.threads
                          : SamplingThreads(std::min(UsableCpuCount(), 64u),
                                            job.samples != nullptr ? options.sampling.samples : 0);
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
      first = Chunk();
      count = 1;
    }
    while (more && count < batch.size()) {
      more = FillChunk(source, batch[count], job.chunk_lines);
      if (batch[count].lines > 0) ++count;
      if (count > 0 && !source.HasBufferedLine()) break;
    }
    if (count == 0) break;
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
          writing = out.error() == 0;
          return writing;
        });
    // Rows that waited for more input go out before the wait.
    if (more && !source.HasBufferedLine() && writing) writing = out.Flush();
    if (!more) break;
  }
  if (!source.problem().empty()) {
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
        if (static_cast<long long>(listed.size()) < kListedOutliers) listed.push_back(s);
      });
    }
    const SigmaSums* sigmas = sampled ? &sigma_sums : nullptr;
    out.Write(options.csv ? CsvSummary(summary, sigmas)
                          : TableSummary(summary, weighted, failed, listed, sigmas));
  }
  if (!out.Flush()) return CannotWrite(out.error());
  if (failed == 0 && sums.count + sums.left_out == 0) {
    // An empty table with exit 0 would pass for a file that agrees.
    Report(file + ": no measurements in the file");
    return kExitSomeRowsFailed;
  }
  return failed > 0 ? kExitSomeRowsFailed : kExitOk;
}
