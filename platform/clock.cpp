/*
 * Converts system clock ticks to seconds.
 */
#include "platform/clock.h"

#include <chrono>

long double ClockUnixSeconds() {
  using namespace std::chrono;
  // A floating-point count keeps fractions that integer seconds would truncate.
  return duration_cast<duration<long double>>(system_clock::now().time_since_epoch()).count();
}
