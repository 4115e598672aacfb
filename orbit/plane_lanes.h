// The steps of PlanePosition for a block of samples, the lanes of one
// instruction set at a time: included by plane_batch.cpp (SSE, the x86-64
// baseline) and plane_batch_avx2.cpp (built for AVX2 and FMA). Internal to
// each: nothing here has external linkage, so that code built for AVX2
// never stands in for the baseline's.
#pragma once

#include <immintrin.h>

#include <cstddef>

#include "orbit/plane_block.h"

// glibc's vector maths library, by the names of the x86-64 vector ABI:
// b = SSE, 2 lanes; d = AVX2, 4 lanes.
extern "C" {
__m128d _ZGVbN2v_sin(__m128d);
__m128d _ZGVbN2v_cos(__m128d);
__m128d _ZGVbN2vv_atan2(__m128d, __m128d);
__m256d _ZGVdN4v_sin(__m256d);
__m256d _ZGVdN4v_cos(__m256d);
__m256d _ZGVdN4vv_atan2(__m256d, __m256d);
}

namespace {

// KeplerSinCos, then the sky components, θ and ρ, for the samples
// [first, first + L::kWidth) of `block`, lane by lane the same operations
// as PlanePosition. The arithmetic is GCC's vector extension, with
// -ffp-contract=off as everywhere: no fused steps, so each lane rounds as
// PlanePosition does; only the sines, cosines and arctangents differ. A
// lane whose Newton steps have settled keeps its values while others go on.
template <class L>
inline void LanePositions(PlaneBlock& block, size_t first) {
  using V = typename L::V;
  constexpr Real kPi = 3.141592653589793;
  constexpr Real kDeg = kPi / 180;
  const V zero = L::Splat(0), one = L::Splat(1), pi = L::Splat(kPi), twoPi = L::Splat(2 * kPi);
  const V M = L::Load(block.mean_anomaly + first), ecc = L::Load(block.e + first);
  // fmod(M, 2π): M lies in [0, 2π] within a rounding, where the remainder
  // is M or the exact M - 2π.
  V folded = M >= twoPi ? M - twoPi : M;
  const auto mirrored = folded > pi;
  folded = mirrored ? twoPi - folded : folded;
  V E = pi < folded + ecc ? pi : folded + ecc;  // std::min(folded + e, π)
  V s = L::Sin(E), c = L::Cos(E);
  const V tolerance = L::Splat(1e-10);
  auto active = (E == E) | (E != E);  // every lane
  for (int k = 0; k < 40; ++k) {
    const V step = (E - ecc * s - folded) / (one - ecc * c);
    const V next = E - step;
    const V nextSin = L::Sin(next), nextCos = L::Cos(next);
    E = active ? next : E;
    s = active ? nextSin : s;
    c = active ? nextCos : c;
    active = active & ((step > tolerance) | (step < -tolerance));
    if (!L::Any(active)) break;
  }
  const V sinE = mirrored ? -s : s;
  const V X = c - ecc, Y = L::Load(block.beta + first) * sinE;
  const V x = L::Load(block.B + first) * X + L::Load(block.G + first) * Y;
  const V y = L::Load(block.A + first) * X + L::Load(block.F + first) * Y;
  V angle = L::Atan2(x, y) / L::Splat(kDeg);
  angle = angle < zero ? angle + L::Splat(360) : angle;
  angle = angle >= L::Splat(360) ? zero : angle;  // -1e-17 + 360 rounds to 360
  const V r = L::Sqrt(x * x + y * y);
  const auto away = r > zero;
  const V divisor = away ? r : one;  // no division by a zero r
  L::Store(block.theta + first, angle);
  L::Store(block.rho + first, L::Load(block.axis + first) * r);
  L::Store(block.east + first, away ? x / divisor : zero);
  L::Store(block.north + first, away ? y / divisor : one);
}

template <class L>
inline void BlockPositions(PlaneBlock& block, size_t count) {
  for (size_t k = 0; k + L::kWidth <= count; k += L::kWidth) LanePositions<L>(block, k);
}

}  // namespace
