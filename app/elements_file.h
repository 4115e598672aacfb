// Elements files: a CSV list of orbits as an observer keeps it, one orbit a
// row, the columns named in a header row.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/csv_text.h"  // SplitCsvLine and CsvQuoted, which the command uses
#include "app/ephemeris_cmd.h"
#include "orbit/sampling.h"

// One orbit of an elements file.
struct ElementsFileRow {
  int line = 0;  // line number in the file, from 1
  std::string name;
  OrbitElements elements;
  ElementErrors errors;       // 0 where the file gives none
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
// does not start with # is the header: it names the columns, in any order,
// and other columns are ignored. Each column may be named in full or by the
// catalogue's short form, in any case, but for one pair:
//   name          star
//   period        P
//   periastron    T
//   eccentricity  e
//   axis          a
//   inclination   i
//   node          Omega  (capital O: OMEGA too)  or the Greek capital Ω
//   longitude     omega  (small o: oMEGA too), w, or the Greek small ω
//   ra, dec       optional, both or neither
//   period_err, periastron_err, ..., longitude_err
//                 optional: an element's error, in its units, named by any
//                 name of the element with _err (P_err, Omega_err too);
//                 blank or "." is 0
// so that Omega and omega, which differ only in case, are the node and the
// longitude of periastron as in the catalogues. A column named twice, in one
// spelling or two (P and period), is a problem of the header.
//
// Fields are separated by commas, semicolons or tabs, the same in the whole
// file: the first of comma, semicolon and tab that the header holds outside
// quotes and that splits it into the needed columns (a header
// "name;period;...;notes, in short" is split at the semicolons). A field may
// be quoted with any of them. Lines end in LF, CR LF or CR, mixed or not,
// and are counted as an editor counts them.
//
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

// The orbit of the elements file at `path` called `star` (its case and
// surrounding blanks not significant) when `star_given`; else the file's
// only usable orbit. False with `problem` when there is no such orbit, or
// several and no star. The chosen row's warnings are added to `warnings`
// as "NAME:LINE: warning".
bool ChooseOrbitOfFile(const std::string& path, bool star_given, const std::string& star,
                       ElementsFileRow& chosen, std::string& problem,
                       std::vector<std::string>& warnings);
