// `orbitplot fit`: an orbit computed from measurements, with formal errors;
// refined from a starting orbit, or found by a global search without one.
#pragma once

#include <string>
#include <vector>

#include "app/commands/search_options.h"
#include "app/sources/element_options.h"
#include "app/sources/measurements_file.h"
#include "app/sources/parallax_option.h"
#include "catalog/observations.h"
#include "catalog/star_rule.h"
#include "orbit/epoch_walk.h"
#include "fit/fit.h"
#include "orbit/sampling.h"

struct FitWords {
  // The starting orbit (none: a global search); its --star also chooses the
  // rows of a file of several stars.
  ElementOptions elements;
  TextOption observations;
  SearchWords search;  // --fix, --period-range, --allow-flip
  TextOption reject;   // K: measurements beyond K sigma left out
  PrecessionOptions precession;
  EpochOptions epochs;  // the fitted orbit's positions after the fit
  SamplingOptions sampling;
  bool csv = false;
  bool residuals = false;
  TextOption rv;        // radial velocities: a combined orbit
  TextOption parallax;  // MAS[±ERR]: the masses
};

struct FitOptions {
  bool has_start = false;
  Real reject = 0;  // > 0: measurements beyond this many sigma of the fit left out, the fit made again
  OrbitElements start;         // with the held values put in
  OrbitElements fixed_values;  // the held elements' values
  FitSettings settings;
  Precession precession;
  std::string observations;  // path, "-" for standard input; empty with velocities alone
  std::string rv;            // the velocities' file, empty for none
  Parallax parallax;
  std::string star;          // --star as typed, without a catalogue
  StarRule rows;             // the rows of the star, by the rule of every command
  std::string name;          // the name written in --csv
  bool csv = false;
  bool residuals = false;  // after the table, the residuals of the measurements against the fitted orbit
  // Epochs given: after the fit, the fitted orbit's positions with their
  // uncertainty, drawn from the fit's covariance (correlated).
  bool ephemeris = false;
  EpochRun epochs;
  SamplingPlan sampling;  // samples and seed; the factor is the fit's
  bool help = false;
  unsigned threads = 0;  // 0: as many as the CPUs this process may use
};

CLI::App* AddFitCommand(CLI::App& program, FitWords& words);

// Reads what was typed: false with `problem` (exit code 2).
bool ReadFitOptions(const FitWords& words, FitOptions& options, std::string& problem, Warnings& warnings);

// The words after "fit", parsed as the command line would (tests).
bool ParseFitOptions(const std::vector<std::string>& args, FitOptions& options, std::string& problem);

// The CSV header of --csv: an elements-file row with an error column for
// each element.
extern const char kFitCsvHeader[];
// The columns after it of the correlations of the errors
// (",corr_period_periastron,...,corr_node_longitude"), which the elements
// file reads back so that every command draws the fitted orbit with them.
extern const char kFitCorrelationColumns[];

// Runs the command: the fitted orbit on standard output, notes on standard
// error. Returns the exit code: 0; 2 when the measurements cannot be read
// or no fit can be made from them (fewer than seven usable, all at one
// epoch); 4 when the output cannot be written; 5 when some rows of the file
// could not be used (the fit is made from the others and written);
// 6 when the fit did not converge (the orbit where it stopped is written).
// With --residuals the residual table of orbitplot residuals follows the
// fit's table, with epochs the ephemeris, each with the exit codes of its
// command.
//
// The lower Cholesky factor of the fit's covariance, for correlated draws:
// false when an element is not determined. Held elements get rows of 0.
bool CovarianceFactorOf(const FitResult& result, CovarianceFactor& factor);
int RunFit(const FitOptions& options);
