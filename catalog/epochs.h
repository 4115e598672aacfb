// Epochs as catalogues and observers write them, all brought to the one
// scale the program counts in: decimal Besselian years.
//
// The one conversion between Julian dates and Besselian years:
//   B = 1900.0 + (JD - 2415020.31352) / 365.242198781
// so J2000.0 = JD 2451545.0 = B 2000.0012775. MJD = JD - 2400000.5. Dates
// and times are UTC (the difference from TT, about a minute, is far below
// what an orbit can show).
#pragma once

#include <limits>
#include <string>
#include <string_view>

#include "orbit/orbitutil.h"

// Besselian year of Julian date `jd` (days), at extended precision, rounded
// once.
Real BesselianYearFromJulianDate(Real jd);

// Julian date (days) of Besselian year `year`; the inverse of the above.
Real JulianDateFromBesselianYear(Real year);

// Julian date of a calendar date and time of day, UTC, proleptic Gregorian
// calendar (year 0 the year before 1). month 1..12, day 1..31,
// seconds_of_day in [0, 86400).
Real JulianDateFromCivil(long long year, int month, int day, Real seconds_of_day);

// Besselian year of a time given in seconds since 1970-01-01T00:00Z (the
// system clock's count, which the platform reads).
Real BesselianYearOfUnixSeconds(long double seconds);

// Modified Julian date (days, JD - 2400000.5) of Besselian year `year`,
// worked out at extended precision so that it keeps the digits a Julian
// date of seven figures before the point would lose.
Real ModifiedJulianDateFromBesselianYear(Real year);

// The UTC date and time of Besselian year `year` as "YYYY-MM-DDTHH:MM:SS",
// proleptic Gregorian calendar, rounded to the nearest second (23:59:59.6
// is 00:00:00 of the next day). Years 0 to 9999 take four digits (0 is the
// year before 1, as astronomers count); other years are ISO 8601 expanded
// years with a sign and at least six digits, as ECMAScript writes them:
// "-000001-12-31T23:59:59", "+010000-01-01T00:00:00". NaN gives "nan",
// infinities "inf" and "-inf", and a finite year whose seconds do not fit
// in 64 bits (beyond some 290 billion years) "out of range".
std::string IsoDateText(Real year);

// A bare number given for an epoch is a year, however large: 2460000.5 is
// the year 2460000.5, not a Julian date. ParseEpoch says so in its warning
// when the number is beyond this in size.
constexpr Real kLargestQuietYear = 100000;

// An epoch in Besselian years from any of:
//   2026.97         a decimal year, taken as Besselian (also "B2026.97")
//   J2026.97        a Julian epoch: 2000 + (JD - 2451545) / 365.25
//   JD2461397.5     a Julian date        MJD61397.0   a modified Julian date
//   2026-12-22      a date, 0h UTC       2026-12-22T21:30 or T21:30:15.5
//                   (a blank for the T and a final Z are also taken); a
//                   year beyond 0 to 9999 in ISO 8601's expanded form, a
//                   sign and 4 to 12 digits, as IsoDateText writes it:
//                   +012345-06-01, -000001-12-31T23:59:59
//   now             `now`, the current time as the caller read it; refused
//                   when `now` is NaN (not given)
// On failure `why` says what is wrong. When `warning` is given it is
// emptied, then set when a bare number (no B, J, JD or MJD, not a date) is
// beyond kLargestQuietYear in size, as a Julian date written without its JD
// would be: "2460000.5 is taken as a year; write JD2460000.5 for a Julian
// date" (the text as written, trimmed). The year is still taken.
bool ParseEpoch(std::string_view text, Real& year, std::string& why,
                std::string* warning = nullptr, Real now = std::numeric_limits<Real>::quiet_NaN());
