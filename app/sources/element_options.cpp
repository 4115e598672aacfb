/*
 * Registers the orbit, error, epoch, precession and sampling options with a CLI11 command as plain
 * text, and converts that text to numbers after the command line has been parsed. A value that was
 * not given leaves its target as the caller set it, except that the element errors fall back to 0.
 * Malformed or conflicting input comes back as false with a sentence in `problem`. Missing options
 * are gathered in `missing` instead, so a true result from ReadElements or ReadEpochs still calls
 * for a look at that list. Doubtful values that were accepted add a line to `warnings`.
 */
#include "app/sources/element_options.h"

#include <CLI/CLI.hpp>

#include <cmath>

#include <charconv>

#include "catalog/epochs.h"
#include "orbit/uncertainty.h"
#include "catalog/units.h"
#include "app/sources/now.h"

namespace {

using ValueReader = bool (*)(std::string_view text, Real& value, std::string& why);

// Has the shape of ValueReader so that ReadValue can take it beside the unit parsers. The reason
// is worked out after a failed parse, and the range of the number is not judged here.
bool ReadPlain(std::string_view text, Real& value, std::string& why) {
  if (ParseTrimmedReal(text, value)) return true;
  why = WhyNotAReal(text);
  return false;
}

// Reads a given option with `read`; true when it is not given.
bool ReadValue(const TextOption& option, ValueReader read, Real& target, std::string& problem) {
  // An absent option counts as success and leaves `target` alone, which keeps the caller's default
  // and lets the && chains below run on past it.
  if (!option.Given()) return true;
  std::string why;
  if (read(option.text, target, why)) return true;
  problem = MalformedValue(option, why);
  return false;
}

// The counterpart of ReadValue for epochs, apart from it because ParseEpoch can accept a value and
// still have a warning about it, and because it takes the present moment as an argument.
bool ReadEpochValue(const TextOption& option, Real& target, std::string& problem,
                    Warnings& warnings) {
  if (!option.Given()) return true;
  std::string why, warning;
  if (!ParseEpoch(option.text, target, why, &warning, NowBesselianYear())) {
    problem = MalformedValue(option, why);
    return false;
  }
  // Reached after a successful parse, so a refused value yields a problem and no warning beside
  // it.
  if (!warning.empty()) warnings.push_back(option.Name() + ": " + warning);
  return true;
}

// Records the name and reports no failure: the caller decides whether a missing option matters,
// for instance when an elements file supplies the orbit instead.
void NoteMissing(const TextOption& option, std::vector<std::string>& missing) {
  if (!option.Given()) missing.push_back(option.Name());
}

}  // namespace

// `why` has to complete the sentence after "is", so callers pass phrases such as "not a whole
// number" or "outside 0 to 10" without a full stop.
std::string MalformedValue(const TextOption& option, const std::string& why) {
  return option.Name() + ": '" + option.text + "' is " + why;
}

void AddElementOptions(CLI::App& command, ElementOptions& o) {
  const char* group = "elements (or --elements FILE)";
  const char* catalogue = "the Sixth Orbit Catalog (ORB6)";
  AddTextOption(command, "--period", o.period, "P",
                "years; or 3652.4d (days), 79.91y, 1.2c")->group(group);
  AddTextOption(command, "--periastron", o.periastron, "T", "epoch of periastron passage")->group(group);
  AddTextOption(command, "--eccentricity", o.eccentricity, "e", "0 <= e < 1")->group(group);
  AddTextOption(command, "--axis", o.axis, "a",
                "semimajor axis, arcseconds; or 17.5mas,\n1.2arcsec, 0.5arcmin")->group(group);
  AddTextOption(command, "--inclination", o.inclination, "i", "degrees")->group(group);
  AddTextOption(command, "--node", o.node, "N", "position angle of the ascending node, degrees")
      ->group(group);
  AddTextOption(command, "--longitude", o.longitude, "w", "longitude of periastron, degrees")
      ->group(group);
  AddTextOption(command, "--elements", o.elements_file, "FILE",
                "a CSV list of orbits instead (-: standard input)")->group(group);
  AddTextOption(command, "--star", o.star, "ID",
                "the orbit of that name in --elements FILE, or\nof that star in --orb6 FILE: 06451-1643,\n"
                "AGC 1AB, HD 48915, HIP 32349, ADS 5423")->group(group);
  AddTextOption(command, "--orb6", o.orb6_file, "FILE",
                "the elements from an ORB6 file, either layout\n(-: standard input)")->group(catalogue);
  AddTextOption(command, "--ref", o.reference, "CODE",
                "the catalogue orbit of this reference (BdH2017)")->group(catalogue);
  const char* errors =
      "element errors (standard deviations, default 0; with --orb6 each replaces the catalogue's)";
  AddTextOption(command, "--period-err", o.period_err, "SP", "error of P: years, or with d, y, c")
      ->group(errors);
  AddTextOption(command, "--periastron-err", o.periastron_err, "ST",
                "error of T: years, or with d days")->group(errors);
  AddTextOption(command, "--eccentricity-err", o.eccentricity_err, "SE", "error of e")->group(errors);
  AddTextOption(command, "--axis-err", o.axis_err, "SA", "error of a: arcseconds, or with mas, arcmin")
      ->group(errors);
  AddTextOption(command, "--inclination-err", o.inclination_err, "SI", "error of i, degrees")
      ->group(errors);
  AddTextOption(command, "--node-err", o.node_err, "SN", "error of the node, degrees")->group(errors);
  AddTextOption(command, "--longitude-err", o.longitude_err, "SW",
                "error of the longitude of periastron, degrees")->group(errors);
}

