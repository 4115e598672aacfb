// The random streams of the samplers: one per walker or block of draws,
// named by a seed and an index, so that what is drawn does not depend on
// which thread draws it.
#pragma once

#include <cstdint>

#include "orbit/sampling.h"

namespace fit_detail {

// A generator for stream `index` of `seed`.
inline NormalSource StreamOf(uint64_t seed, uint64_t index) {
  uint64_t z = seed ^ (0x9E3779B97F4A7C15ULL * (index + 1));
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return NormalSource(z ^ (z >> 31));
}

// A normal deviate of `mean` and `sigma` above 0 (drawn again while not).
inline double PositiveNormal(NormalSource& source, double mean, double sigma) {
  if (!(sigma > 0)) return mean;
  for (int k = 0; k < 1000; ++k) {
    const double v = mean + sigma * source.Normal();
    if (v > 0) return v;
  }
  return mean;
}

}  // namespace fit_detail
