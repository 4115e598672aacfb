/*
 * Formats the pieces from which the fit's reports are put together: padded labels, numbers, a
 * value beside its error, the orbit as command options, the masses and the correlation matrix. The
 * functions return or append text and keep no state. AppendValueAndError sets the decimals for the
 * element rows and the mass rows alike, and Label sets the column where values begin. VisualVector
 * reshapes a fit of positions into the vector and covariance that MassesText takes, so a caller
 * with such a fit runs it first.
 */
#include "app/commands/fit_output.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/real_text.h"

namespace fit_output {

// This array and the two below are indexed by the same element number as ToArray and
// FitElementName, so all must keep one order.
const char* const kLabels[kFitElementCount] = {"period", "periastron", "eccentricity", "semimajor axis",
                                               "inclination", "node", "longitude of periastron"};
const char* const kUnits[kFitElementCount] = {" years", " (Besselian year)", "", " arcsec",
                                              " deg", " deg", " deg"};
const char* const kShort[kFitElementCount] = {"P", "T", "e", "a", "i", "node", "omega"};

// `value` and its error with the decimals that two significant digits of
// the error need.
void AppendValueAndError(std::string& out, Real value, Real error, bool fixed) {
  char text[96];
  // The held case is tested first, so a held element says "held" whatever its error is.
  if (fixed) {
    std::snprintf(text, sizeof text, "%16s %14s", ShortestRealText(value).c_str(), "held");
  } else if (!std::isfinite(error)) {
    std::snprintf(text, sizeof text, "%16.8g %14s", value, "undetermined");
  } else {
    // An error of 0.0234 has log10 about -1.63, floor -2, hence 3 decimals: 0.023, with the value
    // rounded to match. An error of 3.2 gives 1 decimal. An error of 0 has no logarithm and takes
    // 6.
    int decimals = error > 0 ? 1 - static_cast<int>(std::floor(std::log10(error))) : 6;
    // An error of 250 gives -1 decimals, raised to 0, so large errors show whole units. The upper
    // limit keeps a tiny error from asking for more than 12.
    decimals = std::clamp(decimals, 0, 12);
    std::snprintf(text, sizeof text, "%16.*f %14.*f", decimals, value, decimals, error);
  }
  out += text;
}

std::string Label(const char* label) {
  std::string text = label;
  // Labels fill 26 characters, and one of 26 or more still gets a space after it, so the value
  // never touches the label.
  text.resize(std::max<size_t>(text.size() + 1, 26), ' ');
  return text;
}

// `digits` counts significant digits, not decimals: 0.012345 with 3 becomes 0.0123. Very large or
// small values come out with an exponent.
std::string Number(Real value, int digits) {
  char text[48];
  std::snprintf(text, sizeof text, "%.*g", digits, value);
  return text;
}

std::string OptionsText(const OrbitElements& el, const Precession& precession) {
  const ElementArray v = ToArray(el);
  std::string text;
  for (int k = 0; k < kFitElementCount; ++k) {
    if (k > 0) text += " ";
    // ShortestRealText is used here rather than the table's decimals, so the options are not
    // limited to the digits that the errors justify.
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
  // Passes false for `fixed`, since a mass is derived and cannot be held; one whose error is not
  // finite shows as undetermined.
  auto line = [&](const char* label, Real value, Real error, const char* unit) {
    out += Label(label);
    AppendValueAndError(out, value, error, false);
    out += unit;
    out += "\n";
  };
  // The two blocks do not exclude each other: with velocities of both stars and a parallax, both
  // are written and can be compared.
  if (double_lined) {
    const MassesWithErrors m = MassesOfParameters(values, covariance, MassSource::kVelocities);
    out += "\nmasses from K1, K2 and the visual orbit (independent of any parallax)\n";
    line("primary mass", m.value.primary, m.error.primary, " solar masses");
    line("secondary mass", m.value.secondary, m.error.secondary, " solar masses");
    line("total mass", m.value.total, m.error.total, " solar masses");
    // The parallax is kept in arcseconds and shown in milliarcseconds, its error scaled alike:
    // 0.025 is written as 25 mas.
    line("orbital parallax", 1000 * m.value.parallax, 1000 * m.error.parallax, " mas");
    line("semimajor axis", m.value.axis_au, m.error.axis_au, " au");
  }
  if (parallax.given) {
    const MassesWithErrors m =
        MassesOfParameters(values, covariance, MassSource::kParallax, parallax.value, parallax.error, single_lined);
    out += "\nmasses from the parallax " + Number(1000 * parallax.value) + " +- " + Number(1000 * parallax.error) +
           " mas\n";
    line("total mass", m.value.total, m.error.total, " solar masses");
    // The parallax and the visual orbit give only the total mass; dividing it between the stars
    // takes K1, so these rows depend on the flag that was also passed to the computation.
    if (single_lined) {
      line("primary mass", m.value.primary, m.error.primary, " solar masses");
      line("secondary mass", m.value.secondary, m.error.secondary, " solar masses");
    }
    line("semimajor axis", m.value.axis_au, m.error.axis_au, " au");
  }
  return out;
}

std::string CorrelationsText(const std::vector<std::string>& names,
                             const std::function<Real(size_t, size_t)>& correlation) {
  // Names beyond the columns' width are cut as the columns allow.
  std::string out = "\ncorrelations  ";
  // The heading above is 14 characters wide after its newline, the same as the row names below,
  // and each column takes 7. A name longer than 7 would push the columns after it out of line.
  for (const std::string& name : names) {
    char text[16];
    std::snprintf(text, sizeof text, "%7s", name.c_str());
    out += text;
  }
  out += "\n";
  for (size_t a = 0; a < names.size(); ++a) {
    char text[24];
    std::snprintf(text, sizeof text, "%-14s", names[a].c_str());
    out += text;
    // Stopping at `a` includes the diagonal and means `correlation` is only asked for pairs with b
    // <= a.
    for (size_t b = 0; b <= a; ++b) {
      const Real c = correlation(a, b);
      if (std::isfinite(c)) std::snprintf(text, sizeof text, "%7.3f", c);
      else std::snprintf(text, sizeof text, "%7s", "--");
      out += text;
    }
    out += "\n";
  }
  return out;
}

// The combined vector of a visual fit: its seven elements, no velocities.
void VisualVector(const FitResult& r, std::vector<Real>& values, std::vector<std::vector<Real>>& covariance) {
  // Both are sized to kFitFirstOffset, which must be at least kFitElementCount for the copies
  // below to stay in range. assign discards whatever the caller's vectors held, and places past
  // the seven elements stay 0.
  values.assign(kFitFirstOffset, 0);
  covariance.assign(kFitFirstOffset, std::vector<Real>(kFitFirstOffset, 0));
  const ElementArray v = ToArray(r.elements);
  for (int a = 0; a < kFitElementCount; ++a) {
    values[a] = v[a];
    for (int b = 0; b < kFitElementCount; ++b) covariance[a][b] = r.covariance[a][b];
  }
}

}  // namespace fit_output
