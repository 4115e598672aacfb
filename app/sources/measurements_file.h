// The measurements a fit takes (fit, sample): the rows of an observations
// file of one star, as the fit's model weighs them.
#pragma once

#include <string>
#include <vector>

#include "catalog/observations.h"
#include "catalog/star_rule.h"
#include "fit/fit.h"
#include "orbit/sky_position.h"

// The rows of a measurements file taken for a fit, with their lines.
struct ReadMeasurements {
  std::vector<Measurement> list;
  std::vector<int> lines;
  long long failed = 0;
  long long left_out = 0;  // rows of weight 0
  long long not_kept = 0;  // usable rows beyond the most that are kept
  std::vector<int> rejected_lines;  // left out by --reject, in the order left out
};

// The measurements of the file at `path` ("-": standard input), read by the
// observations reader of every command (CSV with a header, plain columns,
// an orbit program's .inp). Rows that cannot be used are reported on
// standard error after `title` with their line and counted; false with
// `problem` when the file cannot be read or its header cannot be used.
bool ReadMeasurementsFile(const std::string& path, const StarRule& star, const char* title,
                          ReadMeasurements& read, std::string& problem);

// ReadMeasurementsFile, then each measured θ referred to the equinox of
// the elements by `precession` (when on); false with `problem` also when
// no fit can be made from the rows (FitRefusal, after the file's name).
bool ReadMeasurementsToFit(const std::string& path, const StarRule& star, const Precession& precession,
                           const char* title, ReadMeasurements& read, std::string& problem);

// The measurement a row of an observations file gives the fit: its errors
// of 0 as none given, its weight when the file has a weight column
// (`weighted`). MeasurementProblem then says whether the fit can use it.
Measurement MeasurementOf(const Observation& row, bool weighted);
