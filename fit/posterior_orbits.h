// What the samples of a posterior say of the orbit: the orbit of the
// elements' medians, the widths of their intervals, and the spread of the
// positions they predict at an epoch. Pure: numbers in, numbers out.
#pragma once

#include <cstddef>
#include <vector>

#include "fit/posterior.h"
#include "orbit/elements.h"
#include "orbit/sampling.h"
#include "orbit/sky_position.h"
#include "orbit/thiele_innes.h"

// The orbit whose every element is the median of the samples' (at least
// one): the node and the longitude of periastron as circular medians, taken
// about their circular means, in [0, 360).
OrbitElements MedianOrbit(const std::vector<OrbitElements>& samples);

// Half the width of each element's 68 % interval (circular for the node and
// the longitude), in the units of OrbitElements: what the samples know of
// each element, as a formal error says it.
ElementErrors HalfWidthsOf(const std::vector<OrbitElements>& samples);

// Median, 68 % and 95 % intervals of θ (circular, degrees in [0, 360); a low
// end above the high one runs through 0) and of ρ (arcseconds).
struct PositionQuantiles {
  Quantiles theta, rho;
};

// The quantiles of the positions of `orbits` (at least one) at `epoch`
// (Besselian years), θ referred by `precession`. `theta` and `rho` are
// scratch space, resized to the samples.
PositionQuantiles PositionQuantilesAt(const std::vector<PlaneOrbit>& orbits, const StarPrecession& precession,
                                      Real epoch, std::vector<Real>& theta, std::vector<Real>& rho);

// `count` indices spread evenly over [0, n), the first 0, in increasing
// order; all of them when n <= count. The same for the same n and count, so
// that a figure drawn twice draws the same samples.
std::vector<size_t> EvenlySpread(size_t n, size_t count);
