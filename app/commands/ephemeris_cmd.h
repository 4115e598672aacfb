// `orbitplot ephemeris`: positions for a run of epochs as a table or CSV,
// without dialogue or graphics.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "app/sources/element_options.h"
#include "app/output/ephemeris_format.h"
#include "app/output/ephemeris_rows.h"
#include "app/sources/orb6_source.h"
#include "app/output/exit_codes.h"  // kExitSomeRowsFailed: some rows of a file failed

// The command's options as typed, registered with CLI11.
struct EphemerisWords {
  ElementOptions elements;
  EpochOptions epochs;
  PrecessionOptions precession;
  SamplingOptions sampling;
  TextOption epoch_format;
  TextOption posterior;
  bool csv = false;
  bool strict = false;  // the whole catalogue: a line that cannot be read fails the run
};

// The command's options, read.
struct EphemerisOptions {
  OrbitElements elements;
  EpochRun epochs;
  Precession precession;
  // The errors of the elements from the options, and how many samples from
  // which seed (for a file too, whose rows give their own errors).
  SamplingPlan sampling;
  std::string elements_file;  // empty: the elements come from the options
  std::string orb6_file;      // the catalogue instead; empty when not
  std::string posterior_file;  // the samples of a posterior instead; empty when not
  std::string star;           // the orbit of the catalogue, or the rows of a list, of that name
  std::string reference;      // --ref
  Orb6Frame frame;            // how the catalogue orbits' theta is referred
  // With --orb6: the catalogue's errors are drawn (--uncertainty, --samples,
  // --seed or an error option), and the errors of `sampling` whose options
  // were given take the place of the catalogue's.
  bool uncertainty = false;
  std::array<bool, kElementCount> error_given{};
  bool csv = false;
  bool strict = false;  // the whole catalogue: a line that cannot be read fails the run
  bool help = false;
  EpochFormat epoch_format = EpochFormat::kYear;
};

// Adds the command and its options to the program's command line.
CLI::App* AddEphemerisCommand(CLI::App& program, EphemerisWords& words);

// Reads what was typed into `options`: false with `problem` (all the missing
// options named at once, or the first value that cannot be read). Warnings
// about values still taken are added to `warnings`.
bool ReadEphemerisOptions(const EphemerisWords& words, EphemerisOptions& options,
                          std::string& problem, Warnings& warnings);

// Parses the words after "ephemeris" as the command line would (for tests and
// fuzzers); `help` is set for -h and --help.
bool ParseEphemerisOptions(const std::vector<std::string>& args, EphemerisOptions& options,
                           std::string& problem);

// Runs the command. Writes to standard output; returns the exit code: 0, 2
// for a run that would never end or has too many rows (or positions to
// sample), errors that leave too few samples, or a star the catalogue does
// not have, 4 when the output cannot be written, 5 when some rows of an
// elements file or lines of the catalogue failed. A run-time
// error (200, 205, 207) leaves through RunError, reported on standard error,
// after the rows before it.
int RunEphemeris(const EphemerisOptions& options);
