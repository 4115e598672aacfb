/*
 * Converts between epochs as text, calendar dates, Julian dates and Besselian years. ParseEpoch
 * tries the written forms in a fixed order and brings each to a Besselian year, dates by way of
 * ParseIsoDate and JulianDateFromCivil. IsoDateText goes the other way, through whole seconds
 * since 1970 and CivilFromDays. The conversions add up in long double, which the constants below
 * bring in, and round to Real at the end.
 */
#include "catalog/epochs.h"

#include <cmath>
#include <cstdio>

#include "catalog/units.h"

namespace {

// The double nearest the defining value, so that the Julian date typed as
// 2415020.31352 is exactly B1900.0.
constexpr long double kJulianDateOfB1900 = 2415020.31352;
constexpr long double kJulianDateOfJ2000 = 2451545.0L;
constexpr long double kModifiedJulianDateOffset = 2400000.5L;
constexpr long double kJulianDateOfUnixEpoch = 2440587.5L;  // 1970-01-01T00:00Z

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// `word` must be in upper case, as only the letters of `text` are folded. Nothing is asked of what
// follows the word, so "JD2451545" starts with "J" as well as "JD".
bool StartsWithWord(std::string_view text, std::string_view word) {
  if (text.size() < word.size()) return false;
  for (size_t k = 0; k < word.size(); ++k) {
    char c = text[k];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != word[k]) return false;
  }
  return true;
}

