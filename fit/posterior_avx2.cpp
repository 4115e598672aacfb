// The posterior likelihood of 4 orbits at a time: built with -mavx2 -mfma
// (CMakeLists.txt) and called only where the processor has them.
#include <immintrin.h>

#include "fit/posterior_lanes.h"
#include "orbit/thiele_innes.h"

// glibc's vector maths library, by the name of the x86-64 vector ABI (AVX2,
// 4 lanes).
extern "C" {
__m256d _ZGVdN4v_sin(__m256d);
__m256d _ZGVdN4v_cos(__m256d);
}

namespace {

using V = __m256d;
constexpr Real kPi = 3.141592653589793;

V Splat(Real x) { return _mm256_set1_pd(x); }
using Mask = decltype(V{} < V{});  // a lane's comparison: all ones or all zeros

// table[at] for 4 lanes (the gather's masked form, whose lanes all start
// defined).
V Gather(const Real* table, __m128i at) {
  return _mm256_mask_i32gather_pd(_mm256_setzero_pd(), table, at, _mm256_castsi256_pd(_mm256_set1_epi64x(-1)), 8);
}

template <class Mask>
bool Any(Mask m) {
  return _mm256_movemask_pd(reinterpret_cast<V>(m)) != 0;
}

// The maths of 4 lanes for MeasureTerm: its log and exp lane by lane from
// libm, as the one-orbit path takes them (they serve only the flip mixture).
struct LaneMaths {
  static V Min(V a, V b) { return b < a ? b : a; }  // as std::min
  static V Abs(V x) { return _mm256_andnot_pd(Splat(-0.0), x); }
  static V Log(V x) {
    alignas(32) Real v[4];
    _mm256_store_pd(v, x);
    for (Real& r : v) r = std::log(r);
    return _mm256_load_pd(v);
  }
  static V Exp(V x) {
    alignas(32) Real v[4];
    _mm256_store_pd(v, x);
    for (Real& r : v) r = std::exp(r);
    return _mm256_load_pd(v);
  }
};

// sin E and cos E of Kepler's equation for 4 lanes of mean anomaly M and
// eccentricity e: the steps of the one-orbit solver, lane by lane (the
// table's bilinear start, at most 6 Newton steps whose sine and cosine come
// from series), a lane that has not settled by then solved again by
// KeplerSinCos.
inline void SolveKeplerLanes(const KeplerStartTable& table, V M, V e, V& sinE, V& cosE) {
  const V one = Splat(1), pi = Splat(kPi), twoPi = Splat(2 * kPi);
  V folded = M - twoPi * _mm256_floor_pd(M * Splat(1 / (2 * kPi)));
  const auto mirrored = folded > pi;
  folded = mirrored ? twoPi - folded : folded;
  const V fe = e * Splat(kKeplerRowsE), fm = folded * Splat(kKeplerColumnsM / kPi);
  const __m128i ie = _mm_max_epi32(_mm_min_epi32(_mm256_cvttpd_epi32(fe), _mm_set1_epi32(kKeplerRowsE - 1)),
                                   _mm_setzero_si128());
  const __m128i im = _mm_max_epi32(_mm_min_epi32(_mm256_cvttpd_epi32(fm), _mm_set1_epi32(kKeplerColumnsM - 1)),
                                   _mm_setzero_si128());
  const V te = fe - _mm256_cvtepi32_pd(ie), tm = fm - _mm256_cvtepi32_pd(im);
  const __m128i at = _mm_add_epi32(_mm_mullo_epi32(ie, _mm_set1_epi32(kKeplerColumnsM + 1)), im);
  const Real* base = &table[0][0];
  const V t00 = Gather(base, at), t01 = Gather(base + 1, at);
  const V t10 = Gather(base + kKeplerColumnsM + 1, at), t11 = Gather(base + kKeplerColumnsM + 2, at);
  const V E0 = (one - te) * ((one - tm) * t00 + tm * t01) + te * ((one - tm) * t10 + tm * t11);
  V E = E0, s = _ZGVdN4v_sin(E0), c = _ZGVdN4v_cos(E0);
  const V wide = Splat(0.1), fine = Splat(3e-6);
  Mask active = {-1, -1, -1, -1}, settled = {0, 0, 0, 0};
  for (int k = 0; k < 6 && Any(active); ++k) {
    const V step = -(E - e * s - folded) / (one - e * c);
    // A lane whose step is not small leaves, unsettled, as the solver's break.
    active = active & (step < wide) & (step > -wide);
    V sd, cd;
    SmallStepSinCos(step, sd, cd);
    const V s2 = s * cd + c * sd, c2 = c * cd - s * sd;
    s = active ? s2 : s;
    c = active ? c2 : c;
    E = active ? E + step : E;
    const Mask done = active & (step < fine) & (step > -fine);
    settled = settled | done;
    active = active & ~done;
  }
  if (_mm256_movemask_pd(reinterpret_cast<V>(settled)) != 0xF) {
    alignas(32) Real f[4], ee[4], ss[4], cc[4];
    alignas(32) long long ok[4];
    _mm256_store_pd(f, folded);
    _mm256_store_pd(ee, e);
    _mm256_store_pd(ss, s);
    _mm256_store_pd(cc, c);
    _mm256_store_si256(reinterpret_cast<__m256i*>(ok), reinterpret_cast<__m256i>(settled));
    for (int lane = 0; lane < 4; ++lane)
      if (ok[lane] == 0) KeplerSinCos(f[lane], ee[lane], ss[lane], cc[lane]);
    s = _mm256_load_pd(ss);
    c = _mm256_load_pd(cc);
  }
  sinE = mirrored ? -s : s;
  cosE = c;
}

}  // namespace

void LikelihoodBlockAvx2(const KeplerStartTable& table, const fit_detail::LikelihoodRow* rows, size_t row_count,
                         bool flip, LikelihoodBlock& block, size_t count) {
  for (size_t first = 0; first + 4 <= count; first += 4) {
    const V n = _mm256_loadu_pd(block.n + first), T = _mm256_loadu_pd(block.T + first);
    const V e = _mm256_loadu_pd(block.e + first), beta = _mm256_loadu_pd(block.beta + first);
    // The Thiele–Innes constants, as ThieleInnesOf takes them.
    const V deg = Splat(kPi / 180);
    const V node = _mm256_loadu_pd(block.node + first) * deg, omega = _mm256_loadu_pd(block.omega + first) * deg;
    V A, B, F, G;
    ThieleInnesFrom(_mm256_loadu_pd(block.axis + first), _ZGVdN4v_cos(_mm256_loadu_pd(block.inclination + first) * deg),
                    _ZGVdN4v_sin(node), _ZGVdN4v_cos(node), _ZGVdN4v_sin(omega), _ZGVdN4v_cos(omega), A, B, F, G);
    V sum = _mm256_loadu_pd(block.sum + first);
    for (size_t k = 0; k < row_count; ++k) {
      const fit_detail::LikelihoodRow& m = rows[k];
      V s, c;
      SolveKeplerLanes(table, n * (m.epoch - T), e, s, c);
      sum = sum + MeasureTerm<V, LaneMaths>(m, s, c, e, beta, A, B, F, G, flip);
    }
    _mm256_storeu_pd(block.sum + first, sum);
  }
}
