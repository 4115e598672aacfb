// `orbitplot corner`: the corner plot of a posterior's samples (orbitplot
// sample --out) as SVG, PDF or PNG.
#pragma once

#include <string>
#include <vector>

#include "app/cli/command_line.h"
#include "app/sources/element_options.h"
#include "chart/chart_format.h"
#include "chart/corner_layout.h"
#include "orbit/elements.h"

struct CornerWords {
  TextOption posterior, out, size, title;
};

struct CornerOptions {
  std::string posterior;  // path, "-" for standard input
  std::string out;
  ChartFormat format = ChartFormat::kSvg;
  double width = 800, height = 800;
  std::string title = "Posterior of the elements";
};

CLI::App* AddCornerCommand(CLI::App& program, CornerWords& words);

// Reads what was typed: false with `problem` (exit code 2).
bool ReadCornerOptions(const CornerWords& words, CornerOptions& options, std::string& problem);

// The parameters the plot shows of `samples`: the seven elements, those the
// samples hold at one value left out; the period and the axis as their
// decimal logarithms when their 0.5 % to 99.5 % range spans more than a
// factor of ten; the node and the longitude of periastron unwrapped about
// their circular means, so that a spread across 0/360 is one piece.
std::vector<CornerParameter> CornerParametersOf(const std::vector<OrbitElements>& samples);

// Runs the command; returns the exit code: 0, 1 when the font is missing, 2
// when the posterior cannot be read, 4 when the file cannot be written
// (whole or not at all), 5 when it is written but some rows of the
// posterior could not be used (each reported).
int RunCorner(const CornerOptions& options);
