// `orbitplot residuals`: measurements against the orbit, O - C, with their
// statistics; a table or CSV, without dialogue or graphics.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/sources/element_options.h"
#include "app/sources/velocity_options.h"
#include "catalog/orb6.h"
#include "catalog/star_rule.h"
#include "orbit/velocity.h"

struct ResidualsWords {
  ElementOptions elements;  // --star among them: the orbit of a list, and the rows of that star
  PrecessionOptions precession;
  SamplingOptions sampling;
  TextOption observations;
  TextOption posterior;
  TextOption rv;              // velocities against a combined orbit
  VelocityCurveWords curve;   // its --k1, --k2, --gamma
  bool csv = false;
  bool summary = false;
};

struct ResidualsOptions {
  OrbitElements elements;
  Precession precession;
  // The elements' errors and their draws: when any error is not 0, each
  // residual also in units of the σ of its computed position.
  SamplingPlan sampling;
  std::string orbit_name;    // empty when the options give the elements
  std::string source;        // "elements file NAME, line N", "ORB6 file NAME, line N, grade G"
                             // or "the element options"
  std::string reference;     // where the orbit was published (BdH2017); empty when not known
  std::string star;          // --star as typed, trimmed, for the header
  // The rows taken: by the rule of every command, those named as --star,
  // the elements file's row or the catalogue's orbit names the star (a row
  // of "HD 48915" is of the star asked for as AGC 1); no star: all.
  StarRule rows;
  std::optional<Orb6Orbit> catalogue_orbit;  // --orb6: the catalogue's orbit
  std::string observations;  // path, "-" for standard input; empty with --rv alone
  std::string rv;            // the velocities' file, empty for none
  VelocityElements velocity;  // K1, K2, gamma of the orbit, km/s
  bool velocity_given = false;
  bool csv = false;
  bool summary = false;
  bool help = false;
  // --posterior: the file, and once it is read its samples; `elements` are
  // then the median of each element.
  std::string posterior_file;
  std::shared_ptr<const std::vector<OrbitElements>> posterior;
  unsigned threads = 0;  // 0: as many as the CPUs this process may use
};

CLI::App* AddResidualsCommand(CLI::App& program, ResidualsWords& words);

// Reads what was typed: false with `problem` (exit code 2).
bool ReadResidualsOptions(const ResidualsWords& words, ResidualsOptions& options,
                          std::string& problem, Warnings& warnings);

// The CSV header row of the rows, and of --summary --csv; with element
// errors the columns of the σ after all the others.
extern const char kResidualsCsvHeader[];
extern const char kResidualsSummaryCsvHeader[];
extern const char kResidualsSigmaCsvColumns[];
extern const char kResidualsSigmaSummaryCsvColumns[];

// Runs the command on standard output; returns the exit code: 0, 2 when the
// observations cannot be read or their header cannot be used or the errors
// leave too few samples inside the model's limits, 4 when the
// output cannot be written, 5 when some rows could not be used (each
// reported on standard error). A period of 0 or an eccentricity outside
// [0, 1) is a run-time error (200, 207) before any output.
int RunResiduals(const ResidualsOptions& options);

// RunResiduals of --posterior's samples: each computed position the median
// of theirs at the epoch (θ circular), its σ their spread; the header's
// elements the median of each element.
int RunResidualsOfPosterior(const ResidualsOptions& options);