void AddSamplingOptions(CLI::App& command, SamplingOptions& o) {
  const char* group = "uncertainty (when an element has an error; with --orb6 when asked)";
  AddTextOption(command, "--samples", o.samples, "N",
                "element sets drawn (default " + std::to_string(kDefaultSamples) + ")")->group(group);
  AddTextOption(command, "--seed", o.seed, "S",
                "seed of the draws (default " + std::to_string(kDefaultSeed) + ")")->group(group);
  command.add_flag("--uncertainty", o.uncertainty,
                   "--orb6: draw the catalogue's errors (so do\n--samples, --seed and the error options)")
      ->group(group);
}

// The pointers lead into `o`, which must outlive the returned vector. ReadElementErrors uses the
// position in this list as the element's index, so reordering it would read an error with another
// element's units.
std::vector<const TextOption*> ErrorOptions(const ElementOptions& o) {
  return {&o.period_err, &o.periastron_err, &o.eccentricity_err, &o.axis_err,
          &o.inclination_err, &o.node_err, &o.longitude_err};
}

// First means first in element order, not in the order typed: with --node-err before --axis-err on
// the command line, --axis-err is returned.
const TextOption* FirstErrorGiven(const ElementOptions& o) {
  for (const TextOption* option : ErrorOptions(o))
    if (option->Given()) return option;
  return nullptr;
}

// Index k picks both the option and the element whose rules ParseElementError applies. The values
// start at 0 and are collected aside, so a failure leaves `errors` untouched, while success
// overwrites all seven, including those not given.
bool ReadElementErrors(const ElementOptions& o, ElementErrors& errors, std::string& problem) {
  ElementVector values{};
  std::vector<const TextOption*> options = ErrorOptions(o);
  for (int k = 0; k < kElementCount; ++k) {
    const TextOption& option = *options[static_cast<size_t>(k)];
    if (!option.Given()) continue;
    std::string why;
    if (!ParseElementError(k, option.text, values[static_cast<size_t>(k)], why)) {
      problem = MalformedValue(option, why);
      return false;
    }
  }
  // Filled by position: this relies on ElementErrors declaring its fields in the same order as
  // ErrorOptions lists them.
  errors = {values[0], values[1], values[2], values[3], values[4], values[5], values[6]};
  return true;
}

namespace {

// A whole number of decimal digits alone, within [low, high].
bool ReadCount(const TextOption& option, unsigned long long low, unsigned long long high,
               unsigned long long& value, std::string& problem) {
  const std::string& text = option.text;
  unsigned long long read = 0;
  // from_chars skips no blanks and takes no sign for an unsigned type, so " 5", "+5" and "-5" fail
  // at once. For "1e4" it stops at the e, and `end` then falls short of the end of the text.
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), read);
  if (text.empty() || end != text.data() + text.size() || error == std::errc::invalid_argument) {
    problem = MalformedValue(option, "not a whole number");
    return false;
  }
  // On overflow from_chars leaves `read` at 0, which would pass for a seed, whose lower bound is
  // 0; hence the separate test of the error code. Twenty nines get past the check above, since
  // `end` is behind the last digit, and are reported here as outside the range.
  if (error == std::errc::result_out_of_range || read < low || read > high) {
    problem = MalformedValue(option, "outside " + std::to_string(low) + " to " + std::to_string(high));
    return false;
  }
  value = read;
  return true;
}

}  // namespace

