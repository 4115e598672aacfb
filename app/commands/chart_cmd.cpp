#include "app/commands/chart_cmd.h"

#include <cmath>
#include <cstdio>

#include "catalog/epochs.h"
#include "chart/chart_text.h"
#include "app/output/figure.h"
#include "app/run/observation_marks.h"
#include "app/sources/one_orbit.h"
#include "app/run/orbitplot.h"
#include "orbit/residuals.h"
#include "app/output/run_errors.h"
#include "orbit/sky_position.h"
#include "orbit/uncertainty.h"
#include "catalog/units.h"
#include "platform/ordered_work.h"
#include "platform/cpus.h"
#include "app/output/exit_codes.h"
#include "platform/safe_file.h"
#include "app/sources/now.h"

namespace {

constexpr uint32_t kPlaceEccentricityCheck = 0x0005'0010;
constexpr uint32_t kPlaceChartPosition = 0x000A'0010;

// More labelled marks than this no figure can show apart.
constexpr size_t kMaxMarks = 200;

const char kTitle[] = "orbitplot chart";

const char kFooter[] =
    "The apparent orbit as published orbit plots draw it: north up, east to the\n"
    "left, equal scales in arcseconds (milliarcseconds for an orbit within 0.1\"),\n"
    "the primary at the origin, the line of nodes dashed, the periastron and the\n"
    "direction of motion marked, the epochs of --epochs with their years, and the\n"
    "elements. The format follows the name of --out: .svg, .pdf or .png. Text is\n"
    "set in DejaVu Sans. The file is written whole or not at all.\n"
    "\n"
    "Elements from the seven options, a row of an elements file (--elements FILE\n"
    "--star NAME) or the catalogue (--orb6 FILE --star ID); epochs and units as for\n"
    "orbitplot ephemeris. --observations draws each measurement as a green dot\n"
    "joined to the orbit's position at its epoch by its O - C line, a quadrant case\n"
    "as an open red circle; the file is read as orbitplot residuals reads it.\n"
    "\n"
    "Element errors (--period-err ..., an elements file's period_err ... columns,\n"
    "or the catalogue's with --uncertainty) add at each mark the 68 % region of\n"
    "its position: the elements drawn --samples times from normal distributions,\n"
    "independently (the catalogue publishes no correlations), as orbitplot\n"
    "ephemeris draws them, and the covariance ellipse of the positions on the sky\n"
    "scaled by 1.515, which holds 68 % of a normal distribution in two dimensions.\n"
    "\n"
    "Exit codes: 0 done, 1 the font DejaVu Sans is not installed, 2 bad option,\n"
    "errors too wide to draw from or observations that cannot be read, 4 the file\n"
    "cannot be written, 5 some rows of the observations could not be used,\n"
    "200/205/207 run-time error (207: an eccentricity outside [0, 1)).";

std::string Trimmed(const std::string& text) {
  size_t begin = text.find_first_not_of(" \t"), end = text.find_last_not_of(" \t");
  return begin == std::string::npos ? "" : text.substr(begin, end - begin + 1);
}

bool ReadEpochList(const TextOption& option, std::vector<Real>& epochs, std::string& problem,
                   Warnings& warnings) {
  epochs.clear();
  size_t begin = 0;
  const std::string& text = option.text;
  while (true) {
    size_t comma = text.find(',', begin);
    std::string item = Trimmed(text.substr(begin, comma == std::string::npos ? std::string::npos : comma - begin));
    if (item.empty()) {
      problem = MalformedValue(option, "not a list of epochs: an epoch is missing before or after a comma");
      return false;
    }
    Real year;
    std::string why, warning;
    if (!ParseEpoch(item, year, why, &warning, NowBesselianYear())) {
      problem = option.Name() + ": '" + item + "' is " + why;
      return false;
    }
    if (!warning.empty()) warnings.push_back(option.Name() + ": " + warning);
    epochs.push_back(year);
    if (epochs.size() > kMaxMarks) {
      problem = option.Name() + ": more than " + std::to_string(kMaxMarks) + " epochs";
      return false;
    }
    if (comma == std::string::npos) return true;
    begin = comma + 1;
  }
}

// "600x600": whole numbers of points (pixels for PNG) within the figure's
// limits.
bool ReadSize(const TextOption& option, double& width, double& height, std::string& problem) {
  const std::string& text = option.text;
  size_t x = text.find_first_of("xX");
  auto whole = [](const std::string& part, double& value) {
    if (part.empty() || part.size() > 6 || part.find_first_not_of("0123456789") != std::string::npos)
      return false;
    value = std::stod(part);
    return value >= kMinChartSide && value <= kMaxChartSide;
  };
  if (x == std::string::npos || !whole(text.substr(0, x), width) || !whole(text.substr(x + 1), height)) {
    char why[160];
    std::snprintf(why, sizeof why, "not a size WIDTHxHEIGHT of whole numbers from %.0f to %.0f (600x600)",
                  kMinChartSide, kMaxChartSide);
    problem = MalformedValue(option, why);
    return false;
  }
  return true;
}

int CannotWrite(const std::string& path, const std::string& why) {
  std::fprintf(stderr, "%s: cannot write %s: %s\n", kTitle, path.c_str(), why.c_str());
  return kExitCannotWrite;
}

[[noreturn]] void ChartRunError(int code, uint32_t place, const std::string& reason) {
  CommandRunError(kTitle, code, place, reason);
}

}  // namespace

