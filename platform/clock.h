// The system clock, read by the program's one place for it.
#pragma once

// Seconds since 1970-01-01T00:00Z, with their fraction, as the system clock
// gives them now.
long double ClockUnixSeconds();
