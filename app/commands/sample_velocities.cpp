/*
 * Takes radial velocities through a sampling run: their file becomes a likelihood term, the
 * chains' starts move to the node that term prefers, and each sample gets velocity parameters
 * drawn given its elements. The draws come back in the order of the samples, and the CSV and
 * summary functions rely on that pairing by index. Whether the term is double-lined decides which
 * columns and rows exist, so header, fields and summary rows test it alike.
 */
#include "app/commands/sample_velocities.h"

#include <cmath>

#include "base/real_text.h"
#include "fit/sampler_streams.h"
#include "orbit/masses.h"

namespace {

// Streams of the velocity draws, apart from the samplers' own.
constexpr uint64_t kVelocityStreams = 0x5645'4C00'0000'0000ULL;

// K1 and gamma are always counted among the parameters, K2 only for a double-lined record; the
// rest are offsets. Five parameters of a double-lined record thus leave two offsets.
int OffsetCount(const VelocityLikelihood& term) { return term.Parameters() - (term.DoubleLined() ? 3 : 2); }

}  // namespace

bool ReadSampleVelocities(const std::string& path, const std::string& title, SampleVelocities& v,
                          std::string& problem) {
  if (!ReadVelocitiesFile(path, title, v.read, problem)) return false;
  v.term = std::make_unique<VelocityLikelihood>(v.read.list, static_cast<int>(v.read.instruments.size()));
  // An empty text from Problem() means that the term can be used; otherwise the file's name goes
  // before the reason.
  if (std::string why = v.term->Problem(); !why.empty()) {
    problem = v.read.file + ": " + why;
    return false;
  }
  return true;
}

void StartOnTheVelocitiesNode(const VelocityLikelihood& term, std::vector<FitResult>& starts) {
  for (FitResult& start : starts) start.elements = OnTheVelocitiesNode(term, start.elements);
}

std::vector<VelocitySample> DrawVelocityParameters(const VelocityLikelihood& term,
                                                   const std::vector<PosteriorSample>& samples, uint64_t seed,
                                                   const ParallelFor& parallel) {
  std::vector<VelocitySample> drawn(samples.size());
  // Each call writes only slot k of a vector sized beforehand, and its stream depends on the seed
  // and k alone, so neither a lock nor a fixed order of the calls is needed.
  parallel(samples.size(), [&](size_t k) {
    NormalSource source = fit_detail::StreamOf(seed ^ kVelocityStreams, k);
    drawn[k] = term.Draw(samples[k].elements, source);
  });
  return drawn;
}

namespace {

// The masses need the orbit's shape as well as K1 and K2, so `velocity` must be the draw made for
// this very sample.
BinaryMasses MassesOf(const PosteriorSample& sample, const VelocitySample& velocity) {
  return MassesFromVelocities(FromArray(sample.elements), velocity.velocity);
}

}  // namespace

// The order must match VelocityCsvFields. A double-lined term with one offset gives
// ",K1,K2,gamma,offset1,mass1,mass2,orbital_parallax".
std::string VelocityCsvHeader(const VelocityLikelihood& term) {
  std::string header = term.DoubleLined() ? ",K1,K2,gamma" : ",K1,gamma";
  for (int k = 1; k <= OffsetCount(term); ++k) header += ",offset" + std::to_string(k);
  if (term.DoubleLined()) header += ",mass1,mass2,orbital_parallax";
  return header;
}

std::string VelocityCsvFields(const VelocityLikelihood& term, const PosteriorSample& sample,
                              const VelocitySample& v) {
  std::string out = "," + ShortestRealText(v.velocity.k1);
  if (term.DoubleLined()) out += "," + ShortestRealText(v.velocity.k2);
  out += "," + ShortestRealText(v.velocity.gamma);
  for (Real offset : v.offsets) out += "," + ShortestRealText(offset);
  if (term.DoubleLined()) {
    // The parallax is multiplied by 1000 for the column in mas: 0.0125 is written as 12.5.
    const BinaryMasses m = MassesOf(sample, v);
    out += "," + ShortestRealText(m.primary) + "," + ShortestRealText(m.secondary) + "," +
           ShortestRealText(m.parallax * 1000);
  }
  return out;
}

std::vector<SummaryRow> VelocitySummaryRows(const VelocityLikelihood& term,
                                            const std::vector<PosteriorSample>& samples,
                                            const std::vector<VelocitySample>& velocities) {
  std::vector<SummaryRow> rows;
  // BestSample gives 0 for an empty list too, so indexing with it below needs at least one sample.
  if (samples.empty()) return rows;
  // The best column: the best sample's elements with the velocity
  // parameters where their posterior given them peaks, not a draw.
  const PosteriorSample& best = samples[BestSample(samples)];
  const VelocitySample peak = term.Best(best.elements);
  // `value` picks one quantity from a sample and its velocities: it is called once for the best
  // column and then for each pair, up to the end of the shorter list.
  auto add = [&](const std::string& label, const std::string& unit, auto value) {
    SummaryRow row{label, {}, unit, value(best, peak)};
    row.values.reserve(samples.size());
    for (size_t k = 0; k < samples.size() && k < velocities.size(); ++k)
      row.values.push_back(value(samples[k], velocities[k]));
    rows.push_back(row);
  };
  add("K1 (primary)", "km/s", [](const PosteriorSample&, const VelocitySample& v) { return v.velocity.k1; });
  if (term.DoubleLined())
    add("K2 (secondary)", "km/s", [](const PosteriorSample&, const VelocitySample& v) { return v.velocity.k2; });
  add("gamma", "km/s", [](const PosteriorSample&, const VelocitySample& v) { return v.velocity.gamma; });
  for (int k = 0; k < OffsetCount(term); ++k)
    add("offset" + std::to_string(k + 1), "km/s",
        [k](const PosteriorSample&, const VelocitySample& v) { return v.offsets[k]; });
  if (term.DoubleLined()) {
    add("primary mass", "Msun", [](const PosteriorSample& s, const VelocitySample& v) { return MassesOf(s, v).primary; });
    add("secondary mass", "Msun",
        [](const PosteriorSample& s, const VelocitySample& v) { return MassesOf(s, v).secondary; });
    add("orbital parallax", "mas",
        [](const PosteriorSample& s, const VelocitySample& v) { return MassesOf(s, v).parallax * 1000; });
  }
  return rows;
}
