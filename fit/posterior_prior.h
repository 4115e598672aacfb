// What the posterior takes from the measurements and the fit's search
// before sampling: the span of the measurements, the priors' ranges and
// the scale of the errors.
#pragma once

#include <vector>

#include "fit/fit.h"
#include "fit/posterior.h"

struct MeasuredSpan {
  Real first = 0, last = 0;  // epochs, Besselian years
  Real widest = 0;           // the widest separation, arcseconds
};

// Of a list that is not empty.
MeasuredSpan SpanOf(const std::vector<Measurement>& measurements);

// The factor the errors are widened by for the sampler: errors too small
// for the scatter about the best orbit by sqrt(reduced χ²), as the fit's
// formal errors are; measurements without errors take the scatter itself.
// 1 when the best fit leaves no scatter to take (no degree of freedom,
// χ² of 0).
Real ErrorScaleOf(const FitResult& best);

// The priors' ranges from the measurements (not empty) and the search: the
// period log-uniform over the search's range, the axis log-uniform from a
// quarter of the widest separation to 1000 times it, the mean anomaly
// sampled at the middle of the measurements. Nothing held, no parallax.
PriorSettings PriorOfSearch(const std::vector<Measurement>& measurements, const SearchResult& search);
