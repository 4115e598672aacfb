// The names tables that come with the program (share/orbitplot/names), read
// once, and --star read through them: a proper name or a Bayer or
// Flamsteed designation reaches the catalogue's orbits by HIP and HD.
#pragma once

#include <string>
#include <vector>

#include "catalog/orb6_select.h"
#include "catalog/star_names.h"

// The tables, read on first use. Rows that cannot be read are counted in
// `bad_rows`; a table not installed is named in `missing`.
struct StarNameTables {
  StarNames names;
  int bad_rows = 0;
  std::vector<std::string> missing;
};
const StarNameTables& InstalledStarNames();

// The files of the tables, by their names under share/orbitplot.
std::vector<std::string> StarNameFiles();

// ReadOrb6Query, and the stars the names tables give for the text.
bool ReadStarQuery(const std::string& star, Orb6Query& query, std::string& problem);

// The name a picture shows for the catalogue orbit that --star `star`
// chose: the name as given when it is one of the tables' ("Sirius"), else
// the orbit's designation ("AGC 1AB").
std::string ShownStarName(const std::string& star, const Orb6Orbit& orbit);

// For a --star that matched no orbit: what the names tables say of it.
// "Vega is HIP 91262 (HD 172167), which has no orbit in FILE" when the
// name is known; else its nearest names ("; the nearest names: Sirius,
// Sirrah"), or "" when none is near.
std::string StarNameNoMatchText(const Orb6Query& query, const std::string& file_name);
