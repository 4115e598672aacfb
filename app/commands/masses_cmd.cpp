/*
 * Turns an orbit plus a parallax or velocity amplitudes into a printed table of masses, the axis
 * in au and their errors. The option words are registered first, then read and checked into a
 * MassesOptions, and the run works from that structure without parsing anything. The values
 * printed come from the undisturbed elements, while the random draws serve just for the error
 * column. One report may hold two routes, through the parallax and through K1 and K2, and both use
 * the same drawn elements and amplitudes. The report is built as one string and written at the
 * end.
 */
#include "app/commands/masses_cmd.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "app/output/standard_output.h"
#include "app/sources/elements_file.h"
#include "app/sources/one_orbit.h"
#include "catalog/units.h"
#include "orbit/element_check.h"
#include "orbit/masses.h"
#include "platform/runerror.h"
#include "platform/text_file.h"

namespace {

constexpr char kTitle[] = "orbitplot masses";

const char kFooter[] =
    "The masses of the two stars, in solar masses, from an orbit of any source (the\n"
    "seven options, --elements FILE --star NAME, or --orb6 FILE --star ID):\n"
    "  with --parallax MAS[+-ERR]  the total mass a^3 / (parallax^3 P^2), and with\n"
    "                              --k1 the secondary's share a1 / a as well;\n"
    "  with --k1 and --k2 (km/s)   each star's mass and the orbital parallax, from\n"
    "                              the velocity amplitudes and the inclination alone.\n"
    "K1, K2 and gamma may come from the elements file's K1, K2 columns (as orbitplot\n"
    "fit --rv --csv writes them). The errors are the spread (half the central 68 %)\n"
    "of --samples draws (default 2000) of the elements' errors (their _err options,\n"
    "the file's _err columns or the catalogue's), the parallax's and the amplitudes'\n"
    "errors, all independent.\n"
    "\n"
    "Exit codes: 0 done, 2 bad option or no orbit, 4 output cannot be written.";

std::string Number(Real value, int digits = 7) {
  char text[48];
  std::snprintf(text, sizeof text, "%.*g", digits, value);
  return text;
}

// Pads to 26 columns so that the values line up; a label of 26 characters or more still gets one
// space after it.
std::string Label(const std::string& label) {
  std::string text = label;
  text.resize(std::max<size_t>(text.size() + 1, 26), ' ');
  return text;
}

// `value` and its error with the decimals two significant digits of the
// error need.
std::string ValueAndError(Real value, Real error) {
  char text[96];
  // An error that is not finite, such as the NaN from Spread, gives nothing to set the decimals
  // by, so the value falls back to six significant digits.
  if (!std::isfinite(error)) {
    std::snprintf(text, sizeof text, "%16.6g %14s", value, "unknown");
  } else {
    // An error of 0.0123 has a log10 of about -1.9, whose floor is -2, so it gets 1 + 2 = 3
    // decimals and prints as 0.012. An error of 250 would give -1 and is held at 0 decimals, and a
    // tiny one is held at 12. An error of 0 has no usable logarithm and takes 4.
    const int decimals = std::clamp(error > 0 ? 1 - static_cast<int>(std::floor(std::log10(error))) : 4, 0, 12);
    std::snprintf(text, sizeof text, "%16.*f %14.*f", decimals, value, decimals, error);
  }
  return text;
}

// A missing option is a success that leaves the outputs alone, which is how K1 and K2 from the
// elements file survive. A given one replaces the value and its error together, so the file's
// error is not kept beside a typed amplitude.
bool ReadAmplitude(const TextOption& option, bool& has, Real& value, Real& error, std::string& problem) {
  if (!option.Given()) return true;
  ValueWithError v;
  std::string why;
  if (!ParseValueWithError(option.text, v, why)) {
    // The string is split after the plus-minus bytes because a hex escape takes in the hex digits
    // that follow it, and the E of ERR is one.
    problem = option.Name() + ": '" + option.text + "' is " + why + " (KM/S or KM/S\xC2\xB1" "ERR)";
    return false;
  }
  // Written as a negated comparison so that NaN is refused along with 0 and negative values.
  if (!(v.value > 0)) {
    problem = option.Name() + " must be above 0 km/s";
    return false;
  }
  has = true;
  value = v.value;
  error = v.error;
  return true;
}

// Half the central 68 % of `values`, which it reorders; NaN for fewer than 2.
Real Spread(std::vector<Real>& values) {
  if (values.size() < 2) return NAN;
  auto at = [&](Real q) {
    // Rounds to the nearest rank: with 5 values and q = 0.25, 0.25 * 4 + 0.5 = 1.5 is cut to index
    // 1. nth_element guarantees just that rank, which is enough and cheaper than a full sort, and
    // the second call can start from the order the first one left.
    const size_t k = static_cast<size_t>(q * (values.size() - 1) + 0.5);
    std::nth_element(values.begin(), values.begin() + static_cast<long>(k), values.end());
    return values[k];
  };
  const Real low = at(kLowerQuantile), high = at(kUpperQuantile);
  return (high - low) / 2;
}

// A normal draw of `value` with `error` kept above 0: drawn again up to a
// few times, else the value itself.
Real PositiveDraw(NormalSource& random, Real value, Real error) {
  // With an error of 0 a positive value comes back on the first pass, but one normal number is
  // still used up.
  for (int k = 0; k < 20; ++k) {
    const Real v = value + error * random.Normal();
    if (v > 0) return v;
  }
  return value;
}

}  // namespace

