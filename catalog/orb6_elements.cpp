#include "catalog/orb6_elements.h"

#include <cmath>
#include <limits>

#include "catalog/epochs.h"
#include "catalog/units.h"

OrbitElements Orb6Elements(const Orb6Orbit& o) {
  OrbitElements el;
  el.period = Orb6PeriodYears(o);
  Real jd = 0, year = 0;
  el.periastron = Orb6PeriastronIsJulianDate(o, jd, year) ? BesselianYearFromJulianDate(jd) : year;
  el.eccentricity = o.eccentricity;
  el.axis = Orb6AxisArcsec(o);
  el.inclination = o.inclination;
  el.node = o.node;
  el.longitude = o.longitude;
  return el;
}

namespace {

// An error as the catalogue gives it: NaN (not given) is 0, as is a
// negative one, which is reported.
Real KnownError(Real error, const char* element, std::vector<std::string>* problems) {
  if (std::isnan(error)) return 0;
  if (error < 0) {
    if (problems != nullptr)
      problems->push_back(std::string("the formal error of ") + element + " is negative (" +
                          ShortestRealText(error) + "); taken as 0");
    return 0;
  }
  return error + 0.0;  // -0 is 0
}

}  // namespace

ElementErrors Orb6ElementErrors(const Orb6Orbit& o, std::vector<std::string>* problems) {
  // An error scales with its value, so each is put through the conversion
  // of its value, unit and all.
  ElementErrors errors;
  Orb6Orbit as_value = o;
  as_value.period = KnownError(o.period_error, "the period P", problems);
  errors.period = Orb6PeriodYears(as_value);
  as_value.axis = KnownError(o.axis_error, "the semimajor axis a", problems);
  errors.axis = Orb6AxisArcsec(as_value);
  // T as a date is a Julian date; its error, in days, is a span of them.
  const Real periastron = KnownError(o.periastron_error, "the time of periastron T", problems);
  as_value.periastron = periastron;
  Real jd = 0, year = 0;
  errors.periastron = Orb6PeriastronIsJulianDate(as_value, jd, year)
                          ? RoundToReal(periastron / kDaysPerYear)
                          : year;
  errors.eccentricity = KnownError(o.eccentricity_error, "the eccentricity e", problems);
  errors.inclination = KnownError(o.inclination_error, "the inclination i", problems);
  errors.node = KnownError(o.node_error, "the node Omega", problems);
  errors.longitude = KnownError(o.longitude_error, "the longitude of periastron omega", problems);
  return errors;
}

ElementErrors Orb6ErrorsWith(const Orb6Orbit& orbit, const std::array<bool, kElementCount>& given,
                             const ElementErrors& typed, std::vector<std::string>* problems) {
  // In the order of ElementVector.
  static constexpr Real Orb6Orbit::*kErrorOf[kElementCount] = {
      &Orb6Orbit::period_error,      &Orb6Orbit::periastron_error,  &Orb6Orbit::eccentricity_error,
      &Orb6Orbit::axis_error,        &Orb6Orbit::inclination_error, &Orb6Orbit::node_error,
      &Orb6Orbit::longitude_error};
  Orb6Orbit rest = orbit;  // the catalogue's errors the typed ones leave
  for (size_t k = 0; k < given.size(); ++k)
    if (given[k]) rest.*kErrorOf[k] = std::numeric_limits<Real>::quiet_NaN();
  ElementVector errors = AsVector(Orb6ElementErrors(rest, problems));
  const ElementVector values = AsVector(typed);
  for (size_t k = 0; k < errors.size(); ++k)
    if (given[k]) errors[k] = values[k];
  return ErrorsFromVector(errors);
}