// Fields of `plan` whose options are absent keep what the caller put there. --samples is stored
// before --seed is read, so `plan` may be partly changed when the result is false.
bool ReadSampling(const SamplingOptions& o, SamplingPlan& plan, std::string& problem) {
  unsigned long long value;
  if (o.samples.Given()) {
    if (!ReadCount(o.samples, kMinSamples, kMaxSamples, value, problem)) return false;
    // The narrowing to int comes after ReadCount has held the value between kMinSamples and
    // kMaxSamples, so kMaxSamples must stay within the range of int.
    plan.samples = static_cast<int>(value);
  }
  if (o.seed.Given()) {
    if (!ReadCount(o.seed, 0, UINT64_MAX, value, problem)) return false;
    plan.seed = value;
  }
  return true;
}

// Names one offending option, the first in element order. The error options are left out on
// purpose of the list, because they may accompany the catalogue and replace its errors.
std::string ElementsGivenWith(const ElementOptions& o, const std::string& source) {
  for (const TextOption* option :
       {&o.period, &o.periastron, &o.eccentricity, &o.axis, &o.inclination, &o.node, &o.longitude})
    if (option->Given()) return option->Name() + " cannot be used with " + source;
  return "";
}

bool CheckCatalogueOptions(const ElementOptions& el, const PrecessionOptions* pre,
                           std::string& problem) {
  // The chain below reports one problem at a time, and its order matters. The first two tests
  // concern options that are meaningless without --orb6; once the `!catalogue` branch has
  // returned, the later ones can take --orb6 as given. `pre` may be null for a command without
  // precession options, so it is tested before each use.
  const bool catalogue = el.orb6_file.Given();
  if (el.reference.Given() && !catalogue) {
    problem = "--ref needs --orb6 FILE";
  } else if (pre && pre->no_precession && !catalogue) {
    problem = "--no-precession needs --orb6 FILE (theta is in the frame of the elements unless "
              "--ra and --dec are given)";
  } else if (!catalogue) {
    return true;
  } else if (el.orb6_file.text.empty()) {
    problem = "--orb6 needs a file name";
  } else if (el.elements_file.Given()) {
    problem = "--elements and --orb6 cannot be used together";
  } else if (std::string given = ElementsGivenWith(el, "--orb6 (the catalogue gives the elements)");
             !given.empty()) {
    // `given` is declared in the condition above. With --orb6 and --period it reads "--period
    // cannot be used with --orb6 (the catalogue gives the elements)".
    problem = given;
  } else if (pre && (pre->ra.Given() || pre->dec.Given())) {
    // --equinox is not refused together with --orb6 here; it clashes with --no-precession alone,
    // in the next branch.
    problem = "--ra and --dec cannot be used with --orb6 (the catalogue gives each star's place)";
  } else if (pre && pre->no_precession && pre->equinox.Given()) {
    problem = "--no-precession and --equinox cannot be used together";
  } else {
    return true;
  }
  return false;
}

void AddEpochOptions(CLI::App& command, EpochOptions& o) {
  const char* group = "epochs";
  AddTextOption(command, "--from", o.from, "T1", "first epoch")->group(group);
  AddTextOption(command, "--to", o.to, "T2", "last epoch (inclusive)")->group(group);
  AddTextOption(command, "--step", o.step, "S", "years, or with d days: 0.5, 10d")->group(group);
  AddTextOption(command, "--at", o.at, "T", "one epoch only (now: this moment)")->group(group);
}

