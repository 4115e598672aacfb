/*
 * Reduces posterior samples to summaries. The samples are turned into one column of values per
 * element, each column goes through QuantilesOf, with the node and longitude marked circular, and
 * the results return in the elements' order. Predicted positions take the same route as two
 * columns, θ and ρ.
 */
#include "fit/posterior_orbits.h"

#include <array>

#include "base/angles.h"

namespace {

// Each element's values across the samples, in the order of ElementVector.
std::array<std::vector<Real>, kElementCount> ColumnsOf(const std::vector<OrbitElements>& samples) {
  std::array<std::vector<Real>, kElementCount> columns;
  for (std::vector<Real>& c : columns) c.reserve(samples.size());
  for (const OrbitElements& s : samples) {
    const ElementVector v = AsVector(s);
    for (int k = 0; k < kElementCount; ++k) columns[k].push_back(v[k]);
  }
  return columns;
}

// The node and the longitude of periastron: angles of period 360.
bool IsCircular(int element) { return element == 5 || element == 6; }

}  // namespace

OrbitElements MedianOrbit(const std::vector<OrbitElements>& samples) {
  auto columns = ColumnsOf(samples);
  ElementVector median{};
  // Each column is read only once, so it is moved out rather than copied.
  for (int k = 0; k < kElementCount; ++k) median[k] = QuantilesOf(std::move(columns[k]), IsCircular(k)).median;
  return FromVector(median);
}

ElementErrors HalfWidthsOf(const std::vector<OrbitElements>& samples) {
  auto columns = ColumnsOf(samples);
  ElementVector half{};
  for (int k = 0; k < kElementCount; ++k) {
    const Quantiles q = QuantilesOf(std::move(columns[k]), IsCircular(k));
    // A circular interval may run through 0: from 350 to 10 the difference is -340, which OneTurn
    // brings to 20, a half width of 10.
    half[k] = (IsCircular(k) ? OneTurn(q.high68 - q.low68) : q.high68 - q.low68) / 2;
  }
  return {half[0], half[1], half[2], half[3], half[4], half[5], half[6]};
}

PositionQuantiles PositionQuantilesAt(const std::vector<PlaneOrbit>& orbits, const StarPrecession& precession,
                                      Real epoch, std::vector<Real>& theta, std::vector<Real>& rho) {
  theta.resize(orbits.size());
  rho.resize(orbits.size());
  for (size_t n = 0; n < orbits.size(); ++n) {
    PlanePosition(orbits[n], epoch, theta[n], rho[n]);
    theta[n] = precession.Refer(theta[n], epoch);
  }
  PositionQuantiles q;
  q.theta = QuantilesOf(theta, true);
  q.rho = QuantilesOf(rho, false);
  return q;
}

std::vector<size_t> EvenlySpread(size_t n, size_t count) {
  std::vector<size_t> chosen;
  if (n <= count) {
    for (size_t k = 0; k < n; ++k) chosen.push_back(k);
    return chosen;
  }
  // Multiplying before dividing spreads the rounding: 4 of 10 gives 0, 2, 5, 7. As n > count here,
  // the indices are distinct and below n.
  for (size_t k = 0; k < count; ++k) chosen.push_back(k * n / count);
  return chosen;
}
