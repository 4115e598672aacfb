// A posterior file (orbitplot sample --out) read for the commands that use
// one: streamed line by line, each row that cannot be used reported on
// standard error with its line and reason, the others kept.
#pragma once

#include <string>
#include <vector>

#include "orbit/elements.h"

// The most samples kept; the rest of a longer file are read and counted.
constexpr size_t kMaxPosteriorSamples = 1000000;

struct PosteriorRead {
  std::vector<OrbitElements> samples;  // at most kMaxPosteriorSamples
  long long not_kept = 0;  // usable rows beyond that
  long long failed = 0;    // rows that could not be used, each reported
  bool converged = true;   // no row is marked not converged
  // The index of the sample of the highest posterior density among those
  // kept, when the file gives log_likelihood and log_prior; else -1.
  long long best = -1;
  std::string file;        // its name in messages
};

// Reads `path` ("-": standard input). Bad rows go to standard error as
// "TITLE: NAME:LINE: reason; row skipped", and a note when the file's
// samples are marked not converged. False with `problem` for a file that
// cannot be read, whose header cannot be used ("NAME:LINE: problem") or
// that holds no sample.
bool ReadPosteriorFile(const std::string& path, const std::string& title, PosteriorRead& read,
                       std::string& problem);
