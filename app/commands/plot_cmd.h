// `orbitplot plot`: the animation of the interactive run without its
// dialogue, the fourteen values taken from options with defaults.
#pragma once

#include "app/run/display_options.h"
#include "app/sources/element_options.h"
#include "catalog/star_rule.h"
#include "app/output/ephemeris_format.h"
#include "app/run/runstate.h"
#include "platform/graph.h"

struct PlotWords {
  ElementOptions elements;  // --star among them: the row of a list, the star of the catalogue
  TextOption from, to, step, delay, name, tolerance;
  TextOption observations;
  bool erase = false;
  DisplayWords display;
  bool table = false, csv = false;
  TextOption epoch_format;
};

struct PlotOptions {
  RunState state;  // the fourteen values and the view
  GraphOptions graph;
  bool table = false;
  RowFormat table_format{RowStyle::kTable, EpochFormat::kYear};
  std::string observations;      // measurements to draw: a path, "-" for standard input; empty: none
  StarRule observation_star;     // whose rows the measurements are
};

CLI::App* AddPlotCommand(CLI::App& program, PlotWords& words);

// Reads what was typed: false with `problem` (exit code 2). `now` is the
// epoch the stepping starts at by default (Besselian years).
bool ReadPlotOptions(const PlotWords& words, Real now, PlotOptions& options, std::string& problem,
                     Warnings& warnings);

// Runs the animation; returns the exit code. Values the animation cannot
// draw (an eccentricity outside [0, 1), a first position that faults) are
// refused before graphics start, as run-time errors on standard error, and
// so are observations that cannot be read (2). Rows of the observations
// that cannot be drawn are reported and make the exit code 5.
int RunPlot(const PlotOptions& options);

// The --table of the interactive run and of plot: the epochs shown, after
// graphics have closed.
int WriteTableOfRun(const RunState& state, long long passes, const RowFormat& format);
