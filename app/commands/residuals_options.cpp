/*
 * Declares the command line of `orbitplot residuals` and turns the typed words into a checked
 * ResidualsOptions. The words are bound to the parser first; after parsing, the reader settles
 * where the orbit comes from (a posterior, a catalogue, an elements file or the element options),
 * then the measurement files, the velocity curve and the precession. A chosen catalogue orbit or
 * file row is fetched last and overwrites the star rule and precession values set earlier. The
 * first failure ends the reading with its text in `problem`, so the options are complete only
 * after true.
 */
#include "app/commands/residuals_parts.h"

#include <CLI/CLI.hpp>

#include "app/sources/elements_file.h"
#include "app/sources/one_orbit.h"
#include "app/sources/posterior_option.h"
#include "app/sources/orb6_source.h"
#include "catalog/csv_text.h"
#include "catalog/units.h"
#include "platform/text_file.h"

using namespace residuals_cmd;

namespace {

// The limits and formulas told here are applied by ComputeChunkRows and what it calls, so text and
// code must change together. For the tangential residual, rho_C = 2 arcsec and dtheta = 1 degree
// give 2 * 0.01745 = 0.0349 arcsec.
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
    "A posterior (--posterior FILE, the samples orbitplot sample --out writes) gives\n"
    "the orbit instead: theta_C and rho_C are the medians of the positions of all\n"
    "its samples at each epoch (theta circular), the sigmas their spread; the\n"
    "header's elements are the median of each element.\n"
    "\n"
    "An observations file is CSV with a header naming epoch, theta and rho (or\n"
    "date, pa, sep), optionally weight, method, reference, name, theta_err and\n"
    "rho_err; or plain columns 'epoch theta rho ...' separated by blanks, # for\n"
    "comments. Epochs and units as for orbitplot ephemeris.\n"
    "\n"
    "Exit codes: 0 done, 2 bad option, errors too wide to draw from or observations\n"
    "that cannot be read, 4 output cannot be written, 5 some rows could not be used,\n"
    "200/207 run-time error (a period of 0, an eccentricity outside [0, 1)).";

// The catalogue's orbit, with θ referred as orbitplot ephemeris --orb6
// refers it: to the equinox of each epoch from the catalogue's place and
// the orbit's own equinox, unless --equinox or --no-precession say
// otherwise.
void TakeCatalogueOrbit(const ElementOptions& el, const PrecessionOptions& pre, const Orb6Orbit& orbit,
                        ResidualsOptions& options, Warnings& warnings) {
  const std::string file = TextFileName(el.orb6_file.text);
  options.orbit_name = Orb6Name(orbit);
  // The second designation is added only when it differs, so an orbit already named by it is not
  // named twice.
  if (!orbit.wds.empty() && orbit.wds != options.orbit_name) options.orbit_name += " " + orbit.wds;
  options.source = "ORB6 file " + CsvQuoted(file) + ", line " + std::to_string(orbit.line);
  // Grade 0 is treated as no grade and left out of the text.
  if (orbit.grade != 0) options.source += ", grade " + std::to_string(orbit.grade);
  options.reference = orbit.reference;
  Orb6Frame frame;
  frame.precess = !pre.no_precession;
  frame.equinox_given = pre.equinox.Given();
  // The equinox was put there by ReadPrecession before this call. It must be taken now, because
  // the assignment below replaces the whole of options.precession.
  frame.equinox = options.precession.equinox;
  std::string warning;
  options.precession = Orb6PrecessionOf(orbit, frame, el.orb6_file.text, warning);
  if (!warning.empty()) warnings.push_back(warning);
  // CSV has no header of its own to say it, as orbitplot ephemeris --orb6.
  if (options.csv) warnings.push_back("theta is " + ThetaFrameText(options.precession));
  // A copy, since the orbit is reached through the caller's local ChosenOrbit, which is gone by
  // the time the command runs.
  options.catalogue_orbit = orbit;
}

}  // namespace

// The parser keeps references to the fields of `w` and fills them while parsing, so `w` must
// outlive the parse, and ReadResidualsOptions has values to read only after it.
CLI::App* AddResidualsCommand(CLI::App& program, ResidualsWords& w) {
  CLI::App* command = AddCommand(program, "residuals",
                                 "observations against the orbit: O - C and its statistics");
  AddElementOptions(*command, w.elements);
  AddPrecessionOptions(*command, w.precession);
  AddSamplingOptions(*command, w.sampling);
  // One heading shared by the measurement files and the velocity curve's options, so that the help
  // lists them together.
  const char* input = "observations";
  AddTextOption(*command, "--observations", w.observations, "FILE",
                "the measurements: CSV with a header, or plain\ncolumns epoch theta rho (-: standard input)")
      ->group(input);
  AddTextOption(*command, "--rv", w.rv, "FILE",
                "radial velocities (as fit --rv reads them): O - C\nin km/s after the positions' (-: standard input)")
      ->group(input);
  AddVelocityCurveOptions(*command, w.curve, input);
  AddPosteriorOption(*command, w.posterior);
  const char* output = "output (default: a table of the rows, then the summary)";
  command->add_flag("--csv", w.csv, "CSV: a header row, then every number in full")->group(output);
  command->add_flag("--summary", w.summary, "the summary alone (with --csv: one CSV row)")->group(output);
  command->footer(kFooter);
  return command;
}

