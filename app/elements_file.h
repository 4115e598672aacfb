// Elements files: a CSV list of orbits as an observer keeps it, one orbit a
// row, the columns named in a header row.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/ephemeris_cmd.h"

// One orbit of an elements file.
struct ElementsFileRow {
  int line = 0;  // line number in the file, from 1
  std::string name;
  OrbitElements elements;
  bool has_position = false;  // ra and dec given: theta gets the precession
  Real ra = 0;                // degrees
  Real dec = 0;               // degrees
  std::string problem;        // why the row cannot be used; empty when it can
  // What may not mean what was meant in a row that is used, each after its
  // column ("periastron: 2460000.5 is taken as a year; ..."), in the order
  // of the columns.
  std::vector<std::string> warnings;
};

// The longest name taken: it is written on every row of its orbit.
constexpr size_t kMaxOrbitNameLength = 200;

// Parses the text of an elements file. The first line that is not blank and
// does not start with # is the header: it names the columns name, period,
// periastron, eccentricity, axis, inclination, node and longitude, in any
// order and case, and optionally ra and dec; other columns are ignored.
// Values may carry the units of the ephemeris options. A row that cannot be
// used gets its `problem` and the others are still read. False when the
// text as a whole cannot be used, with `problem` and the line it is on (0
// when none).
bool ParseElementsText(std::string_view text, std::vector<ElementsFileRow>& rows,
                       std::string& problem, int& problem_line);

// Reads and parses the file at `path`, or standard input when `path` is
// "-"; a problem of the whole file is reported as "NAME:LINE: problem" or
// "NAME: problem", NAME being the path or "standard input".
bool ReadElementsFile(const std::string& path, std::vector<ElementsFileRow>& rows,
                      std::string& problem);

// Splits one CSV line into fields, each trimmed of blanks; a field may be
// quoted ("a, b" or "a ""quoted"" b"). False for an unclosed quote or text
// after a closing quote.
bool SplitCsvLine(std::string_view line, std::vector<std::string>& fields);

// `text` as one CSV field: quoted when it holds a comma, a quote or a line
// end.
std::string CsvQuoted(const std::string& text);
