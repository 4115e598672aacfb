// A velocities file (--rv FILE) read whole for the commands that fit or
// compare velocities: each row that cannot be used reported on standard
// error with its line, the others kept.
#pragma once

#include <string>
#include <vector>

#include "catalog/velocities.h"
#include "fit/combined.h"

// The most velocities a command keeps; the rest are counted, not used.
constexpr size_t kMaxVelocities = 1000000;

struct VelocitiesRead {
  // One per star and epoch: a row with both stars gives two.
  std::vector<VelocityMeasurement> list;
  std::vector<int> lines;                // of each, in the file
  std::vector<std::string> instruments;  // by index; the first (reference) is the file's first
  long long failed = 0;                  // rows that could not be used, each reported
  long long not_kept = 0;                // beyond kMaxVelocities
  std::string file;                      // its name in messages
};

// Reads `path` ("-": standard input): CSV, or the velocity lines of an
// orbit program's .inp or .in3 file (by the name's ending). Bad rows go to
// standard error as "TITLE: NAME:LINE: reason; row skipped". False with
// `problem` for a file that cannot be read or whose header cannot be used
// ("NAME:LINE: problem").
bool ReadVelocitiesFile(const std::string& path, const std::string& title, VelocitiesRead& read,
                        std::string& problem);
