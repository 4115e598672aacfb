/*
 * Prepares the sampler's inputs: the measurements' span and the search's periods become the
 * priors' ranges, while the factor on the errors comes from the best fit alone.
 */
#include "fit/posterior_prior.h"

#include <algorithm>
#include <cmath>

MeasuredSpan SpanOf(const std::vector<Measurement>& measurements) {
  MeasuredSpan span;
  span.first = span.last = measurements.front().epoch;
  for (const Measurement& m : measurements) {
    span.first = std::min(span.first, m.epoch);
    span.last = std::max(span.last, m.epoch);
    span.widest = std::max(span.widest, m.rho);
  }
  return span;
}

Real ErrorScaleOf(const FitResult& best) {
  // Negated so that a NaN χ² also gives 1.
  if (!(best.dof > 0 && best.chi2 > 0)) return 1;
  const Real reduced = best.chi2 / best.dof;
  // Known errors are never narrowed: a reduced χ² of 0.25 gives 1 for them, but 0.5 otherwise.
  return best.errors_known ? std::sqrt(std::max<Real>(1, reduced)) : std::sqrt(reduced);
}

PriorSettings PriorOfSearch(const std::vector<Measurement>& measurements, const SearchResult& search) {
  const MeasuredSpan span = SpanOf(measurements);
  PriorSettings prior;
  prior.period_low = search.period_low;
  prior.period_high = search.period_high;
  prior.axis_low = span.widest / 4;
  prior.axis_high = span.widest * 1000;
  prior.reference_epoch = (span.first + span.last) / 2;
  return prior;
}