// Days from 1970-01-01 to the given date of the proleptic Gregorian calendar
// (H. Hinnant's days_from_civil).
long long DaysFromCivil(long long y, unsigned m, unsigned d) {
  // January and February count as the end of the year before, which puts the leap day last in a
  // year that starts on 1 March.
  y -= m <= 2;
  // Division truncates towards zero, so negative years are shifted to round down: year -1 gives
  // era -1 and year 399 within it.
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Days since 1 March. The factor 153 / 5 follows the run of 31- and 30-day months: 1 March gives
  // 0, 1 April 31, 1 January 306.
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 400 years hold 146097 days. For 1970-01-01, era 4 gives 584388 and doe is 135080, together
  // 719468, so the result is 0.
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

// The date of the proleptic Gregorian calendar `days` after 1970-01-01 (H.
// Hinnant's civil_from_days), for any `days` a long long holds less 719468.
void CivilFromDays(long long days, long long& y, unsigned& m, unsigned& d) {
  days += 719468;
  const long long era = (days >= 0 ? days : days - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(days - era * 146097);
  // Leap days are taken off before dividing by 365. Day 1460 is the leap day that ends year 3;
  // without the correction it would fall in year 4.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  // mp counts from March, so 10 and 11 are January and February, which belong to the next calendar
  // year; the line below adds that year.
  m = mp < 10 ? mp + 3 : mp - 9;
  y = static_cast<long long>(yoe) + era * 400 + (m <= 2);
}

// `month` must be 1 to 12, since it indexes the table. The leap rule holds for year 0 and negative
// years too, because an exact multiple leaves remainder 0 whatever its sign.
int DaysInMonth(long long year, int month) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

// Exactly `count` digits at `text[at]`.
bool TakeDigits(std::string_view text, size_t at, size_t count, int& value) {
  if (at + count > text.size()) return false;
  value = 0;
  for (size_t k = at; k < at + count; ++k) {
    if (!IsDigit(text[k])) return false;
    value = value * 10 + (text[k] - '0');
  }
  return true;
}

// Nothing, or a point and one or more digits: what may follow the whole
// seconds of a time.
bool IsDecimalFraction(std::string_view text) {
  if (text.empty()) return true;
  if (text[0] != '.' || text.size() < 2) return false;
  for (char c : text.substr(1))
    if (!IsDigit(c)) return false;
  return true;
}

// The most digits of an expanded year: IsoDateText writes years of up to
// some 290 billion.
constexpr size_t kMaxYearDigits = 12;

// The length of the year that begins a date: four digits, or (ISO 8601's
// expanded form, which IsoDateText writes beyond 0 to 9999) a sign and four
// to kMaxYearDigits digits; 0 when there is none. The year in `year`.
size_t TakeIsoYear(std::string_view text, long long& year) {
  const bool sign = !text.empty() && (text[0] == '+' || text[0] == '-');
  size_t end = sign ? 1 : 0;
  year = 0;
  // The digit limit keeps the year well inside a long long. A thirteenth digit stays unread, and
  // the callers then refuse the text because they expect a '-' there.
  while (end < text.size() && IsDigit(text[end]) && end - sign < kMaxYearDigits)
    year = year * 10 + (text[end++] - '0');
  const size_t digits = end - sign;
  if (sign ? digits < 4 : digits != 4) return 0;
  if (sign && text[0] == '-') year = -year;
  return end;
}

bool LooksLikeIsoDate(std::string_view text) {
  long long year;
  const size_t end = TakeIsoYear(text, year);
  // Six more characters are "-MM-DD". Only the length and the first hyphen are tested, so
  // "2026-99-99" counts as a date and gets its reason from ParseIsoDate instead of being tried as
  // a number.
  return end > 0 && text.size() >= end + 6 && text[end] == '-';
}

// "YYYY-MM-DD" (or with an expanded year, "+012345-06-01"), then optionally
// "THH:MM" or "THH:MM:SS(.s)", then an optional "Z"; a blank may stand for
// the T.
bool ParseIsoDate(std::string_view text, Real& jd, std::string& why) {
  long long year;
  int month, day, hour = 0, minute = 0;
  Real seconds = 0;
  // Expects text that LooksLikeIsoDate accepted, which ensures that there is a character at
  // text[at].
  const size_t at = TakeIsoYear(text, year);
  if (at == 0 || text[at] != '-' || !TakeDigits(text, at + 1, 2, month) || text.size() < at + 6 ||
      text[at + 3] != '-' || !TakeDigits(text, at + 4, 2, day)) {
    why = "not a date YYYY-MM-DD";
    return false;
  }
  std::string_view rest = text.substr(at + 6);
  // Dropping the Z before the test for an empty rest lets "2026-12-22Z" through as 0h.
  if (!rest.empty() && (rest.back() == 'Z' || rest.back() == 'z')) rest.remove_suffix(1);
  if (!rest.empty()) {
    if ((rest[0] != 'T' && rest[0] != 't' && rest[0] != ' ') || !TakeDigits(rest, 1, 2, hour) ||
        rest.size() < 6 || rest[3] != ':' || !TakeDigits(rest, 4, 2, minute)) {
      why = "not a time THH:MM or THH:MM:SS";
      return false;
    }
    if (rest.size() > 6) {
      // The characters are checked before ParseReal sees them, so seconds are two digits with an
      // optional fraction, without sign or exponent. For "T21:30:15.5" it reads "15.5".
      if (rest[6] != ':' || rest.size() < 9 || !IsDigit(rest[7]) || !IsDigit(rest[8]) ||
          !IsDecimalFraction(rest.substr(9)) || !ParseReal(rest.substr(7), seconds)) {
        why = "not a time THH:MM or THH:MM:SS";
        return false;
      }
    }
  }
  // The range of the month is tested first because DaysInMonth indexes by it.
  if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) {
    why = "not a date of the calendar";
    return false;
  }
  // A leap second written as 60 is refused here.
  if (hour > 23 || minute > 59 || !(seconds < 60)) {
    why = "not a time of day";
    return false;
  }
  jd = JulianDateFromCivil(year, month, day, hour * 3600.0 + minute * 60.0 + seconds);
  return true;
}

// The number after a prefix such as "JD".
bool ParseAfterPrefix(std::string_view text, size_t prefix, Real& value) {
  return ParseTrimmedReal(text.substr(prefix), value);
}

bool Finite(Real value, std::string& why) {
  if (std::isfinite(value)) return true;
  why = "out of range";
  return false;
}

}  // namespace

Real BesselianYearFromJulianDate(Real jd) {
  return RoundToReal(1900.0L + (jd - kJulianDateOfB1900) / kDaysPerYear);
}

Real JulianDateFromBesselianYear(Real year) {
  return RoundToReal(kJulianDateOfB1900 + (year - 1900.0L) * kDaysPerYear);
}

Real ModifiedJulianDateFromBesselianYear(Real year) {
  return RoundToReal(kJulianDateOfB1900 + (year - 1900.0L) * kDaysPerYear - kModifiedJulianDateOffset);
}

