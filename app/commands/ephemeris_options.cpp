/*
 * Declares the command's options and turns what was typed into a checked EphemerisOptions.
 * AddEphemerisCommand ties each option to a field of EphemerisWords, which the parse fills;
 * ReadEphemerisOptions then settles on one source of elements, refuses options that clash with it,
 * and reads epochs, precession, format and sampling. A refusal returns false with its text in
 * `problem`, while doubts that don't stop the run go to `warnings`. ParseEphemerisOptions passes
 * both functions on to parse a plain list of words.
 */
#include "app/commands/ephemeris_parts.h"
#include "app/cli/command_words.h"
#include "app/output/epoch_format_option.h"
#include "app/sources/posterior_option.h"

namespace {

// This help text restates rules kept elsewhere, such as the exit codes, the column names and the
// limits on drawn elements, so a change to those has to be repeated here. Its example epochs
// agree: JD2461397.5 gives 1900 + 46377.18648 / 365.242198781, about 2026.9765, the B2026.97 shown
// beside it.
const char kFooter[] =
    "One row per epoch: the epoch, the position angle theta (degrees), the\n"
    "separation rho (arcseconds) and the eccentric anomaly E (degrees).\n"
    "\n"
    "An epoch is a decimal (Besselian) year 2026.97 or B2026.97, a Julian epoch\n"
    "J2026.97, JD2461397.5, MJD61397.0, a UTC date 2026-12-22 or\n"
    "2026-12-22T21:30[:SS], or now. All become Besselian years:\n"
    "B = 1900.0 + (JD - 2415020.31352) / 365.242198781.\n"
    "A step in days counts 365.242198781 days to the year, a period in days 365.25.\n"
    "\n"
    "An elements file (--elements) is a CSV list of orbits: a header row naming the\n"
    "columns name, period, periastron, eccentricity, axis, inclination, node and\n"
    "longitude in any order (or P, T, e, a, i, Omega, omega; optional ra, dec);\n"
    "values may carry units. It writes name,epoch,theta_deg,rho_arcsec,\n"
    "ecc_anomaly_deg; a bad row (a line longer than 1 MiB among them) is reported\n"
    "on standard error with its line number and the others are written. The list is\n"
    "streamed: the rows come out as it is read, in the same memory at any length.\n"
    "\n"
    "Element errors (--period-err ..., or the file's columns period_err ...\n"
    "longitude_err, blank or . for none) add the columns theta_sigma_deg,\n"
    "rho_sigma_arcsec, theta_lo_deg, theta_hi_deg, rho_lo_arcsec, rho_hi_arcsec:\n"
    "each element drawn --samples times from a normal distribution with its error,\n"
    "independently (the catalogue publishes no correlations), draws with P <= 0,\n"
    "e outside [0, 1) or a < 0 drawn again; the standard deviation of theta\n"
    "(circular) and rho, and their 68 % intervals (theta_lo > theta_hi: across 0).\n"
    "\n"
    "A posterior (--posterior FILE, the samples orbitplot sample --out writes) gives\n"
    "the elements instead: each epoch's row has the median of the samples' theta\n"
    "(circular) and rho, and their central 68 % and 95 % intervals: theta,\n"
    "theta_lo68, theta_hi68, theta_lo95, theta_hi95, then the same of rho. A row of\n"
    "the file that cannot be used is reported with its line number and reason.\n"
    "\n"
    "An ORB6 file (--orb6) is the Sixth Orbit Catalog in either layout. With --star\n"
    "(06451-1643, AGC 1AB, HD 48915, ...) one orbit, the best graded and newest of\n"
    "those that match unless --ref names one; without, every orbit that gives theta\n"
    "and rho, as wds,discoverer,reference,epoch,theta_deg,rho_arcsec,\n"
    "ecc_anomaly_deg. Theta is referred to the equinox of each epoch from the\n"
    "catalogue's place and the orbit's equinox (--equinox: another; --no-precession:\n"
    "none). A line that cannot be used is reported with its number and reason.\n"
    "The catalogue's formal errors are drawn when asked for: --uncertainty,\n"
    "--samples, --seed or an error option, which replaces the catalogue's error of\n"
    "its element ('.' is 0).\n"
    "\n"
    "Exit codes: 0 done, 2 bad option, 4 output cannot be written, 5 some rows of\n"
    "an elements file or lines of the catalogue failed, 200/205/207 run-time error\n"
    "(207: an eccentricity outside [0, 1)).";

}  // namespace