CLI::App* AddChartCommand(CLI::App& program, ChartWords& w) {
  CLI::App* command = AddCommand(program, "chart", "the orbit figure as published, in SVG, PDF or PNG");
  AddElementOptions(*command, w.elements);  // --star and --orb6 among them
  const char* figure = "the figure";
  AddTextOption(*command, "--out", w.out, "FILE", "the file to write: FILE.svg, FILE.pdf or FILE.png")
      ->group(figure);
  AddTextOption(*command, "--epochs", w.epochs, "LIST",
                "epochs to mark with their years, comma-separated\n(default: now and the periastron)")
      ->group(figure);
  AddTextOption(*command, "--size", w.size, "WxH",
                "points for SVG and PDF, pixels for PNG\n(default 600x600)")->group(figure);
  AddTextOption(*command, "--title", w.title, "TEXT",
                "above the figure (default: the star's name and\nthe orbit's reference)")->group(figure);
  AddTextOption(*command, "--observations", w.observations, "FILE",
                "measurements drawn with their O - C lines\n(-: standard input)")->group(figure);
  AddSamplingOptions(*command, w.sampling);
  command->footer(kFooter);
  return command;
}

std::string DefaultChartTitle(const std::string& name, const std::string& reference) {
  std::string n = Trimmed(name), r = Trimmed(reference);
  if (n.empty() && r.empty()) return "Apparent orbit";
  if (r.empty()) return n;
  if (n.empty()) return r;
  return n + " (" + r + ")";
}

