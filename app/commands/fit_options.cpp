#include "app/commands/fit_cmd.h"

#include <cmath>

#include "app/sources/one_orbit.h"
#include "app/sources/orb6_source.h"
#include "catalog/units.h"
#include "orbit/element_check.h"

namespace {

// The files of the measurements and the velocities, the parallax and what
// follows the table.
bool ReadInputs(const FitWords& w, FitOptions& options, std::string& problem) {
  options.csv = w.csv;
  options.residuals = w.residuals;
  if (!ReadMeasurementFiles(w.observations, w.rv, false, options.observations, options.rv, problem)) return false;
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
  return true;
}

// The starting orbit, when one is given, and the rows of its star; fills
// `catalogue` with a catalogue orbit (--orb6).
bool ReadStart(const FitWords& w, FitOptions& options, Orb6Orbit& catalogue, std::string& problem,
               Warnings& warnings) {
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
  return true;
}

// The options of other commands that the fit has no use for, each with why.
bool RefuseOthers(const FitWords& w, std::string& problem) {
  const ElementOptions& el = w.elements;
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
  return true;
}

// The epochs of the fitted orbit's positions after the table, and their
// samples.
bool ReadFollowingEpochs(const FitWords& w, FitOptions& options, std::string& problem, Warnings& warnings) {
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
  return true;
}

// How the fit is made: held elements, the search's periods, --reject; and
// what the fit can be made from.
bool ReadFitting(const FitWords& w, FitOptions& options, std::string& problem) {
  if (!ReadSearchOptions(w.search, options.has_start ? &options.start : nullptr, options.settings,
                         options.fixed_values, problem))
    return false;
  if (w.reject.Given()) {
    if (!ParseTrimmedReal(w.reject.text, options.reject) || !(options.reject > 0) ||
        !std::isfinite(options.reject)) {
      problem = "--reject: '" + w.reject.text + "' is not a number of sigma above 0 (3, 2.5)";
      return false;
    }
  }
  if (options.has_start) {
    problem = ElementsProblem(options.start);
    if (!problem.empty()) {
      problem = "the starting orbit: " + problem;
      return false;
    }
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
  return true;
}

// θ as measured, precessed by --ra and --dec, or referred to a catalogue
// orbit's equinox.
bool ReadFitPrecession(const FitWords& w, const Orb6Orbit& catalogue, FitOptions& options, std::string& problem,
                       Warnings& warnings) {
  const ElementOptions& el = w.elements;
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

}  // namespace

bool ReadFitOptions(const FitWords& w, FitOptions& options, std::string& problem, Warnings& warnings) {
  options = FitOptions();
  Orb6Orbit catalogue;  // the starting orbit's, with --orb6
  return ReadInputs(w, options, problem) && ReadStart(w, options, catalogue, problem, warnings) &&
         RefuseOthers(w, problem) && ReadFollowingEpochs(w, options, problem, warnings) &&
         ReadFitting(w, options, problem) && ReadFitPrecession(w, catalogue, options, problem, warnings);
}
