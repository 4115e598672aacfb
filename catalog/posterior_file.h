// The samples of an orbit's posterior as `orbitplot sample --out` writes
// them: a CSV file with a header row naming the seven elements, one sample
// a row. Read one line at a time, in constant memory per line; each row that
// cannot be used is reported with its line and reason, the others kept.
#pragma once

#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/header_lines.h"
#include "orbit/elements.h"

// One sample of the posterior.
struct PosteriorRow {
  int line = 0;  // line of the file, from 1
  OrbitElements elements;
  bool converged = true;  // the file's converged column; true without one
  // ln of the posterior density, log_likelihood + log_prior; NaN when the
  // file has not both columns.
  Real log_posterior = std::numeric_limits<Real>::quiet_NaN();
};

enum class PosteriorLineKind {
  kNothing,     // blank or a # comment
  kHeader,      // the header row
  kSample,      // in `row`
  kProblem,     // a row that cannot be used: `problem`
  kFileProblem  // the header cannot be used, nor any line after it: `problem`, "LINE: reason"
};

struct PosteriorLine {
  PosteriorLineKind kind = PosteriorLineKind::kNothing;
  std::string problem;
};

// The header names, in any case and any order, the columns period (years),
// periastron (Besselian years), eccentricity, axis (arcseconds),
// inclination, node and longitude (degrees), and may name converged (1 or
// 0), log_likelihood and log_prior; other columns (parallax, mass) are
// passed over. Fields are separated by commas, semicolons or tabs, the first of
// them the header holds. A row's period must be above 0, its eccentricity in
// [0, 1) and its axis at least 0.
class PosteriorReader {
 public:
  PosteriorReader();
  // Reads line `number` (from 1) of the file, without its line end.
  PosteriorLine Read(std::string_view line, int number, PosteriorRow& row);

 private:
  PosteriorLine ReadHeader(std::string_view line);
  PosteriorLine ReadRow(std::string_view line, int number, PosteriorRow& row) const;

  HeaderLines lines_;
  int field_[10];  // each element's field, then converged's, log_likelihood's, log_prior's; -1: absent
};

// A whole text through the reader (tests and fuzzers): the samples taken go
// to `rows`, each unusable line to `problems` as "LINE: reason". False with
// `file_problem` ("LINE: reason") when the header cannot be used.
bool ParsePosteriorText(std::string_view text, std::vector<PosteriorRow>& rows,
                        std::vector<std::string>& problems, std::string& file_problem);
