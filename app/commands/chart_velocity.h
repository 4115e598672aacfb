// chart --rv: the velocity curve of a combined orbit against its phase,
// the measured velocities of both stars with their error bars, the
// systemic velocity, and their O - C below, in the sky chart's style.
#pragma once

#include <optional>
#include <string>

#include "app/commands/chart_cmd.h"
#include "app/sources/velocities_file.h"
#include "chart/velocity_layout.h"

// Registers --rv, --k1, --k2 and --gamma on the chart command.
void AddChartVelocityOptions(CLI::App& command, ChartWords& words);

// What can be told of the velocity options before any file is read: --k1,
// --k2 and --gamma without --rv, --rv with the sky chart's options, two
// files on standard input. False with `problem` (exit code 2).
bool CheckChartVelocityOptions(const ChartWords& words, std::string& problem);

// With --rv, the velocity curve of what was typed into `options` (rv,
// velocity; the title's default when none is typed and the source names no
// star), `row` the elements file's K1, K2 and gamma when its row gives them;
// the options take their place. False with `problem` (exit code 2).
bool ReadChartVelocityOptions(const ChartWords& words, const std::optional<VelocityElements>& row,
                              ChartOptions& options, std::string& problem);

// The figure of `read` against the orbit of `options`: the model on 721
// phases from equal steps of the eccentric anomaly (so that a steep
// periastron passage is drawn smooth), each velocity at its phase with its
// O - C (a secondary's against gamma when K2 is 0). 0, or the run-time
// error code of the first velocity that faults, with `reason`.
int VelocityChartInputOf(const ChartOptions& options, const VelocitiesRead& read, VelocityChartInput& input,
                         std::string& reason);

// The elements line of the figure: "P = 1.73138 y   e = 0.3663   ω = 351.92°
// K1 = 11.09 ...", velocities in km/s.
std::string VelocityChartElementsLine(const OrbitElements& elements, const VelocityElements& velocity);

// Runs chart --rv; exit codes as RunChart's, 2 also for a velocities file
// that cannot be read, 5 when some of its rows could not be used.
int RunVelocityChart(const ChartOptions& options);
