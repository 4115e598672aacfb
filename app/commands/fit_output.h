// What `orbitplot fit` writes: the table of the fitted orbit, its CSV row,
// and the pieces of text both share.
#pragma once

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "app/commands/fit_cmd.h"
#include "app/sources/velocities_file.h"
#include "base/real_text.h"
#include "fit/combined.h"

namespace fit_output {

// Per element, in the fit's order: the table's label, its unit (with its
// leading space) and the correlation matrix's short name.
extern const char* const kLabels[kFitElementCount];
extern const char* const kUnits[kFitElementCount];
extern const char* const kShort[kFitElementCount];

// `value` and its error with the decimals that two significant digits of
// the error need.
void AppendValueAndError(std::string& out, Real value, Real error, bool fixed);

// A table's label, padded to its column.
std::string Label(const char* label);
std::string Number(Real value, int digits = 7);

// The orbit as the seven options (and --ra --dec --equinox) that give it.
std::string OptionsText(const OrbitElements& el, const Precession& precession);

// The masses block: from K1, K2 and the visual orbit when both stars have
// velocities, from the parallax when one is given (each star's too with
// K1 alone), errors from the covariance.
std::string MassesText(const std::vector<Real>& values, const std::vector<std::vector<Real>>& covariance,
                       bool double_lined, bool single_lined, const Parallax& parallax);

// The table's block of correlations: the lower triangle of
// `correlation(a, b)` among the parameters of `names` (a, b their places
// there), "--" where one is not determined.
std::string CorrelationsText(const std::vector<std::string>& names,
                             const std::function<Real(size_t, size_t)>& correlation);

// The combined vector of a visual fit: its seven elements, no velocities.
void VisualVector(const FitResult& r, std::vector<Real>& values, std::vector<std::vector<Real>>& covariance);

// The correlations of the elements' errors, each pair in order, as the
// elements file's corr_ columns (kFitCorrelationColumns) read them back,
// each after a comma; blank for a held or undetermined element.
// `correlation(a, b)` and `error(k)` of the first seven parameters.
template <class Correlation, class Error>
std::string CorrelationFields(const Correlation& correlation, const Error& error);

// The table of a fit of positions; `search` null when it was refined from
// a starting orbit.
std::string Table(const FitOptions& options, const ReadMeasurements& read, const FitResult& r,
                  const SearchResult* search);
// --csv: the orbit as an elements-file row with its errors and correlations.
std::string Csv(const FitOptions& options, const FitResult& r);

// The same two for a fit of positions and velocities; `start` says where
// it started.
std::string CombinedTable(const FitOptions& options, const ReadMeasurements& positions,
                          const VelocitiesRead& velocities, const CombinedResult& r, const std::string& start);
std::string CombinedCsv(const FitOptions& options, const CombinedResult& r);

template <class Correlation, class Error>
std::string CorrelationFields(const Correlation& correlation, const Error& error) {
  std::string out;
  for (int a = 0; a < kFitElementCount; ++a)
    for (int b = a + 1; b < kFitElementCount; ++b) {
      const Real c = correlation(a, b);
      out += "," + (std::isfinite(c) && error(a) > 0 && error(b) > 0 ? ShortestRealText(c) : std::string());
    }
  return out;
}

}  // namespace fit_output
