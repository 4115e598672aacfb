// The rows `orbitplot catalog` lists: a table for the terminal or CSV.
#pragma once

#include <string>

#include "catalog/orb6.h"

namespace catalog_rows {

// The titles over the rows: the CSV header, or the table's.
extern const char kCsvHeader[];
extern const std::string kTitles;

// An orbit's row, as chosen ("*", or 1 in CSV) unless it lacks an element:
// such an orbit is never the one --star takes.
std::string RowAsChosen(const Orb6Orbit& o, bool csv);

// A row written as chosen turned into the same row not chosen: the rows of
// a pair wait in a spool until its best is known.
std::string NotChosen(std::string row, bool csv);

// The report of a line of the file `name` that cannot be read.
std::string BadLineText(const std::string& name, const Orb6BadLine& bad);

}  // namespace catalog_rows