bool ReadChartOptions(const ChartWords& w, Real now, ChartOptions& options, std::string& problem,
                      Warnings& warnings) {
  options = ChartOptions();
  if (!ReadOneOrbit(w.elements, w.elements.star, options.elements, options.name, problem, warnings,
                    &options.reference, &w.sampling, &options.sampling, &options.observation_star))
    return false;
  if (!w.out.Given()) {
    problem = "missing --out FILE (FILE.svg, FILE.pdf or FILE.png)";
    return false;
  }
  options.out = w.out.text;
  if (!ChartFormatOfPath(options.out, options.format)) {
    problem = MalformedValue(w.out, "not a chart file name: it must end in .svg, .pdf or .png");
    return false;
  }
  if (w.epochs.Given()) {
    if (!ReadEpochList(w.epochs, options.epochs, problem, warnings)) return false;
  } else {
    options.epochs = {now, options.elements.periastron};
  }
  if (w.size.Given() && !ReadSize(w.size, options.width, options.height, problem)) return false;
  if (w.title.Given() && !IsChartSafeText(w.title.text)) {
    problem = "--title must be UTF-8 text without control characters";
    return false;
  }
  // What a file gives (a name, a reference) may hold any bytes: the chart
  // draws them made valid.
  options.reference = ChartSafeText(options.reference);
  options.title = w.title.Given() ? w.title.text : ChartSafeText(DefaultChartTitle(options.name, options.reference));
  if (w.observations.Given()) {
    if (w.observations.text.empty()) {
      problem = "--observations needs a file name (or - for standard input)";
      return false;
    }
    for (const TextOption* source : {&w.elements.elements_file, &w.elements.orb6_file})
      if (w.observations.text == "-" && source->Given() && source->text == "-") {
        problem = source->Name() + " and --observations cannot both read standard input";
        return false;
      }
    options.observations_file = w.observations.text;
  }
  return true;
}

std::vector<ChartObservation> ChartObservationsOf(const OrbitElements& elements, ObservationsRead& read,
                                                  const StarRule& star, const std::string& title) {
  std::string note;
  std::vector<Observation> chosen = ObservationsOfStar(read, star, note);
  if (read.not_kept > 0)
    std::fprintf(stderr, "%s: %s: the first %zu measurements are drawn, %lld more are not\n",
                 title.c_str(), read.file.c_str(), kMaxDrawnObservations, read.not_kept);
  if (!note.empty()) std::fprintf(stderr, "%s: %s: %s\n", title.c_str(), read.file.c_str(), note.c_str());
  // The chart draws the orbit on the equinox of its elements, and so the
  // positions the O - C lines end at.
  const Precession none;
  std::vector<ChartObservation> drawn;
  drawn.reserve(chosen.size());
  for (const Observation& o : chosen) {
    ClearArithmeticFaults();
    Residual r = ResidualAt(elements, none, o.epoch, o.theta, o.rho);
    if (int fault = ArithmeticFaultCode()) {
      std::fprintf(stderr, "%s: %s:%d: run-time error %d (%s) at epoch %s; not drawn\n", title.c_str(),
                   read.file.c_str(), o.line, fault, FaultName(fault), ShortestRealText(o.epoch).c_str());
      ++read.failed;
      continue;
    }
    drawn.push_back({o.epoch, {o.theta, o.rho}, {r.theta_calc, r.rho_calc}, r.quadrant});
  }
  ClearArithmeticFaults();
  return drawn;
}

