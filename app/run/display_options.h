// The options of the commands that draw the plot: where it is shown, which
// way up, and the files it may be written to.
#pragma once

#include <string>

#include "app/cli/command_line.h"
#include "app/run/runstate.h"
#include "platform/graph.h"

struct DisplayWords {
  TextOption display, view, draw_log, screenshot, record;
};

void AddDisplayOptions(CLI::App& command, DisplayWords& words);

// Reads what was typed: false with `problem` for an unknown display or view,
// an empty file name, a picture not named .png or a recording not named .gif
// (any case), or two options naming one file.
bool ReadDisplayOptions(const DisplayWords& words, GraphOptions& graph, PlotView& view,
                        std::string& problem);
