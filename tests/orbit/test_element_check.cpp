// The model's bounds on the elements and the messages that name them.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "orbit/element_check.h"

namespace {

// Feeds tables of elements to EccentricityProblem and ElementsProblem and compares the whole
// message, where an empty one means the values are accepted. A change of wording or of number
// format therefore fails here too. The NaN rows matter because NaN is neither below nor above a
// bound, so a check that only looks for values beyond the limits would accept it.
TEST(ElementChecks, EccentricityOutsideZeroToOneIsNamed) {
  struct Case {
    Real e;
    std::string problem;
  };
  for (const Case& c : std::vector<Case>{
           {0, ""},
           {0.999999, ""},
           {1, "the eccentricity must be at least 0 and less than 1, got 1"},
           {-0.25, "the eccentricity must be at least 0 and less than 1, got -0.25"},
           {NAN, "the eccentricity must be at least 0 and less than 1, got nan"},
       })
    EXPECT_EQ(EccentricityProblem(c.e), c.problem) << c.e;
}

TEST(ElementChecks, TheFirstElementOutsideTheModelIsNamed) {
  const OrbitElements good{40, 2000, 0.5, 1, 60, 30, 90};
  struct Case {
    Real period, eccentricity, axis, inclination;
    std::string problem;
  };
  for (const Case& c : std::vector<Case>{
           {40, 0.5, 1, 200, ""},  // any angle: the model wraps it
           {0, 0.5, 1, 60, "the period must be more than 0, got 0"},
           {NAN, 0.5, 1, 60, "the period must be more than 0, got nan"},
           {40, 1, 1, 60, "the eccentricity must be at least 0 and less than 1, got 1"},
           {40, 0.5, -1, 60, "the semimajor axis must be more than 0, got -1"},
           {0, 1, 0, 60, "the period must be more than 0, got 0"},  // the first of several
       }) {
    // Each row starts from a fresh copy of the good elements, so no fault carries over from the
    // row before.
    OrbitElements el = good;
    el.period = c.period;
    el.eccentricity = c.eccentricity;
    el.axis = c.axis;
    el.inclination = c.inclination;
    EXPECT_EQ(ElementsProblem(el), c.problem) << c.period << " " << c.eccentricity << " " << c.axis;
  }
}

}  // namespace