int ChartInputOf(const ChartOptions& options, ChartInput& input, std::string& reason,
                 const std::vector<OrbitElements>* samples, unsigned threads) {
  const OrbitElements& el = options.elements;
  input = ChartInput();
  input.elements = el;
  input.title = options.title;
  input.reference = options.reference;
  input.width = options.width;
  input.height = options.height;
  input.observations = options.observations;
  // The chart draws the orbit in the equinox of its elements: no precession.
  Precession none;
  EphemerisRow row;
  auto at = [&](Real epoch, SkyPosition& position) {
    int fault = ComputeEphemerisRow(el, none, epoch, row);
    if (fault != 0)
      reason = el.period == 0 ? ": the period is 0" : " at epoch " + ShortestRealText(epoch);
    position = {row.theta, row.rho};
    return fault;
  };
  if (int fault = at(el.periastron, input.periastron)) return fault;
  std::vector<Real> epochs = CurveEpochs(el, CurvePointCount(options.width, options.height));
  input.curve.resize(epochs.size());
  for (size_t k = 0; k < epochs.size(); ++k)
    if (int fault = at(epochs[k], input.curve[k])) return fault;
  for (Real epoch : options.epochs) {
    ChartEpochMark mark;
    mark.epoch = epoch;
    if (int fault = at(epoch, mark.position)) return fault;
    input.marks.push_back(mark);
  }
  if (samples == nullptr || samples->empty()) return 0;

  // The samples' positions at each mark, the marks shared among threads.
  struct Spread {
    SkySpread region;
    int fault = 0;
    std::vector<SkyPosition> positions;
  };
  // The samples' positions by the double-precision path, as the spreads of
  // orbitplot ephemeris.
  std::vector<PlaneOrbit> planes(samples->size());
  for (size_t n = 0; n < samples->size(); ++n) planes[n] = PlaneOrbitOf((*samples)[n]);
  if (threads == 0) threads = std::min(UsableCpuCount(), 64u);
  int fault = 0;
  ComputeInOrder<Spread>(
      input.marks.size(), threads, 2 * static_cast<size_t>(threads),
      [&](size_t k, Spread& s) {
        s.positions.resize(samples->size());
        ClearArithmeticFaults();
        for (size_t n = 0; n < planes.size(); ++n)
          PlanePosition(planes[n], input.marks[k].epoch, s.positions[n].theta, s.positions[n].rho);
        s.fault = ArithmeticFaultCode();
        ClearArithmeticFaults();
        if (s.fault == 0) s.region = SpreadOnSky(s.positions);
      },
      [&](size_t k, Spread& s) {
        if (s.fault != 0) {
          fault = s.fault;
          reason = " in the samples of the elements at epoch " + ShortestRealText(input.marks[k].epoch);
          return false;
        }
        input.marks[k].has_region = true;
        input.marks[k].region = s.region;
        return true;
      });
  return fault;
}

int RunChart(const ChartOptions& options) {
  if (std::string problem = EccentricityProblem(options.elements.eccentricity); !problem.empty())
    ChartRunError(kErrorInvalidFloatOp, kPlaceEccentricityCheck, ": " + problem);
  // The samples of the elements, when they have errors: too wide errors
  // are refused before anything is drawn, as orbitplot ephemeris refuses
  // them.
  SampleWork work;
  if (PlanDraws(options.sampling)) {
    std::string problem;
    if (!DrawSamples(options.elements, options.sampling, work, problem)) {
      std::fprintf(stderr, "%s: %s\n", kTitle, problem.c_str());
      return kExitUsage;
    }
  }
  ChartInput input;
  std::string reason;
  if (int fault = ChartInputOf(options, input, reason, work.samples.empty() ? nullptr : &work.samples))
    ChartRunError(fault, kPlaceChartPosition, reason);
  ObservationsRead read;
  if (!options.observations_file.empty()) {
    std::string problem;
    if (!ReadObservationsFile(options.observations_file, options.observation_star, kTitle, read, problem)) {
      std::fprintf(stderr, "%s: %s\n", kTitle, problem.c_str());
      return kExitUsage;
    }
    std::vector<ChartObservation> drawn =
        ChartObservationsOf(options.elements, read, options.observation_star, kTitle);
    input.observations.insert(input.observations.end(), drawn.begin(), drawn.end());
  }

  FigureFont font;
  std::string problem;
  if (!font.Open(problem)) {
    std::fprintf(stderr, "%s: %s\n", kTitle, problem.c_str());
    return kExitGraphicsNotInitialized;
  }
  // A file that cannot be written is found before the drawing.
  SafeFile out;
  std::string why;
  if (!out.Open(options.out, &why)) return CannotWrite(options.out, why);
  ChartLayout layout = LayOutChart(input, font.Measure());
  std::string bytes;
  if (!RenderFigure(layout, options.format, font, options.title, bytes, problem)) {
    std::fprintf(stderr, "%s: %s\n", kTitle, problem.c_str());
    return kExitInternal;
  }
  std::fwrite(bytes.data(), 1, bytes.size(), out.Stream());
  if (!out.Commit(&why)) return CannotWrite(options.out, why);
  return read.failed > 0 ? kExitSomeRowsFailed : kExitOk;
}