CLI::App* AddMassesCommand(CLI::App& program, MassesWords& w) {
  CLI::App* command = AddCommand(program, "masses", "the masses of the stars from an orbit and a parallax or K1, K2");
  AddElementOptions(*command, w.elements);
  const char* input = "masses";
  AddTextOption(*command, "--parallax", w.parallax, "MAS[\xC2\xB1" "ERR]",
                "the parallax, milli-arcseconds: the total mass")->group(input);
  AddTextOption(*command, "--k1", w.k1, "KM/S[\xC2\xB1" "ERR]", "the primary's velocity amplitude")->group(input);
  AddTextOption(*command, "--k2", w.k2, "KM/S[\xC2\xB1" "ERR]",
                "the secondary's: with K1, each star's mass and\nthe orbital parallax")->group(input);
  AddTextOption(*command, "--samples", w.sampling.samples, "N", "Monte Carlo draws for the errors (default 2000)")
      ->group(input);
  AddTextOption(*command, "--seed", w.sampling.seed, "S", "seed of the draws")->group(input);
  command->footer(kFooter);
  return command;
}

// The sources are merged in order: the orbit, then K1 and K2 of its file row, then the typed
// amplitudes over them. The checks for missing values come after the merge, so --k2 may lean on a
// K1 from the file. `options` is reset first and may be partly filled when the result is false.
bool ReadMassesOptions(const MassesWords& w, MassesOptions& options, std::string& problem, Warnings& warnings) {
  options = MassesOptions();
  if (!CheckCatalogueOptions(w.elements, nullptr, problem)) return false;
  // The errors of every source are wanted: the catalogue's too.
  SamplingOptions sampling = w.sampling;
  sampling.uncertainty = w.elements.orb6_file.Given();
  if (!ReadOneOrbit(w.elements, w.elements.star, options.elements, options.name, problem, warnings, nullptr,
                    &sampling, &options.plan))
    return false;
  if (w.elements.elements_file.Given()) {
    // K1, K2 of a combined orbit's row.
    ElementsFileRow row;
    std::vector<std::string> notes;
    // ReadOneOrbit has already succeeded with this source, so a failure here just means that no
    // amplitudes are taken: the problem text is cleared below and the notes are not passed on.
    if (ChooseOrbitOfFile(w.elements.elements_file.text, w.elements.star.Given(), w.elements.star.text, row, problem,
                          notes) &&
        row.has_velocity) {
      // An amplitude of 0 or less in the row counts as not given.
      options.has_k1 = row.velocity.k1 > 0;
      options.has_k2 = row.velocity.k2 > 0;
      options.velocity = row.velocity;
      options.velocity_errors = row.velocity_errors;
    }
    problem.clear();
  }
  if (!ReadParallax(w.parallax, options.parallax, problem)) return false;
  if (!ReadAmplitude(w.k1, options.has_k1, options.velocity.k1, options.velocity_errors.k1, problem) ||
      !ReadAmplitude(w.k2, options.has_k2, options.velocity.k2, options.velocity_errors.k2, problem))
    return false;
  if (options.has_k2 && !options.has_k1) {
    problem = "--k2 needs --k1: the masses come from both amplitudes";
    return false;
  }
  // K2 stands for both amplitudes here, since K2 without K1 was refused just above. K1 alone is
  // not enough without a parallax.
  if (!options.parallax.given && !options.has_k2) {
    problem = "masses need --parallax MAS[\xC2\xB1" "ERR], or --k1 and --k2 (or an elements file's K1 and K2)";
    return false;
  }
  // The masses divide by the period and take the axis's cube: the words
  // are those of every reader of elements.
  for (const std::string& why : {PeriodProblem(options.elements.period), AxisProblem(options.elements.axis)})
    if (!why.empty()) {
      problem = why;
      return false;
    }
  return true;
}

