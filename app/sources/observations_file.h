// An observations file read whole, for the commands that draw the
// measurements: each row that cannot be used reported on standard error
// with its line, the others kept.
#pragma once

#include <string>
#include <vector>

#include "catalog/observations.h"

// The most measurements a plot draws; the rest of a longer file are read
// and counted but not kept.
constexpr size_t kMaxDrawnObservations = 100000;

struct ObservationsRead {
  std::vector<Observation> observations;  // at most kMaxDrawnObservations
  long long not_kept = 0;  // usable rows beyond that
  long long failed = 0;    // rows that could not be used, each reported
  bool has_names = false;  // the file has a name column
  std::string file;        // its name in messages
};

// Reads `path` ("-": standard input) through the observations reader with
// `star` chosen (empty: every row). Bad rows and warnings go to standard
// error as "TITLE: NAME:LINE: reason; row skipped". False with `problem`
// for a file that cannot be read or whose header cannot be used ("NAME:LINE:
// problem").
bool ReadObservationsFile(const std::string& path, const std::string& star,
                          const std::string& title, ObservationsRead& read, std::string& problem);
