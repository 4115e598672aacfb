// Built with -mavx2 -mfma (CMakeLists.txt); called only where the
// processor has them.
#include "orbit/plane_lanes.h"

namespace {

// The operations LanePositions needs, on four lanes; loads and stores are unaligned because
// PlaneBlock asks for no 32-byte alignment.
struct AvxLanes {
  using V = __m256d;
  static constexpr int kWidth = 4;
  static V Splat(Real x) { return _mm256_set1_pd(x); }
  static V Load(const Real* p) { return _mm256_loadu_pd(p); }
  static void Store(Real* p, V v) { _mm256_storeu_pd(p, v); }
  static V Sqrt(V x) { return _mm256_sqrt_pd(x); }
  static V Sin(V x) { return _ZGVdN4v_sin(x); }
  static V Cos(V x) { return _ZGVdN4v_cos(x); }
  static V Atan2(V y, V x) { return _ZGVdN4vv_atan2(y, x); }
  template <class Mask>
  static bool Any(Mask m) { return _mm256_movemask_pd(reinterpret_cast<V>(m)) != 0; }
};

}  // namespace

// The baseline code enters the AVX2 kernel through this plain function, so the template itself is
// instantiated here with internal linkage.
void PlaneBlockAvx2(PlaneBlock& block, size_t count) { BlockPositions<AvxLanes>(block, count); }