std::string IsoDateText(Real year) {
  if (std::isnan(year)) return "nan";
  if (std::isinf(year)) return year > 0 ? "inf" : "-inf";
  // Seconds from 1970-01-01T00:00Z, unrounded until now.
  const long double seconds =
      (kJulianDateOfB1900 + (year - 1900.0L) * kDaysPerYear - kJulianDateOfUnixEpoch) * 86400.0L;
  // The bound lies just below the largest long long, about 9.22e18, so llround cannot overflow.
  // The negated test would also catch a NaN.
  if (!(std::fabs(seconds) < 9.2e18L)) return "out of range";
  const long long whole = std::llround(seconds);
  long long days = whole / 86400, second_of_day = whole % 86400;
  // The remainder of a negative count is negative. One second before 1970 gives day 0 and second
  // -1, which becomes day -1 and second 86399, or 1969-12-31T23:59:59.
  if (second_of_day < 0) {
    second_of_day += 86400;
    days -= 1;
  }
  long long y;
  unsigned m, d;
  CivilFromDays(days, y, m, d);
  char text[64];
  // The width of 7 includes the sign, so 10000 is written "+010000" and -1 "-000001".
  const char* year_format = y >= 0 && y <= 9999 ? "%04lld" : "%+07lld";
  int n = std::snprintf(text, sizeof text, year_format, y);
  std::snprintf(text + n, sizeof text - n, "-%02u-%02uT%02lld:%02lld:%02lld", m, d,
                second_of_day / 3600, second_of_day / 60 % 60, second_of_day % 60);
  return text;
}

Real JulianDateFromCivil(long long year, int month, int day, Real seconds_of_day) {
  long long days = DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
  return RoundToReal(kJulianDateOfUnixEpoch + static_cast<long double>(days) +
                           seconds_of_day / 86400.0L);
}

Real BesselianYearOfUnixSeconds(long double seconds) {
  // The Julian date stays in long double here; passing it to BesselianYearFromJulianDate would
  // round it to Real first.
  long double jd = kJulianDateOfUnixEpoch + seconds / 86400.0L;
  return RoundToReal(1900.0L + (jd - kJulianDateOfB1900) / kDaysPerYear);
}

bool ParseEpoch(std::string_view text, Real& year, std::string& why,
                std::string* warning, Real now) {
  text = Trim(text);
  if (warning) warning->clear();
  Real value;
  if (text == "now" || text == "NOW" || text == "Now") {
    if (std::isnan(now)) {
      why = "now, which is no epoch here";
      return false;
    }
    year = now;
    return true;
  }
  if (StartsWithWord(text, "MJD")) {
    if (!ParseAfterPrefix(text, 3, value)) {
      why = "not a modified Julian date MJDnnnnn.n";
      return false;
    }
    // Widened before the offset is added, so that the sum keeps digits of the day fraction that a
    // Real might lose.
    long double mjd = value;
    year = RoundToReal(1900.0L + (mjd + kModifiedJulianDateOffset - kJulianDateOfB1900) /
                                           kDaysPerYear);
    // `year` is already written when Finite refuses it, so a caller must not use it after a false
    // return.
    return Finite(year, why);
  }
  // Must come before the test for "J", which would also match "JD" and then fail on the D.
  if (StartsWithWord(text, "JD")) {
    if (!ParseAfterPrefix(text, 2, value)) {
      why = "not a Julian date JDnnnnnnn.n";
      return false;
    }
    year = BesselianYearFromJulianDate(value);
    return Finite(year, why);
  }
  if (LooksLikeIsoDate(text)) {
    Real jd;
    if (!ParseIsoDate(text, jd, why)) return false;
    // No Finite check is needed, since a year of at most twelve digits cannot overflow.
    year = BesselianYearFromJulianDate(jd);
    return true;
  }
  if (StartsWithWord(text, "J")) {
    if (!ParseAfterPrefix(text, 1, value)) {
      why = "not a Julian epoch Jyyyy.y";
      return false;
    }
    // Julian years of 365.25 days lead to a Julian date, which is then counted in Besselian years:
    // J2000.0 becomes 2000.0012775.
    long double jd = kJulianDateOfJ2000 + (value - 2000.0L) * 365.25L;
    year = RoundToReal(1900.0L + (jd - kJulianDateOfB1900) / kDaysPerYear);
    return Finite(year, why);
  }
  const bool besselian = StartsWithWord(text, "B");  // said so: no warning
  if (besselian) text.remove_prefix(1);
  if (!ParseTrimmedReal(text, value)) {
    why = "not a year, JD, MJD, date (YYYY-MM-DD[THH:MM]) or now";
    return false;
  }
  if (warning && !besselian && std::fabs(value) > kLargestQuietYear) {
    const std::string written(text);
    *warning = written + " is taken as a year; write JD" + written + " for a Julian date";
  }
  year = value;
  return true;
}
