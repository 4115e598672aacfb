// Elements files: a CSV list of orbits as an observer keeps it, one orbit a
// row, the columns named in a header row.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "catalog/csv_text.h"  // SplitCsvLine and CsvQuoted, which the command uses
#include "platform/line_reader.h"
#include "orbit/sampling.h"
#include "orbit/velocity.h"

// One orbit of an elements file.
struct ElementsFileRow {
  long long line = 0;  // line number in the file, from 1
  std::string name;
  OrbitElements elements;
  ElementErrors errors;       // 0 where the file gives none
  // The correlations of the errors (corr_period_periastron ...
  // corr_node_longitude, as orbitplot fit --csv writes them), 1 on the
  // diagonal, 0 where the file gives none; `has_correlations` when one is
  // not 0.
  CovarianceFactor correlations{};
  bool has_correlations = false;
  bool has_position = false;  // ra and dec given: theta gets the precession
  Real ra = 0;                // degrees
  Real dec = 0;               // degrees
  // A combined orbit's K1, K2 and gamma (km/s) and their errors, when the
  // row gives K1 (K2, gamma and the errors 0 where empty).
  bool has_velocity = false;
  VelocityElements velocity;
  VelocityElements velocity_errors;
  std::string problem;        // why the row cannot be used; empty when it can
  // What may not mean what was meant in a row that is used, each after its
  // column ("periastron: 2460000.5 is taken as a year; ..."), in the order
  // of the columns.
  std::vector<std::string> warnings;
};

// The longest name taken: it is written on every row of its orbit.
constexpr size_t kMaxOrbitNameLength = 200;

// An elements file is read as a stream: the header first, then each data
// line on its own, so that a list of any length is read in bounded memory
// and its rows parsed on several threads. ParseElementsText and
// ReadElementsFile below do the same for a whole list.
//
// The first line that is not blank and does not start with # is the header:
// it names the columns, in any order, and other columns are ignored. Each
// column may be named in full or by the catalogue's short form, in any case,
// but for one pair:
//   name          star
//   period        P
//   periastron    T
//   eccentricity  e
//   axis          a
//   inclination   i
//   node          Omega  (capital O: OMEGA too)  or the Greek capital Ω
//   longitude     omega  (small o: oMEGA too), w, or the Greek small ω
//   ra, dec       optional, both or neither
//   K1, K2, gamma optional: a combined orbit's velocity parameters, km/s
//                 (K1 empty: none); K1_err, K2_err, gamma_err their errors
//   period_err, periastron_err, ..., longitude_err
//                 optional: an element's error, in its units, named by any
//                 name of the element with _err (P_err, Omega_err too);
//                 blank or "." is 0
//   corr_period_periastron, ..., corr_node_longitude
//                 optional: the correlation of two elements' errors, in
//                 [-1, 1], for each pair in the order above (21 columns,
//                 as orbitplot fit --csv writes them); blank or "." is 0
// so that Omega and omega, which differ only in case, are the node and the
// longitude of periastron as in the catalogues. A column named twice, in one
// spelling or two (P and period), is a problem of the header.
//
// Fields are separated by commas, semicolons or tabs, the same in the whole
// file: the first of comma, semicolon and tab that the header holds outside
// quotes and that splits it into the needed columns (a header
// "name;period;...;notes, in short" is split at the semicolons). A field may
// be quoted with any of them. Lines end in LF, CR LF or CR, mixed or not,
// and are counted as an editor counts them (LineReader); a line longer than
// 1 MiB is a row that cannot be used.
//
// Values may carry the units of the ephemeris options.

// Where each column is in a row, and the separator, from the header.
struct ElementsLayout {
  int field[44];  // index of each column's field in a row, -1 when absent
  char separator = ',';
};

// Whether the header names any element's error column (period_err ...).
bool HasErrorColumns(const ElementsLayout& layout);
// Whether it names any correlation column (corr_period_periastron ...).
bool HasCorrelationColumns(const ElementsLayout& layout);

// Reads lines from `reader` up to the header and reads the header. False
// when the file has no usable header, with `problem` and the line it is on
// (0 when none: no header row, or the file cannot be read, in which case
// `problem` names the file).
bool ReadElementsHeader(LineReader& reader, ElementsLayout& layout, std::string& problem,
                        long long& problem_line);

// Opens the file at `path` ("-": standard input) in `reader` and reads its
// header; false with `problem` as ReadElementsFile gives it.
bool OpenElementsFile(const std::string& path, LineReader& reader, ElementsLayout& layout,
                      std::string& problem);

// One data line (neither blank nor a comment), line `number` of the file,
// into `row`; `row.problem` says why it cannot be used. Needs nothing but
// its arguments, so that lines may be parsed on any thread.
void ParseElementsRow(std::string_view line, long long number, const ElementsLayout& layout,
                      ElementsFileRow& row);

// Parses the whole text of an elements file, line by line as above: every
// data row goes into `rows`, with its `problem` when it cannot be used. False
// when the text as a whole cannot be used, with `problem` and the line it is
// on (0 when none).
bool ParseElementsText(std::string_view text, std::vector<ElementsFileRow>& rows,
                       std::string& problem, long long& problem_line);

// Reads and parses the file at `path`, or standard input when `path` is
// "-"; a problem of the whole file is reported as "NAME:LINE: problem" or
// "NAME: problem", NAME being the path or "standard input", or as "cannot
// read NAME: reason". The rows are all held: for a command that wants one
// orbit of a list; a command that writes every row streams the file.
bool ReadElementsFile(const std::string& path, std::vector<ElementsFileRow>& rows,
                      std::string& problem);

// The orbit of the elements file at `path` called `star` (its case and
// surrounding blanks not significant) when `star_given`; else the file's
// only usable orbit. False with `problem` when there is no such orbit, or
// several and no star. The chosen row's warnings are added to `warnings`
// as "NAME:LINE: warning".
bool ChooseOrbitOfFile(const std::string& path, bool star_given, const std::string& star,
                       ElementsFileRow& chosen, std::string& problem,
                       std::vector<std::string>& warnings);
