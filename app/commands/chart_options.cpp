/*
 * Turns the typed words of the chart command into a ChartOptions that is ready to run.
 * ReadChartOptions drives it: the orbit comes either from a posterior, of which just the path is
 * kept here, or from one element source read at once. The output, epochs, size, title and
 * observations follow, and the velocity curve comes last because it looks at the name, reference
 * and title already set. The first refusal ends the reading with a message in `problem`, and
 * `options` may then be partly filled. Warnings gather beside it and stop nothing.
 */
#include "app/commands/chart_cmd.h"
#include "app/commands/chart_velocity.h"

#include <cstdio>

#include "catalog/epochs.h"
#include "catalog/orb6_elements.h"
#include "chart/chart_text.h"
#include "app/sources/one_orbit.h"
#include "app/sources/posterior_option.h"
#include "app/output/run_errors.h"

namespace {

// More labelled marks than this no figure can show apart.
constexpr size_t kMaxMarks = 200;

// Strips spaces and tabs alone. Blank text has no first such character, so it gives an empty
// string before `end` is used.
std::string Trimmed(const std::string& text) {
  size_t begin = text.find_first_not_of(" \t"), end = text.find_last_not_of(" \t");
  return begin == std::string::npos ? "" : text.substr(begin, end - begin + 1);
}

// Splits at commas, so "2020, 2021.5" gives two epochs. Empty text and a stray comma are refused,
// since both leave an empty item. On false, `epochs` and `warnings` keep what was read before the
// bad item.
bool ReadEpochList(const TextOption& option, Real now, std::vector<Real>& epochs, std::string& problem,
                   Warnings& warnings) {
  epochs.clear();
  size_t begin = 0;
  const std::string& text = option.text;
  while (true) {
    size_t comma = text.find(',', begin);
    // After a trailing comma `begin` equals the length of the text. substr allows that and gives
    // an empty item, which the next test refuses.
    std::string item = Trimmed(text.substr(begin, comma == std::string::npos ? std::string::npos : comma - begin));
    if (item.empty()) {
      problem = MalformedValue(option, "not a list of epochs: an epoch is missing before or after a comma");
      return false;
    }
    Real year;
    std::string why, warning;
    if (!ParseEpoch(item, year, why, &warning, now)) {
      problem = option.Name() + ": '" + item + "' is " + why;
      return false;
    }
    if (!warning.empty()) warnings.push_back(option.Name() + ": " + warning);
    epochs.push_back(year);
    // Tested after the push: 200 epochs pass, and the 201st ends the reading.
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
  // Digits alone, so a sign, a point or an exponent is refused. Six of them at most keep std::stod
  // from overflowing. The value is stored before its range is tested, so a refused size can still
  // have changed `width` or `height`.
  auto whole = [](const std::string& part, double& value) {
    if (part.empty() || part.size() > 6 || part.find_first_not_of("0123456789") != std::string::npos)
      return false;
    value = std::stod(part);
    return value >= kMinChartSide && value <= kMaxChartSide;
  };
  // The split is at the first x: "600x600x600" leaves "600x600" as the height, which fails the
  // digits test.
  if (x == std::string::npos || !whole(text.substr(0, x), width) || !whole(text.substr(x + 1), height)) {
    char why[160];
    std::snprintf(why, sizeof why, "not a size WIDTHxHEIGHT of whole numbers from %.0f to %.0f (600x600)",
                  kMinChartSide, kMaxChartSide);
    problem = MalformedValue(option, why);
    return false;
  }
  return true;
}

}  // namespace

bool ReadChartSize(const TextOption& option, double& width, double& height, std::string& problem) {
  return ReadSize(option, width, height, problem);
}

// Joins what is known: "A" and "B" give "A (B)", one alone stands by itself, and two blanks give
// the general title.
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
  // Before a source is read, so that a wrong mix of options is told without waiting for a file.
  if (!CheckChartVelocityOptions(w, problem)) return false;
  std::optional<VelocityElements> row_velocity;
  if (w.posterior.Given()) {
    if (!CheckPosteriorSource(w.posterior, w.elements, &w.sampling, problem)) return false;
    if (w.rv.Given()) {
      problem = "--rv cannot be used with --posterior (its samples have no velocity curve)";
      return false;
    }
    // Standard input can be read through once, so two sources cannot share it. The same rule is
    // kept further down for the element files.
    if (w.posterior.text == "-" && w.observations.Given() && w.observations.text == "-") {
      problem = "--posterior and --observations cannot both read standard input";
      return false;
    }
    options.posterior_file = w.posterior.text;
    if (w.elements.star.Given()) options.observation_star.AddName(w.elements.star.text);
  } else {
    Orb6Orbit catalogue;
    if (!ReadOneOrbit(w.elements, w.elements.star, options.elements, options.name, problem, warnings,
                      &options.reference, &w.sampling, &options.sampling, &options.observation_star,
                      &catalogue, &row_velocity))
      return false;
    // `catalogue` was filled by ReadOneOrbit just above, so its errors can be taken only after
    // that call and only for a catalogue file.
    if (w.elements.orb6_file.Given() && !PlanDraws(options.sampling))
      options.known_errors = Orb6ErrorsWith(catalogue, {}, {}, nullptr);
  }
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
    if (!ReadEpochList(w.epochs, now, options.epochs, problem, warnings)) return false;
    options.epochs_given = true;
  } else {
    // With --posterior the elements are not known yet, so this periastron is a placeholder.
    // RunChartOfPosterior sets the list again from the orbit it picks, which is why `epochs_given`
    // is kept.
    options.epochs = {now, options.elements.periastron};
  }
  options.now = now;
  if (w.size.Given() && !ReadSize(w.size, options.width, options.height, problem)) return false;
  // A typed title with bad characters is refused, because the user can type it again; text from a
  // file is repaired instead.
  if (w.title.Given() && !IsChartSafeText(w.title.text)) {
    problem = "--title must be UTF-8 text without control characters";
    return false;
  }
  // What a file gives (a name, a reference) may hold any bytes: the chart
  // draws them made valid.
  options.reference = ChartSafeText(options.reference);
  // The name goes into the title repaired, but `options.name` itself keeps the bytes of its
  // source.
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
  return ReadChartVelocityOptions(w, row_velocity, options, problem);
}