// CLI11 keeps references to the fields of `words` and fills them during the parse, so `words` must
// stay alive and in place until the parse is over.
CLI::App* AddEphemerisCommand(CLI::App& program, EphemerisWords& words) {
  CLI::App* command =
      AddCommand(program, "ephemeris", "positions for a run of epochs, as a table or CSV");
  AddElementOptions(*command, words.elements);
  AddEpochOptions(*command, words.epochs);
  AddPrecessionOptions(*command, words.precession);
  AddPosteriorOption(*command, words.posterior);
  AddSamplingOptions(*command, words.sampling);
  // The group name serves as a heading in the help; sharing it lists these three options together.
  const char* output = "output (default: a table under a header that repeats the elements)";
  command->add_flag("--csv", words.csv, "CSV: a header row, then every number in full")->group(output);
  command->add_flag("--strict", words.strict,
                    "--orb6 without --star: a line of the catalogue\nthat cannot be read ends with exit code 5")
      ->group(output);
  AddTextOption(*command, "--epoch-format", words.epoch_format, "FORMAT",
                "the epoch column as a year (default), jd, mjd\nor iso (UTC date and time)")
      ->group(output);
  command->footer(kFooter);
  return command;
}

bool ReadEphemerisOptions(const EphemerisWords& words, EphemerisOptions& options,
                          std::string& problem, Warnings& warnings) {
  // Starts from the defaults, so nothing of an earlier read survives in a reused object. After a
  // false return `options` may be half filled and is not to be used.
  options = EphemerisOptions();
  options.csv = words.csv;
  options.strict = words.strict;
  const ElementOptions& el = words.elements;
  std::vector<std::string> missing;
  std::string first_problem;
  const PrecessionOptions& pre = words.precession;
  if (!CheckCatalogueOptions(el, &pre, problem)) return false;
  // A star picks orbits out of a file; elements typed as options describe a single orbit, with
  // nothing to pick from.
  if (el.star.Given() && !el.orb6_file.Given() && !el.elements_file.Given()) {
    problem = "--star needs --orb6 FILE or --elements FILE";
    return false;
  }
  if (words.sampling.uncertainty && !el.orb6_file.Given()) {
    problem = "--uncertainty needs --orb6 FILE (other elements are drawn whenever they have errors)";
    return false;
  }
  // One branch runs, and it alone sets the source. Only the last one, for elements typed as
  // options, can add element names to `missing`.
  if (words.posterior.Given()) {
    if (!CheckPosteriorSource(words.posterior, el, &words.sampling, problem)) return false;
    options.posterior_file = words.posterior.text;
  } else if (el.orb6_file.Given()) {
    // The catalogue's errors are drawn when asked: the whole catalogue
    // sampled costs a hundred times its plain run.
    if (!ReadElementErrors(el, options.sampling.errors, problem)) return false;
    std::vector<const TextOption*> errors = ErrorOptions(el);
    // The flags go by position, so ErrorOptions must list the options in the order of the elements
    // and return no more than kElementCount of them.
    for (size_t k = 0; k < errors.size(); ++k) options.error_given[k] = errors[k]->Given();
    // Any one of these turns the drawing on: --seed alone is enough, without --uncertainty.
    options.uncertainty = words.sampling.uncertainty || words.sampling.samples.Given() ||
                          words.sampling.seed.Given() || FirstErrorGiven(el) != nullptr;
    options.orb6_file = el.orb6_file.text;
    options.star = el.star.text;
    options.reference = el.reference.text;
    // An empty star would look to RunEphemeris like no --star at all and run the whole catalogue,
    // so a blank one is refused here.
    if (el.star.Given() && options.star.find_first_not_of(" \t") == std::string::npos) {
      problem = "--star needs a designation: 06451-1643, AGC 1, HD 48915, HIP 32349 or ADS 5423";
      return false;
    }
  } else if (el.elements_file.Given()) {
    options.star = el.star.text;
    // RunEphemeris takes an empty file name to mean elements from the options, so it must not get
    // through.
    if (el.elements_file.text.empty()) {
      problem = "--elements needs a file name";
      return false;
    }
    options.elements_file = el.elements_file.text;
    for (const TextOption* option : {&el.period, &el.periastron, &el.eccentricity, &el.axis,
                                     &el.inclination, &el.node, &el.longitude}) {
      if (option->Given()) {
        problem = option->Name() + " cannot be used with --elements (the file gives the elements)";
        return false;
      }
    }
    if (const TextOption* error = FirstErrorGiven(el)) {
      problem = error->Name() + " cannot be used with --elements (the file gives the errors, in " +
                "columns such as period_err)";
      return false;
    }
    // OrbitsOf takes the place from each row's own ra and dec, so one given here would not reach
    // the orbits.
    if (words.precession.ra.Given() || words.precession.dec.Given()) {
      problem = "--ra and --dec cannot be used with --elements (give ra and dec columns in the file)";
      return false;
    }
  } else {
    ReadElements(el, options.elements, missing, first_problem, warnings);
    // The errors are read only if the elements had no problem, which keeps the first problem as
    // the one reported. The result needs no test, as a failure leaves its text in `first_problem`.
    if (first_problem.empty()) ReadElementErrors(el, options.sampling.errors, first_problem);
  }
  // ReadEpochs adds to the same list, so growth past this count shows that epoch options are
  // missing too. With two elements missing and then one epoch option, 3 > 2 adds the hint about
  // --at.
  size_t element_count = missing.size();
  std::string epoch_problem;
  // ReadEpochs stands first in the condition so that it runs even when an element was bad: its
  // missing options still have to join the list.
  if (!ReadEpochs(words.epochs, options.epochs, missing, epoch_problem, warnings) &&
      first_problem.empty())
    first_problem = epoch_problem;
  // Missing options come before a bad value: with an unreadable period and an epoch option left
  // out, only the missing one is named.
  if (!missing.empty()) {
    bool epochs_missing = missing.size() > element_count;
    problem = MissingOptionsText(missing, epochs_missing ? "(or give one epoch with --at)" : "");
    return false;
  }
  if (!first_problem.empty()) {
    problem = first_problem;
    return false;
  }
  // The first reader to fail ends the chain, so `problem` keeps its text. ReadSampling writes to
  // the plan that already holds the element errors, and the check below relies on them still being
  // there.
  if (!ReadPrecession(pre, el.elements_file.Given() || el.orb6_file.Given(), options.precession,
                      problem, warnings) ||
      !ReadEpochFormat(words.epoch_format, options.epoch_format, problem) ||
      !ReadSampling(words.sampling, options.sampling, problem))
    return false;
  // Only a warning, since the rows come out the same without samples. The other sources are left
  // out: with --orb6 these options themselves ask for drawing, and a file's rows bring their own
  // errors.
  if (!el.elements_file.Given() && !el.orb6_file.Given() && !words.posterior.Given() && !HasErrors(options.sampling.errors)) {
    for (const TextOption* option : {&words.sampling.samples, &words.sampling.seed})
      if (option->Given())
        warnings.push_back(option->Name() + ": no element has an error, so nothing is drawn");
  }
  // Filled after ReadPrecession, which sets the equinox copied here. `equinox_given` keeps apart
  // an equinox that was typed and one that was not.
  options.frame.precess = !pre.no_precession;
  options.frame.equinox_given = pre.equinox.Given();
  options.frame.equinox = options.precession.equinox;
  return true;
}

// Uses the same two functions as the command line, so tests meet the same rules. There is no
// parameter for warnings; a caller sees only `problem`.
bool ParseEphemerisOptions(const std::vector<std::string>& args, EphemerisOptions& options,
                           std::string& problem) {
  return ParseCommandWords<EphemerisWords, EphemerisOptions>(
      "ephemeris", args, AddEphemerisCommand, ReadEphemerisOptions, options, problem);
}
