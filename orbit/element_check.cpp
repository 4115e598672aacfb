/*
 * Turns the limits on the orbital elements into messages: a check that passes gives an empty
 * string, and ElementsProblem relies on that to return the first failure in its list.
 */
#include "orbit/element_check.h"

#include "base/real_text.h"

std::string EccentricityProblem(Real e) {
  // NaN fails both comparisons, so it gets the message too.
  if (e >= 0 && e < 1) return "";
  return "the eccentricity must be at least 0 and less than 1, got " + ShortestRealText(e);
}

std::string PeriodProblem(Real period) {
  if (period > 0) return "";
  return "the period must be more than 0, got " + ShortestRealText(period);
}

std::string AxisProblem(Real axis) {
  if (axis > 0) return "";
  return "the semimajor axis must be more than 0, got " + ShortestRealText(axis);
}

std::string ElementsProblem(const OrbitElements& el) {
  for (const std::string& problem :
       {PeriodProblem(el.period), EccentricityProblem(el.eccentricity), AxisProblem(el.axis)})
    if (!problem.empty()) return problem;
  return "";
}
