// Numbers and units as orbit catalogues write them: periods in days, years
// or centuries, semimajor axes in milli-arcseconds, arcseconds or
// arc-minutes, right ascension and declination in sexagesimal, and the
// precession of the position angle.
#pragma once

#include <string>
#include <string_view>

#include "base/real_text.h"
#include "orbit/orbitutil.h"

// Days in the year that epochs and steps are counted in: the Besselian
// (tropical) year, so that a step in days agrees with epochs given as Julian
// dates.
constexpr long double kDaysPerYear = 365.242198781L;

// Days in the year of a period given in days: catalogues convert with the
// Julian year.
constexpr long double kDaysPerJulianYear = 365.25L;

// A decimal number, the whole of `text`: an optional sign (+ or -), digits
// with an optional point, an optional exponent; no blanks, no locale, no
// infinities or NaNs, no hexadecimal. False when it is not such a number or
// is out of the range of a Real.
bool ParseReal(std::string_view text, Real& value);

// The same after trimming blanks and tabs at both ends.
bool ParseTrimmedReal(std::string_view text, Real& value);

// Why ParseTrimmedReal refused `text`: "out of range" for a number written
// well that a Real cannot hold (1e400, 1e-400), else "not a number".
std::string WhyNotAReal(std::string_view text);

// A period in years: a number with an optional unit d (days, 365.25 to the
// year), y (years, the default) or c (centuries), with or without a blank before it ("3652.4d",
// "79.91 y", "1.2c"). On failure `why` says what is wrong.
bool ParsePeriod(std::string_view text, Real& years, std::string& why);

// A semimajor axis in arcseconds: a number with an optional unit mas,
// arcsec (the default) or arcmin.
bool ParseAxis(std::string_view text, Real& arcsec, std::string& why);

// A separation in arcseconds, with the units of ParseAxis: not negative.
bool ParseSeparation(std::string_view text, Real& arcsec, std::string& why);

// An epoch step in years: a number of years, or with the unit d a number of
// days ("0.5", "0.5y", "10d").
bool ParseStep(std::string_view text, Real& years, std::string& why);

// Right ascension in degrees [0, 360): sexagesimal hours "hh:mm:ss.s" (or
// "hh:mm", blanks instead of colons also taken), hours with the marks of
// their parts "6h45m08.9s" (or "6h45m", "6h45.5m", "6.75h", blanks between
// the parts taken), or decimal degrees. Minutes and seconds are below 60;
// only the last part may have a fraction.
bool ParseRightAscension(std::string_view text, Real& degrees, std::string& why);

// Declination in degrees, strictly between -90 and +90 (the precession of
// the position angle has no meaning at a pole): sexagesimal "+dd:mm:ss.s",
// degrees with the marks of their parts "-16d42m58s" or "-16°42′58″" (the
// degree sign, prime and double prime of UTF-8; ' and " also mark minutes
// and seconds, d, m and s may be mixed with them; blanks between the parts
// taken), or decimal degrees. The sign applies to the whole, so "-00:30"
// and "-0d30m" are -0.5. Minutes and seconds are below 60; only the last
// part may have a fraction.
bool ParseDeclination(std::string_view text, Real& degrees, std::string& why);

// An element's error as written, in the units of its element (index in the
// order of ElementVector): the period's in years or with d, y, c; the
// periastron's in years or with d days; the axis's in arcseconds or with
// mas, arcsec, arcmin; the rest plain numbers. Blank or "." is 0 (not
// known). False with `why` for text that is none of these or negative.
bool ParseElementError(int element, std::string_view text, Real& error, std::string& why);

