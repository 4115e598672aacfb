// Radial velocities of a binary's stars, as observers keep them: a CSV file
// with a header row, or the velocity lines of an orbit computer's input file
// (.inp, .in3), where they stand among the positions.
//
// Read one line at a time, like the observations: a file of any length in
// constant memory, each bad row reported with its line and the others kept.
#pragma once

#include <optional>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "base/real.h"
#include "catalog/header_lines.h"

// The velocities measured at one epoch: the primary's, the secondary's or
// both, km/s, each with its error (one standard deviation, km/s, > 0).
struct Velocity {
  int line = 0;    // line of the file, from 1
  Real epoch = 0;  // Besselian years
  std::optional<Real> rv1, rv1_err;
  std::optional<Real> rv2, rv2_err;
  // The spectrograph or survey, each with its own zero point; empty: the
  // file's first (reference) instrument.
  std::string instrument;
};

// The longest instrument name taken, in characters.
constexpr size_t kMaxInstrumentName = 100;

enum class VelocityLineKind {
  kNothing,     // blank, a comment, or (in an .inp file) a line of another kind
  kHeader,      // the CSV header row
  kVelocity,    // in `velocity`
  kProblem,     // a row that cannot be used: `problem`
  kFileProblem  // the header cannot be used, nor any line after it: `problem`, "LINE: reason"
};

struct VelocityLine {
  VelocityLineKind kind = VelocityLineKind::kNothing;
  std::string problem;
  std::string warning;  // about a value still taken (an epoch read as a year)
};

// The two layouts a velocities file may have.
enum class VelocityFormat {
  kCsv,           // a header naming the columns, then rows
  kOrbitProgram,  // an orbit computer's input: only the velocity lines count
};

// The format of the file called `path`: kOrbitProgram for names ending in
// .inp or .in3 (any case), else kCsv.
VelocityFormat VelocityFormatOf(const std::string& path);

// CSV: the first line that is not blank and not a # comment is the header,
// naming (any case, any order):
//   epoch (or date, t)   an epoch in any form the options take (years, B and
//                        J years, JD2451545.0, MJD51544.5, ISO dates);
//   or jd, mjd, rjd      a bare Julian date, modified Julian date, or
//                        JD - 2400000
//   rv1, rv1_err         the primary's velocity and its error, km/s
//   rv2, rv2_err         the secondary's
//   instrument (or inst) optional: each instrument its own zero point
// with rv1 and rv1_err, or rv2 and rv2_err, or both pairs; other columns are
// ignored. Fields are separated by commas, semicolons or tabs (the first of
// them the header holds). A row may leave one star's pair empty, not both;
// a velocity needs its error.
//
// Orbit-program files: a velocity line is
//   TIME  RV  ERR  [WEIGHT]  Va|Vb
// (Va the primary, Vb the secondary; blanks or tabs between) where TIME is
// JD - 2400000 when below 100000, a Julian date from 2400000 on, else a
// Besselian year (below 10000). A weight of 0 leaves the line out; any
// other weight is the program's own and the error is what counts. Every
// other line (the positions, keywords such as "parallax:") is passed over.
// Whether `line` of an orbit program's file is a velocity line: its last
// word is Va or Vb.
bool IsOrbitProgramVelocityLine(std::string_view line);

class VelocityReader {
 public:
  explicit VelocityReader(VelocityFormat format = VelocityFormat::kCsv);
  // The current time (Besselian years) for epochs written "now"; without
  // it they are refused.
  void SetNow(Real year) { now_ = year; }

  // Reads line `number` (from 1) of the file, without its line end.
  VelocityLine Read(std::string_view line, int number, Velocity& velocity);

 private:
  Real now_ = std::numeric_limits<Real>::quiet_NaN();
  VelocityLine ReadHeader(std::string_view line);
  VelocityLine ReadCsvRow(std::string_view line, int number, Velocity& velocity) const;
  VelocityLine ReadOrbitProgramLine(std::string_view line, int number, Velocity& velocity) const;

  VelocityFormat format_;
  HeaderLines lines_;
  // Index of each column's field, -1 when absent: epoch, jd, mjd, rjd,
  // rv1, rv1_err, rv2, rv2_err, instrument.
  int field_[9];
};

// A whole text through the reader (tests and fuzzers): the velocities taken
// go to `velocities`, each unusable line to `problems` as "LINE: reason".
// False with `file_problem` ("LINE: reason") when the header cannot be used.
bool ParseVelocitiesText(std::string_view text, VelocityFormat format, std::vector<Velocity>& velocities,
                         std::vector<std::string>& problems, std::string& file_problem);