int RunMasses(const MassesOptions& o) {
  const OrbitElements& el = o.elements;
  std::string out = "Masses of " + (o.name.empty() ? std::string("the orbit given") : o.name) + "\n";
  out += Label("orbit") + "P " + Number(el.period) + " years, a " + Number(el.axis) + " arcsec, e " +
         Number(el.eccentricity) + ", i " + Number(el.inclination) + " deg\n";
  // The draws: the elements as every command draws them, then the
  // parallax and the amplitudes from a source of their own.
  std::vector<OrbitElements> samples;
  // One error above 0 is enough to ask for draws. Without any, `samples` stays empty, the loop
  // below does nothing and the error column shows 0.
  const bool draws = PlanDraws(o.plan) || o.parallax.error > 0 || o.velocity_errors.k1 > 0 ||
                     o.velocity_errors.k2 > 0;
  if (draws) {
    SamplingPlan plan = o.plan;
    // With exact elements but an uncertain parallax or amplitude, the same orbit is repeated
    // plan.samples times, so the loop still runs and the spread comes from the other values.
    if (!PlanDraws(plan)) samples.assign(plan.samples, el);
    else DrawElementSamples(el, plan, samples);
    out += Label("errors") + "the spread of " + std::to_string(samples.size()) +
           " draws of the elements', the parallax's and the amplitudes' errors (seed " + std::to_string(o.plan.seed) +
           ")\n";
  } else {
    out += Label("errors") + "none given\n";
  }
  NormalSource random(o.plan.seed ^ 0x9e3779b97f4a7c15ULL);
  // Each draw's masses from the parallax and from the amplitudes.
  std::vector<BinaryMasses> from_parallax, from_amplitudes;
  for (const OrbitElements& s : samples) {
    VelocityElements v = o.velocity;
    // The numbers are taken in the order K1, K2, parallax. Changing that order changes the printed
    // errors for a given seed.
    if (o.has_k1) v.k1 = PositiveDraw(random, o.velocity.k1, o.velocity_errors.k1);
    if (o.has_k2) v.k2 = PositiveDraw(random, o.velocity.k2, o.velocity_errors.k2);
    if (o.parallax.given)
      from_parallax.push_back(MassesFromParallax(s, v, PositiveDraw(random, o.parallax.value, o.parallax.error),
                                                 o.has_k1 && !o.has_k2));
    if (o.has_k2) from_amplitudes.push_back(MassesFromVelocities(s, v));
  }
  // The pointer to member lets one function serve each line of the table. Values that are not
  // finite are dropped first, because a NaN has no place in an order and would upset the selection
  // in Spread. If fewer than two are left the result is NaN, printed as unknown.
  auto spread = [&](const std::vector<BinaryMasses>& drawn, Real BinaryMasses::*field) {
    std::vector<Real> values;
    for (const BinaryMasses& m : drawn)
      if (std::isfinite(m.*field)) values.push_back(m.*field);
    return draws ? Spread(values) : 0.0;
  };
  // The two titles are 16 and 15 characters wide, to stand over the columns of ValueAndError: 16,
  // then a space and 14.
  out += "\n" + Label("") + "           value          error\n";
  auto line = [&](const std::string& label, Real value, Real error, const char* unit) {
    out += Label(label) + ValueAndError(value, error) + unit + "\n";
  };
  if (o.parallax.given) {
    // With both amplitudes the single masses are left to the velocity block. This condition has to
    // stay the same as the one in the sampling loop, or the values and their errors would come
    // from different calculations.
    const bool shares = o.has_k1 && !o.has_k2;
    const BinaryMasses m = MassesFromParallax(el, o.velocity, o.parallax.value, shares);
    // The factor 1000 turns arcseconds into milliarcseconds: a parallax held as 0.05 prints as 50.
    out += "from the parallax " + Number(1000 * o.parallax.value) + " +- " + Number(1000 * o.parallax.error) +
           " mas\n";
    line("total mass", m.total, spread(from_parallax, &BinaryMasses::total), " solar masses");
    if (shares) {
      line("primary mass", m.primary, spread(from_parallax, &BinaryMasses::primary), " solar masses");
      line("secondary mass", m.secondary, spread(from_parallax, &BinaryMasses::secondary), " solar masses");
    }
    line("semimajor axis", m.axis_au, spread(from_parallax, &BinaryMasses::axis_au), " au");
  }
  if (o.has_k2) {
    const BinaryMasses m = MassesFromVelocities(el, o.velocity);
    out += "from K1 " + Number(o.velocity.k1) + " +- " + Number(o.velocity_errors.k1) + " and K2 " +
           Number(o.velocity.k2) + " +- " + Number(o.velocity_errors.k2) + " km/s (independent of any parallax)\n";
    line("primary mass", m.primary, spread(from_amplitudes, &BinaryMasses::primary), " solar masses");
    line("secondary mass", m.secondary, spread(from_amplitudes, &BinaryMasses::secondary), " solar masses");
    line("total mass", m.total, spread(from_amplitudes, &BinaryMasses::total), " solar masses");
    line("orbital parallax", 1000 * m.parallax, 1000 * spread(from_amplitudes, &BinaryMasses::parallax), " mas");
    line("semimajor axis", m.axis_au, spread(from_amplitudes, &BinaryMasses::axis_au), " au");
  }
  return WriteStandardOutput(kTitle, out) ? kExitOk : kExitCannotWrite;
}
