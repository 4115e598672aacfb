// A block of samples laid out lane by lane for the vector kernels of
// plane_batch: what PlanePosition needs of each sample, and what it gives.
#pragma once

#include <cstddef>

#include "base/real.h"

struct PlaneBlock {
  static constexpr size_t kSize = 64;  // a multiple of every lane width
  Real mean_anomaly[kSize];            // radians, reduced as PlanePosition reduces it
  Real e[kSize], beta[kSize], axis[kSize];
  Real A[kSize], B[kSize], F[kSize], G[kSize];  // of the unit orbit
  Real theta[kSize], rho[kSize], east[kSize], north[kSize];
};

// The positions of the first `count` samples of `block` (a multiple of 4,
// up to kSize), 4 lanes at a time; only where the processor has AVX2 and
// FMA.
void PlaneBlockAvx2(PlaneBlock& block, size_t count);
