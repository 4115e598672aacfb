// Measurements of a double star as observers keep them: one epoch, position
// angle and separation a line, in a CSV file with a header row, in plain
// columns without one, or in the .inp files of orbit computers (keyword
// lines, then one measure with its error a line).
//
// The reader takes one line at a time, so that a file of any length is read
// in constant memory: feed it the lines in order with Read; once the layout
// is known (IsLayoutKnown), ParseRow reads a data line alone and may be
// called from many threads at once.
#pragma once

#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/real.h"

// One measurement.
struct Observation {
  int line = 0;     // line of the file, from 1
  Real epoch = 0;   // Besselian years
  Real theta = 0;   // position angle as measured, degrees (as written: not reduced to [0, 360))
  Real rho = 0;     // separation, arcseconds, >= 0
  Real weight = 1;  // >= 0; 1 when the file gives none; 0 leaves it out of the statistics
  std::optional<Real> theta_err;  // degrees, >= 0, when given
  std::optional<Real> rho_err;    // arcseconds, >= 0, when given
  std::string name;       // the star, when the file has a name column
  std::string method;     // "speckle", "micrometer", ... when given
  std::string reference;  // where it was published, when given
};

// The longest name, method or reference taken, in characters.
constexpr size_t kMaxObservationText = 200;

// What one line of the file was.
enum class ObservationLineKind {
  kNothing,      // blank or a # comment
  kHeader,       // the header row
  kObservation,  // a measurement, in `observation`
  kOtherStar,    // a measurement of another star than the one chosen
  kProblem,      // a row that cannot be used: `problem` says why
  kFileProblem,  // the header cannot be used, nor any line after it: `problem`
};

struct ObservationLine {
  ObservationLineKind kind = ObservationLineKind::kNothing;
  std::string problem;
  int problem_line = 0;  // for kFileProblem: the line of the header
  // For an observation that is taken, what may not mean what was meant
  // ("epoch: 2459000.5 is taken as a year; write JD2459000.5 for a Julian
  // date"); empty when nothing.
  std::string warning;
};

// The columns a header may name, in the order of the enum.
enum ObservationColumn {
  kObsEpoch, kObsTheta, kObsRho, kObsWeight, kObsMethod, kObsReference, kObsName,
  kObsThetaErr, kObsRhoErr, kObsColumnCount
};

// The file's columns and how its fields are separated.
struct ObservationLayout {
  bool known = false;
  bool header = false;   // false: plain columns epoch theta rho [anything else]
  bool inp = false;      // an .inp file: epoch theta rho sigma flag [reference] [...]
  char separator = ' ';  // ',', ';' or '\t'; ' ' for runs of blanks and tabs
  int field[kObsColumnCount];  // index of each column's field, -1 when absent

  bool Has(ObservationColumn c) const { return field[c] >= 0; }
};

// The first line that is not blank and does not start with # decides the
// layout:
//   - A header when one of its fields names a column (any case):
//       epoch (or date, t), theta (or pa), rho (or sep)      required
//       weight, method, reference (or ref), name (or star),
//       theta_err, rho_err                                   optional
//     other columns are ignored. The fields are separated by the first of
//     comma, semicolon and tab that the header holds outside quotes, else
//     by runs of blanks. A field may be quoted where a comma, semicolon or
//     tab separates.
//   - Else it is the first data row of plain columns: epoch, theta, rho,
//     then anything, separated by runs of blanks and tabs (or by commas or
//     semicolons when the line holds one).
//   - An .inp file when it is a keyword line: `Object:`, `RA:`, `Dec:`,
//     `Parallax:` with any text, or one of the starting elements `P T e a
//     W w i K1 K2 V0` (a `*` before it marks it unused) followed by a
//     number; or a comment line, `C` alone or followed by a blank. Keyword
//     and comment lines may come anywhere; every other line is a measure
//     `epoch theta rho sigma flag [reference] [...]`, separated by blanks,
//     with sigma in arcseconds for both directions: rho_err = |sigma|,
//     theta_err = degrees(|sigma| / rho) (180 at rho = 0). A negative sigma
//     marks a measure kept out of the fit: its weight is 0. The flag is
//     taken as the method. Radial-velocity lines (ending in Va or Vb) are
//     passed over: the velocities' reader takes them.
// Where blanks separate, a unit written apart after the separation
// ("0.56 arcsec"), a JD or MJD apart from its number ("JD 2459000.5") and a
// time apart from its date ("2020-05-01 21:30") are joined to their value.
//
// Values: an epoch in any form of ParseEpoch (years, B and J years, JD,
// MJD, ISO dates); theta a number of degrees; rho and rho_err numbers with
// an optional unit mas, arcsec (the default) or arcmin, not negative;
// weight and theta_err numbers not negative; an empty weight is 1, an empty
// theta_err or rho_err none.
class ObservationReader {
 public:
  // When `star` is not empty and the file has a name column, the rows of
  // other stars come back as kOtherStar; names are compared without their
  // surrounding blanks and without regard to case.
  explicit ObservationReader(std::string star = std::string());
  // Or by a test of the row's name of its own (a star known by several
  // designations); it is called from several threads at once. Empty: every
  // row is taken.
  explicit ObservationReader(std::function<bool(std::string_view name)> is_star);

  // The current time (Besselian years) for epochs written "now"; without
  // it they are refused.
  void SetNow(Real year) { now_ = year; }

  // Reads line `number` (from 1) of the file, without its line end. A
  // UTF-8 byte-order mark at the start of the first line is skipped. After a
  // kFileProblem every later line is kFileProblem too.
  ObservationLine Read(std::string_view line, int number, Observation& observation);

  bool IsLayoutKnown() const { return layout_.known; }
  const ObservationLayout& Layout() const { return layout_; }

  // The keyword lines of an .inp file read before its first measure, as
  // written: keyword without its colon or `*` ("Object", "P", "K1"), the
  // rest of the line trimmed, and whether a `*` marked it unused.
  struct Keyword {
    std::string name, value;
    bool unused = false;
    int line = 0;
  };
  const std::vector<Keyword>& Keywords() const { return keywords_; }

  // A data line once the layout is known; the same as Read gives for it.
  // Does not change the reader, so threads may share it.
  ObservationLine ParseRow(std::string_view line, int number, Observation& observation) const;

 private:
  std::function<bool(std::string_view)> is_star_;  // empty: every row
  Real now_ = std::numeric_limits<Real>::quiet_NaN();
  ObservationLayout layout_;
  bool inp_ = false;  // an .inp file, before its first measure
  std::vector<Keyword> keywords_;
  std::string file_problem_;
  int file_problem_line_ = 0;
};

// Whether `name` is `star`: surrounding blanks and case not significant.
bool SameStarName(std::string_view name, std::string_view star);

// A whole text through the reader, line by line (lines ending in LF, CR LF
// or CR), for tests and fuzzers. The observations taken go to
// `observations`; each line that cannot be used goes to `problems` as
// "LINE: reason". False with `file_problem` ("LINE: reason") when the
// header cannot be used.
bool ParseObservationsText(std::string_view text, const std::string& star,
                           std::vector<Observation>& observations,
                           std::vector<std::string>& problems, std::string& file_problem);