void AddPrecessionOptions(CLI::App& command, PrecessionOptions& o) {
  const char* group = "position angle (--ra and --dec: theta referred to the equinox of each epoch)";
  AddTextOption(command, "--ra", o.ra, "RA", "right ascension: 06:45:08.9, 6h45m08.9s, degrees")
      ->group(group);
  AddTextOption(command, "--dec", o.dec, "DEC", "declination: -16:42:58, -16d42m58s or degrees")
      ->group(group);
  AddTextOption(command, "--equinox", o.equinox, "T",
                "equinox of the elements (default 2000; --orb6:\neach orbit's own)")->group(group);
  command.add_flag("--no-precession", o.no_precession,
                   "--orb6: theta in the frame of the elements,\nnot of each epoch")->group(group);
}

// Works in two passes: all absent options are listed first, then the given ones are parsed up to
// the first malformed value. Since ReadValue accepts an absent option, the result can be true with
// `missing` filled and some fields of `el` never set.
bool ReadElements(const ElementOptions& o, OrbitElements& el, std::vector<std::string>& missing,
                  std::string& problem, Warnings& warnings) {
  for (const TextOption* option :
       {&o.period, &o.periastron, &o.eccentricity, &o.axis, &o.inclination, &o.node, &o.longitude})
    NoteMissing(*option, missing);
  return ReadValue(o.period, ParsePeriod, el.period, problem) &&
         ReadEpochValue(o.periastron, el.periastron, problem, warnings) &&
         ReadValue(o.eccentricity, ReadPlain, el.eccentricity, problem) &&
         ReadValue(o.axis, ParseAxis, el.axis, problem) &&
         ReadValue(o.inclination, ReadPlain, el.inclination, problem) &&
         ReadValue(o.node, ReadPlain, el.node, problem) &&
         ReadValue(o.longitude, ReadPlain, el.longitude, problem);
}

// Expects `problem` to be empty on entry, because the final result for a range is whether it still
// is. `run.single` is set for --at but not cleared for a range, so `run` should arrive fresh.
bool ReadEpochs(const EpochOptions& o, EpochRun& run, std::vector<std::string>& missing,
                std::string& problem, Warnings& warnings) {
  bool has_range = o.from.Given() || o.to.Given() || o.step.Given();
  if (o.at.Given() && has_range) {
    problem = "--at cannot be used with --from, --to or --step";
    return false;
  }
  if (o.at.Given()) {
    run.single = true;
    return ReadEpochValue(o.at, run.at, problem, warnings);
  }
  for (const TextOption* option : {&o.from, &o.to, &o.step}) NoteMissing(*option, missing);
  if (!(ReadEpochValue(o.from, run.from, problem, warnings) &&
        ReadEpochValue(o.to, run.to, problem, warnings) &&
        ReadValue(o.step, ParseStep, run.step, problem)))
    return false;
  // The ends are compared when both were given; otherwise one of them would still hold the
  // caller's initial value and the message would quote an option nobody typed.
  if (o.from.Given() && o.to.Given()) problem = ReversedRangeProblem(o.from, run.from, o.to, run.to);
  return problem.empty();
}

std::string ReversedRangeProblem(const TextOption& from, Real first, const TextOption& to, Real last) {
  // Equal ends pass: a range from 2020 to 2020 holds one epoch, as the last one is inclusive. The
  // message quotes the text as typed, not the converted years.
  if (!(last < first)) return "";
  return to.Name() + " " + to.text + " comes before " + from.Name() + " " + from.text +
         ": no epochs lie between them (" + from.Name() + " is the first epoch, " + to.Name() +
         " the last)";
}

bool ReadPrecession(const PrecessionOptions& o, bool equinox_alone_ok, Precession& precession,
                    std::string& problem, Warnings& warnings) {
  // Unequal answers mean that exactly one of the pair was given, and the message asks for the
  // other.
  if (o.ra.Given() != o.dec.Given()) {
    problem = o.ra.Given() ? "--ra needs --dec too" : "--dec needs --ra too";
    return false;
  }
  if (o.equinox.Given() && !o.ra.Given() && !equinox_alone_ok) {
    problem = "--equinox needs --ra and --dec";
    return false;
  }
  // Follows --ra alone, which the check above has tied to --dec. An equinox accepted by itself is
  // therefore read and stored while `on` stays false, ready for positions that come from
  // elsewhere.
  precession.on = o.ra.Given();
  return ReadValue(o.ra, ParseRightAscension, precession.ra, problem) &&
         ReadValue(o.dec, ParseDeclination, precession.dec, problem) &&
         ReadEpochValue(o.equinox, precession.equinox, problem, warnings);
}
