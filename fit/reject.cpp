// --reject's rounds: the measurements far off the orbit left out and the
// orbit refined again, all rounds within one limit of work.
#include "fit/fit.h"

namespace {

constexpr int kMostRounds = 50;

}  // namespace

// Each round works on a shrinking list, and out.kept maps its positions back to the caller's, so
// out.rejected holds original indices, ordered by round rather than sorted. An unconverged first
// fit comes back unchanged.
RejectionResult RefineRejecting(const std::vector<Measurement>& measurements, const FitResult& first, Real k,
                                const FitSettings& settings) {
  RejectionResult out;
  out.fit = first;
  for (size_t j = 0; j < measurements.size(); ++j) out.kept.push_back(static_cast<int>(j));
  std::vector<Measurement> list = measurements;
  long long spent = 0;
  for (int round = 0; round < kMostRounds && out.fit.converged; ++round) {
    const std::vector<int> beyond = MeasurementsBeyond(list, out.fit, k);
    if (beyond.empty()) break;
    std::vector<Measurement> kept_list;
    std::vector<int> kept, rejected;
    // One cursor through beyond suffices only because its indices ascend; an index out of order
    // would be passed over.
    for (size_t j = 0, b = 0; j < list.size(); ++j) {
      if (b < beyond.size() && beyond[b] == static_cast<int>(j)) {
        rejected.push_back(out.kept[j]);
        ++b;
        continue;
      }
      kept_list.push_back(list[j]);
      kept.push_back(out.kept[j]);
    }
    // Tested before anything is committed, so a refused round leaves list, kept, rejected and fit
    // matching each other.
    if (!FitRefusal(kept_list).empty()) break;
    list = std::move(kept_list);
    out.kept = std::move(kept);
    out.rejected.insert(out.rejected.end(), rejected.begin(), rejected.end());
    out.fit = RefineOrbitSharing(list, out.fit.elements, settings, spent);
  }
  out.evaluations = spent;
  return out;
}
