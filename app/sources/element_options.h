// The options that say which orbit, which epochs and where on the sky, shared
// by the commands: the seven elements with their units and epoch forms, or an
// elements file; --from/--to/--step or --at; --ra, --dec and --equinox.
// Registered with CLI11 as text, read by the program's own grammar.
#pragma once

#include <string>
#include <vector>

#include "app/cli/command_line.h"
#include "orbit/epoch_walk.h"
#include "orbit/sky_position.h"
#include "orbit/elements.h"
#include "orbit/sampling.h"

struct ElementOptions {
  TextOption period, periastron, eccentricity, axis, inclination, node, longitude;
  TextOption elements_file;  // a list of orbits instead; "-" for standard input
  // The elements' errors (standard deviations), in the order of the elements.
  TextOption period_err, periastron_err, eccentricity_err, axis_err, inclination_err, node_err,
      longitude_err;
  TextOption orb6_file;      // the Sixth Orbit Catalog instead; "-" for standard input
  TextOption star;           // the orbit of a list or of the catalogue
  TextOption reference;      // --ref: the catalogue orbit of this reference
};

// How the errors are propagated: --samples and --seed; --uncertainty asks
// for the catalogue's errors to be drawn.
struct SamplingOptions {
  TextOption samples, seed;
  bool uncertainty = false;
};

struct EpochOptions {
  TextOption from, to, step, at;
};

struct PrecessionOptions {
  TextOption ra, dec, equinox;
  bool no_precession = false;  // catalogue orbits: theta in the frame of the elements
};

void AddElementOptions(CLI::App& command, ElementOptions& options);
void AddEpochOptions(CLI::App& command, EpochOptions& options);
void AddPrecessionOptions(CLI::App& command, PrecessionOptions& options);
void AddSamplingOptions(CLI::App& command, SamplingOptions& options);

// The seven error options, in the order of ElementVector.
std::vector<const TextOption*> ErrorOptions(const ElementOptions& options);
// The first error option given, or null.
const TextOption* FirstErrorGiven(const ElementOptions& options);

// The errors from their options (those not given are 0); false with
// `problem` for a value that cannot be read.
bool ReadElementErrors(const ElementOptions& options, ElementErrors& errors, std::string& problem);

// --samples (kMinSamples to kMaxSamples, default kDefaultSamples) and --seed
// (0 to 2^64 - 1, default kDefaultSeed) into `plan`.
bool ReadSampling(const SamplingOptions& options, SamplingPlan& plan, std::string& problem);

// Things worth saying about values that were still taken (a Julian date
// written without its JD, say), one line each, without the command's name.
using Warnings = std::vector<std::string>;

// The seven elements from their options. Options that are missing are added
// to `missing` (and reading goes on, so that all are named at once); false
// with `problem` for a value that cannot be read.
bool ReadElements(const ElementOptions& options, OrbitElements& elements,
                  std::vector<std::string>& missing, std::string& problem, Warnings& warnings);

// The epochs: --at, or all of --from, --to and --step (the ones missing are
// added to `missing`); --to before --from is refused.
bool ReadEpochs(const EpochOptions& options, EpochRun& run, std::vector<std::string>& missing,
                std::string& problem, Warnings& warnings);

// "--to 2020 comes before --from 2025: no epochs lie between them (...)"
// when `last` is before `first`; else "". A run of epochs never walks
// backwards.
std::string ReversedRangeProblem(const TextOption& from, Real first, const TextOption& to, Real last);

// --ra and --dec (both or neither) and --equinox. `equinox_alone_ok` when the
// positions may come from elsewhere (an elements file's columns).
bool ReadPrecession(const PrecessionOptions& options, bool equinox_alone_ok, Precession& precession,
                    std::string& problem, Warnings& warnings);

// The seven element options that were given, for a source that gives the
// elements itself: "--period cannot be used with --orb6 (...)".
std::string ElementsGivenWith(const ElementOptions& options, const std::string& source);

// The options that go with the catalogue, checked together: --ref (and
// --no-precession, when `precession` is given) need --orb6, and with --orb6
// no other source of the elements, nor --ra and --dec, nor --no-precession
// with --equinox. False with `problem`.
bool CheckCatalogueOptions(const ElementOptions& options, const PrecessionOptions* precession,
                           std::string& problem);

// "--period: 'x' is not a number"
std::string MalformedValue(const TextOption& option, const std::string& why);
