// `orbitplot sample`: the posterior of the orbit from measurements, by
// rejection sampling for short arcs or ensemble MCMC with parallel
// tempering, as a file of samples and a summary table.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/cli/command_line.h"
#include "app/commands/search_options.h"
#include "app/sources/element_options.h"
#include "fit/posterior.h"

struct SampleWords {
  TextOption observations, star, method, samples, seed, parallax, mass, out, threads;
  TextOption rv;  // radial velocities, fitted with the positions
  SearchWords search;  // --fix, --period-range, --allow-flip
  PrecessionOptions precession;
};

enum class SampleMethod { kAuto, kOfti, kMcmc };

struct SampleOptions {
  std::string observations;  // path, "-": standard input
  std::string rv;            // --rv: the velocities' path, "-": standard input; empty: none
  std::string star;          // rows of this star only; empty: all
  SampleMethod method = SampleMethod::kAuto;
  int samples = 10000;
  uint64_t seed = 2024;
  // The fit's search the chains start from: the elements held, a
  // measurement's θ + 180°, and --period-range (0: not given), which is
  // also the period's prior (years).
  FitSettings search;
  OrbitElements fixed_values;  // the held elements' values
  std::optional<PriorValue> parallax;  // mas
  std::optional<PriorValue> mass;      // solar masses
  std::string out;                     // CSV of the samples; empty: none
  Precession precession;
  unsigned threads = 0;  // 0: as many as the CPUs this process may use
  bool help = false;
};

CLI::App* AddSampleCommand(CLI::App& program, SampleWords& words);

// Reads what was typed: false with `problem` (exit code 2).
bool ReadSampleOptions(const SampleWords& words, SampleOptions& options, std::string& problem,
                       Warnings& warnings);

// The words after "sample", parsed as the command line would (tests).
bool ParseSampleOptions(const std::vector<std::string>& args, SampleOptions& options, std::string& problem);

// The header of the samples file; `velocity_columns` (each after its
// comma) before the last, converged.
std::string SampleCsvHeader(bool with_mass, const std::string& velocity_columns = "");

// Runs the command: the summary on standard output, the choice of method,
// progress (on a terminal) and notes on standard error, the samples in
// --out. Returns the exit code: 0; 2 when the measurements cannot be read
// or are too few; 4 when --out cannot be written; 5 when some rows of the
// file could not be used (the samples are drawn from the others); 6 when
// the chains did not converge or Ctrl-C ended the run (the samples drawn
// are written, marked not converged).
int RunSample(const SampleOptions& options);