bool ReadResidualsOptions(const ResidualsWords& w, ResidualsOptions& options, std::string& problem,
                          Warnings& warnings) {
  // A fresh start: options.rows gathers names through AddName, so names left by an earlier call
  // would otherwise widen the choice of rows.
  options = ResidualsOptions();
  options.csv = w.csv;
  options.summary = w.summary;
  const ElementOptions& el = w.elements;
  const PrecessionOptions& pre = w.precession;
  if (!CheckCatalogueOptions(el, &pre, problem)) return false;
  if (el.orb6_file.Given()) {
    // Catches a --star of blanks only as well as one not typed; a catalogue holds the orbits of
    // many stars, so one must be named.
    if (el.star.text.find_first_not_of(" \t") == std::string::npos) {
      problem = "--orb6 needs --star ID: the star of the catalogue the observations are of "
                "(06451-1643, AGC 1, HD 48915, HIP 32349 or ADS 5423)";
      return false;
    }
  }
  // Filled by ReadElements when the element options are the source, but reported only after
  // --observations has had its chance to join the list.
  std::vector<std::string> missing;
  std::string first_problem;
  if (el.star.Given()) {
    // Blanks and tabs at both ends are cut: for "  AGC 1 " begin is 2 and end is 6, so 6 - 2 + 1 =
    // 5 characters are kept.
    size_t begin = el.star.text.find_first_not_of(" \t"), end = el.star.text.find_last_not_of(" \t");
    if (begin != std::string::npos) options.star = el.star.text.substr(begin, end - begin + 1);
    options.rows.AddName(options.star);
  }
  // The order of these branches decides which source is taken. Only the last one puts values into
  // options.elements here; the others just check the words, and their files are read later.
  if (w.posterior.Given()) {
    if (!CheckPosteriorSource(w.posterior, el, &w.sampling, problem)) return false;
    if (w.rv.Given()) {
      problem = "--rv cannot be used with --posterior (its samples have no velocity curve)";
      return false;
    }
    // Standard input can be read to its end only once, so two inputs may not both be "-". The
    // other pairs are tested further down.
    if (w.posterior.text == "-" && w.observations.text == "-") {
      problem = "--posterior and --observations cannot both read standard input";
      return false;
    }
    options.posterior_file = w.posterior.text;
    // RunResidualsOfPosterior appends the number of samples to this text once the file is read.
    options.source = "the posterior " + CsvQuoted(TextFileName(w.posterior.text));
  } else if (el.orb6_file.Given()) {
    // Provisional: TakeCatalogueOrbit replaces it by the file, line and grade.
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
  // Positions or velocities alone are enough; --observations counts as missing only when neither
  // is given.
  if (!w.observations.Given() && !w.rv.Given()) missing.push_back("--observations");
  // Missing options are told before a bad value. The hint about --elements needs at least two of
  // them: when --observations alone is missing the size is 1, and an elements file would not
  // supply it.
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
  // An empty name has to stop here, because from now on an empty path means that the input was not
  // asked for.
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
  for (const TextOption* option : {&w.curve.k1, &w.curve.k2, &w.curve.gamma})
    if (option->Given() && !w.rv.Given()) {
      problem = option->Name() + " gives the velocity curve: it needs --rv FILE";
      return false;
    }
  if (!ReadVelocityCurveOptions(w.curve, options.velocity, options.velocity_given, problem)) return false;
  // K1 can come only from the typed curve or an elements file, so without either the lack is known
  // now, for a catalogue orbit too. With an elements file the test waits until the row is chosen.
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
  // This must come before the orbit is chosen: TakeCatalogueOrbit uses the equinox set here, and
  // the elements file's path at the end replaces only `on`, `ra` and `dec`.
  if (!ReadPrecession(pre, el.elements_file.Given() || el.orb6_file.Given(), options.precession,
                      problem, warnings))
    return false;
  // With no file there is no orbit to choose: the rows stay ruled by the --star name alone.
  if (!el.elements_file.Given() && !el.orb6_file.Given())
    return ReadOrbitSampling(el, w.sampling, {}, options.sampling, problem, warnings);
  ChosenOrbit chosen;
  if (!ChooseOneOrbit(el, el.star, &w.sampling, chosen, problem, warnings)) return false;
  options.elements = chosen.elements;
  options.sampling = chosen.plan;
  // Replaces the rule that held only the name typed as --star.
  options.rows = chosen.rule;
  // A catalogue orbit ends the reading here. Past this point the orbit is a row of the elements
  // file, which is why chosen.row can be dereferenced.
  if (chosen.catalogue) {
    TakeCatalogueOrbit(el, pre, *chosen.catalogue, options, warnings);
    return true;
  }
  const ElementsFileRow& row = *chosen.row;
  // A curve typed on the command line wins over the row's, which only fills the gap.
  if (row.has_velocity && !options.velocity_given) {
    options.velocity = row.velocity;
    options.velocity_given = true;
  }
  // The test put off above: the row is known now, and one without a velocity curve leaves nothing
  // to compare the velocities with.
  if (!options.rv.empty() && !options.velocity_given) {
    problem = "--rv needs the orbit's K1 and gamma: --k1, --gamma (and --k2), or an elements file's K1 column";
    return false;
  }
  options.orbit_name = row.name;
  options.source = "elements file " + CsvQuoted(TextFileName(el.elements_file.text)) + ", line " +
                   std::to_string(row.line);
  // The row alone decides whether theta is precessed: one without a position turns it off,
  // whatever ReadPrecession left in `on`.
  options.precession.on = row.has_position;
  options.precession.ra = row.ra;
  options.precession.dec = row.dec;
  return true;
}
