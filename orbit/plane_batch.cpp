/*
 * Works out the positions of many orbit samples at one epoch. PlanePositions picks the lane width,
 * and PlanePositionsInLanes copies the samples into a block with one array per quantity, runs the
 * vector kernel over it and copies the four results back to the callers' arrays. Samples too few
 * to fill a group of four go through PlanePosition, so every index below n gets its result at its
 * own place.
 */
#include "orbit/plane_batch.h"

#include <algorithm>

#include "base/angles.h"
#include "orbit/orbitutil_inline.h"
#include "orbit/plane_lanes.h"

namespace {

constexpr Real kDeg = kPi / 180;

struct SseLanes {
  using V = __m128d;
  static constexpr int kWidth = 2;
  static V Splat(Real x) { return _mm_set1_pd(x); }
  // The block's arrays promise no more than the alignment of a Real, hence the unaligned load and
  // store.
  static V Load(const Real* p) { return _mm_loadu_pd(p); }
  static void Store(Real* p, V v) { _mm_storeu_pd(p, v); }
  static V Sqrt(V x) { return _mm_sqrt_pd(x); }
  static V Sin(V x) { return _ZGVbN2v_sin(x); }
  static V Cos(V x) { return _ZGVbN2v_cos(x); }
  static V Atan2(V y, V x) { return _ZGVbN2vv_atan2(y, x); }
  // A comparison sets all bits of a true lane, so the sign bits gathered by movemask tell whether
  // one holds.
  template <class Mask>
  static bool Any(Mask m) { return _mm_movemask_pd(reinterpret_cast<V>(m)) != 0; }
};

}  // namespace

// The processor is asked once, at the first call; later calls read the stored answer.
bool HasFourLanes() {
  static const bool has = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  return has;
}

void PlanePositions(const PlaneOrbit* orbits, size_t n, Real t, Real* theta, Real* rho, Real* east,
                    Real* north) {
  PlanePositionsInLanes(HasFourLanes() ? 4 : 2, orbits, n, t, theta, rho, east, north);
}

void PlanePositionsInLanes(int width, const PlaneOrbit* orbits, size_t n, Real t, Real* theta, Real* rho,
                           Real* east, Real* north) {
  const bool avx2 = width == 4;
  PlaneBlock block;
  size_t first = 0;
  // Whole blocks of lanes; the samples left over one by one.
  while (n - first >= 4) {
    // Rounded down to a multiple of 4 for both widths, so the same samples are left over either
    // way: n = 70 gives blocks of 64 and 4, then 2 single samples.
    const size_t count = std::min(PlaneBlock::kSize, (n - first) / 4 * 4);
    for (size_t j = 0; j < count; ++j) {
      const PlaneOrbit& o = orbits[first + j];
      // As ApparentPosition: degrees, reduced into [0, 360], so that a
      // phase that overflows raises the same flags.
      block.mean_anomaly[j] = orbit_inline::ReduceToTurn(o.mean_motion * (t - o.periastron)) * kDeg;
      block.e[j] = o.eccentricity;
      block.beta[j] = o.beta;
      block.axis[j] = o.axis;
      block.A[j] = o.unit.A;
      block.B[j] = o.unit.B;
      block.F[j] = o.unit.F;
      block.G[j] = o.unit.G;
    }
    if (avx2) {
      PlaneBlockAvx2(block, count);
    } else {
      BlockPositions<SseLanes>(block, count);
    }
    for (size_t j = 0; j < count; ++j) {
      theta[first + j] = block.theta[j];
      rho[first + j] = block.rho[j];
      east[first + j] = block.east[j];
      north[first + j] = block.north[j];
    }
    first += count;
  }
  for (size_t k = first; k < n; ++k) PlanePosition(orbits[k], t, theta[k], rho[k], east[k], north[k]);
}
