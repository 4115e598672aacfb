/*
 * Turns the clock's time into a Besselian year once and keeps it.
 */
#include "app/sources/now.h"

#include "catalog/epochs.h"
#include "platform/clock.h"

Real NowBesselianYear() {
  static const Real now = BesselianYearOfUnixSeconds(ClockUnixSeconds());
  return now;
}
