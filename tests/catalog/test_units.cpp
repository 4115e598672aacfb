// Numbers, units, dates and the precession of the position angle, as the
// ephemeris command reads them.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "catalog/epochs.h"
#include "catalog/units.h"
#include "orbit/sky_position.h"

namespace {

// --- numbers ----------------------------------------------------------------

struct RealCase {
  const char* text;
  bool accepted;
  // Compared only for an accepted text; the 0 beside a refused one is a filler.
  Real value;
};

// Several of the refused forms, such as inf, nan, 0x10 and a leading blank, are ones that strtod
// would take. 1e400 is refused because it is beyond a double, instead of becoming infinity.
TEST(ParseReal, TakesPlainDecimalsOnly) {
  const RealCase cases[] = {
      {"1", true, 1},          {"+1", true, 1},          {"-1.5", true, -1.5},
      {".5", true, 0.5},       {"-.5", true, -0.5},      {"1e3", true, 1000},
      {"2.5E-3", true, 0.0025}, {"1.", true, 1},         {"", false, 0},
      {"+", false, 0},         {"-", false, 0},          {".", false, 0},
      {"+-1", false, 0},       {"--1", false, 0},        {"inf", false, 0},
      {"-inf", false, 0},      {"nan", false, 0},        {"infinity", false, 0},
      {"0x10", false, 0},      {"1,5", false, 0},        {" 1", false, 0},
      {"1 ", false, 0},        {"1e400", false, 0},      {"1e", false, 0},
      {"1-2", false, 0},       {"12abc", false, 0},
  };
  for (const RealCase& c : cases) {
    // No case expects -999, so a parser that reports success without writing the value is caught.
    Real value = -999;
    bool accepted = ParseReal(c.text, value);
    EXPECT_EQ(accepted, c.accepted) << "'" << c.text << "'";
    if (accepted && c.accepted) {
      EXPECT_EQ(value, c.value) << "'" << c.text << "'";
    }
  }
}

TEST(ParseReal, TrimmedFormTakesSurroundingBlanks) {
  Real value = 0;
  ASSERT_TRUE(ParseTrimmedReal("  \t42.5 ", value));
  EXPECT_EQ(value, 42.5);
  // Only the outer blanks are trimmed: one between digits still refuses the text, and so does a
  // text of nothing but blanks.
  EXPECT_FALSE(ParseTrimmedReal("4 2", value));
  EXPECT_FALSE(ParseTrimmedReal("   ", value));
}

// --- units --------------------------------------------------------------------

using UnitParser = bool (*)(std::string_view, Real&, std::string&);

// The parser is held as a function pointer so that one table can mix periods, axes and steps, or
// both coordinates.
struct UnitCase {
  const char* name;
  UnitParser parse;
  const char* text;
  bool accepted;
  Real value;
  // A tolerance of 0 asks for the exact double, as for values that need no conversion.
  Real tolerance;
};

// Each case's value within its tolerance, or its refusal with a reason.
template <size_t N>
void ExpectUnitCases(const UnitCase (&cases)[N]) {
  for (const UnitCase& c : cases) {
    Real value = -999;
    std::string why;
    bool accepted = c.parse(c.text, value, why);
    EXPECT_EQ(accepted, c.accepted) << c.name << ": '" << c.text << "' " << why;
    // Value and tolerance mean something only when the text was accepted as expected; a wrong
    // verdict has already been reported above.
    if (accepted && c.accepted) {
      EXPECT_NEAR(value, c.value, c.tolerance) << c.name << ": off by " << value - c.value;
    }
    if (!accepted) {
      EXPECT_FALSE(why.empty()) << c.name << ": refused without a reason";
    }
  }
}

TEST(Units, PeriodAxisAndStep) {
  // A step's day is a fraction of the Besselian year of 365.242198781 days, while a period's day
  // is 1/365.25 of a year. So "1d" is about 0.00273790927 as a step and 0.00273785079 as a period,
  // and the tolerance of 1e-18 tells them apart.
  const Real kDay = 1 / 365.242198781;
  // The parsers check the form and the unit, not whether the value makes sense: a period of -10 is
  // accepted. Units are case-sensitive and belong to their quantity, so "10D" and a period in mas
  // are refused, and a step takes no centuries although a period does. The e of "1e2" is read as
  // an exponent, not as a unit.
  const UnitCase cases[] = {
      {"period default years", ParsePeriod, "79.91", true, 79.91, 0},
      {"period years", ParsePeriod, "79.91y", true, 79.91, 0},
      {"period years with blank", ParsePeriod, "79.91 y", true, 79.91, 0},
      {"period days", ParsePeriod, "3652.5d", true, 10, 1e-14},
      {"period one day", ParsePeriod, "1d", true, 1 / 365.25, 1e-18},
      {"step one day", ParseStep, "1d", true, kDay, 1e-18},
      {"period centuries", ParsePeriod, "1.5c", true, 150, 1e-12},
      {"period negative", ParsePeriod, "-10", true, -10, 0},
      {"period exponent, no unit", ParsePeriod, "1e2", true, 100, 0},
      {"period unknown unit", ParsePeriod, "10x", false, 0, 0},
      {"period unit of axis", ParsePeriod, "10mas", false, 0, 0},
      {"period unit alone", ParsePeriod, "d", false, 0, 0},
      {"period upper-case unit", ParsePeriod, "10D", false, 0, 0},
      {"period unit first", ParsePeriod, "d10", false, 0, 0},
      {"axis default arcsec", ParseAxis, "17.57", true, 17.57, 0},
      {"axis arcsec", ParseAxis, "17.57arcsec", true, 17.57, 0},
      {"axis mas", ParseAxis, "250mas", true, 0.25, 1e-16},
      {"axis mas with blank", ParseAxis, "1000 mas", true, 1, 1e-16},
      {"axis arcmin", ParseAxis, "1.5arcmin", true, 90, 1e-13},
      {"axis unknown unit", ParseAxis, "3as", false, 0, 0},
      {"axis not a number", ParseAxis, "x mas", false, 0, 0},
      {"step years", ParseStep, "0.25", true, 0.25, 0},
      {"step years with unit", ParseStep, "0.25y", true, 0.25, 0},
      {"step days", ParseStep, "10d", true, 10 * kDay, 1e-17},
      {"step centuries refused", ParseStep, "1c", false, 0, 0},
      {"step nan", ParseStep, "nan", false, 0, 0},
  };
  ExpectUnitCases(cases);
}

TEST(Units, MilliarcsecondsAreTheNearestDoubleOfTheArcseconds) {
  // Catalogue axes such as 17.5 mas must give exactly the double that
  // 0.0175 arcsec gives, so that both spellings yield identical rows.
  for (const char* mas : {"1", "17.5", "250", "3.141", "999.999", "12345.678", "0.001"}) {
    Real from_mas, magnitude;
    std::string why;
    ASSERT_TRUE(ParseAxis(std::string(mas) + "mas", from_mas, why)) << mas;
    ASSERT_TRUE(ParseReal(mas, magnitude));
    // A single division rounds once. Multiplying by 0.001 would add the error of 0.001 itself,
    // which no double holds exactly, and could land on a neighbouring double.
    EXPECT_EQ(from_mas, magnitude / 1000) << mas << " mas";
  }
  Real a, b;
  std::string why;
  ASSERT_TRUE(ParseAxis("17.5mas", a, why));
  ASSERT_TRUE(ParseAxis("0.0175", b, why));
  // 17.5 is exact in binary, so the one rounding of 17.5 / 1000 gives the double nearest to
  // 0.0175, the same one the arcsecond spelling is read as.
  EXPECT_EQ(a, b);
}

TEST(Units, UnknownUnitIsNamedWithTheChoices) {
  Real value;
  std::string why;
  ASSERT_FALSE(ParsePeriod("10yr", value, why));
  // The reason is a phrase without the name of the quantity, and it lists just the units that this
  // parser takes.
  EXPECT_EQ(why, "a number with an unknown unit 'yr' (use d, y or c)");
}

TEST(Units, RightAscensionAndDeclination) {
  // A right ascension in parts is in hours and is multiplied by 15, while a bare number is already
  // in degrees: 06:30 is 6.5 hours, so 97.5, but 219.9 stays 219.9. The range includes 0 and
  // excludes 24h. A declination must lie strictly inside the poles, and in "-00:30" the sign has
  // to outlive the zero degrees to give -0.5.
  const UnitCase cases[] = {
      {"ra sexagesimal", ParseRightAscension, "14:39:36.5", true, 219.9020833333, 1e-9},
      {"ra blanks", ParseRightAscension, "14 39 36.5", true, 219.9020833333, 1e-9},
      {"ra hours and minutes", ParseRightAscension, "06:30", true, 97.5, 1e-12},
      {"ra degrees", ParseRightAscension, "219.9", true, 219.9, 0},
      {"ra zero", ParseRightAscension, "00:00:00", true, 0, 0},
      {"ra 24h", ParseRightAscension, "24:00:00", false, 0, 0},
      {"ra 360 degrees", ParseRightAscension, "360", false, 0, 0},
      {"ra 60 minutes", ParseRightAscension, "12:60:00", false, 0, 0},
      {"ra signed", ParseRightAscension, "-01:00:00", false, 0, 0},
      {"ra fraction before last", ParseRightAscension, "12:30.5:10", false, 0, 0},
      {"ra four fields", ParseRightAscension, "1:2:3:4", false, 0, 0},
      {"ra empty field", ParseRightAscension, "12::30", false, 0, 0},
      {"ra word", ParseRightAscension, "east", false, 0, 0},
      {"dec negative", ParseDeclination, "-60:50:02", true, -60.8338888889, 1e-9},
      {"dec positive sign", ParseDeclination, "+38:47:01", true, 38.7836111111, 1e-9},
      {"dec sign on zero degrees", ParseDeclination, "-00:30", true, -0.5, 0},
      {"dec degrees", ParseDeclination, "-60.5", true, -60.5, 0},
      {"dec pole", ParseDeclination, "+90:00:00", false, 0, 0},
      {"dec below pole", ParseDeclination, "-90", false, 0, 0},
      {"dec 60 seconds", ParseDeclination, "10:00:60", false, 0, 0},
      {"dec sign inside", ParseDeclination, "10:-5:00", false, 0, 0},
  };
  ExpectUnitCases(cases);
}

TEST(Units, RightAscensionAndDeclinationWithTheMarksOfTheirParts) {
  const Real kSiriusRa = (6 + 45 / 60.0 + 8.9 / 3600.0) * 15;
  // The minus stands outside the sum because the sign belongs to the whole angle: -16d42m58s is
  // about -16.7161, not -16 plus 42 minutes.
  const Real kSiriusDec = -(16 + 42 / 60.0 + 58 / 3600.0);
  // Marked parts must run from the largest unit down without a gap or a repeat, each with its
  // mark, and only the last may have a fraction: 6h45.5m is (6 + 45.5 / 60) * 15 = 101.375. The
  // marks also fix the unit, so 6.75h is hours where a bare 6.75 would be degrees. Minutes and
  // seconds stay below 60 even where the sum would be a plain angle.
  const UnitCase cases[] = {
      {"ra h m s", ParseRightAscension, "6h45m08.9s", true, kSiriusRa, 1e-9},
      {"ra with blanks", ParseRightAscension, " 6h 45m 08.9s ", true, kSiriusRa, 1e-9},
      {"ra blanks before the marks", ParseRightAscension, "6 h 45 m 08.9 s", true, kSiriusRa, 1e-9},
      {"ra h m", ParseRightAscension, "6h45m", true, 101.25, 1e-12},
      {"ra fraction of minutes", ParseRightAscension, "6h45.5m", true, 101.375, 1e-12},
      {"ra decimal hours", ParseRightAscension, "6.75h", true, 101.25, 1e-12},
      {"ra just below 24h", ParseRightAscension, "23h59m59.9s", true, 359.999583333, 1e-9},
      {"ra 24h", ParseRightAscension, "24h", false, 0, 0},
      {"ra 60 minutes", ParseRightAscension, "6h60m", false, 0, 0},
      {"ra 60 seconds", ParseRightAscension, "6h45m60s", false, 0, 0},
      {"ra signed", ParseRightAscension, "-6h45m", false, 0, 0},
      {"ra fraction before last", ParseRightAscension, "6.5h45m", false, 0, 0},
      {"ra minutes skipped", ParseRightAscension, "6h08s", false, 0, 0},
      {"ra out of order", ParseRightAscension, "45m6h", false, 0, 0},
      {"ra part twice", ParseRightAscension, "6h45m10m", false, 0, 0},
      {"ra last part without mark", ParseRightAscension, "6h45m08.9", false, 0, 0},
      {"ra mark alone", ParseRightAscension, "h", false, 0, 0},
      {"ra marks of degrees", ParseRightAscension, "6d45m", false, 0, 0},
      {"ra colon and marks", ParseRightAscension, "6:45m", false, 0, 0},
      {"dec d m s", ParseDeclination, "-16d42m58s", true, kSiriusDec, 1e-9},
      {"dec degree, prime, double prime", ParseDeclination, "-16\u00b042\u203258\u2033", true, kSiriusDec, 1e-9},
      {"dec ASCII minutes and seconds", ParseDeclination, "-16\u00b042'58\"", true, kSiriusDec, 1e-9},
      {"dec with blanks", ParseDeclination, "-16d 42m 58s", true, kSiriusDec, 1e-9},
      {"dec plus sign", ParseDeclination, "+38d47m01s", true, 38.7836111111, 1e-9},
      {"dec sign on zero degrees", ParseDeclination, "-0d30m", true, -0.5, 0},
      {"dec sign on the whole of a fraction", ParseDeclination, "-0\u00b030.5'", true, -30.5 / 60, 1e-15},
      {"dec decimal degrees", ParseDeclination, "-16.5\u00b0", true, -16.5, 0},
      {"dec degrees and minutes", ParseDeclination, "45d30m", true, 45.5, 0},
      {"dec pole", ParseDeclination, "90d", false, 0, 0},
      {"dec beyond the pole", ParseDeclination, "-89d60m", false, 0, 0},
      {"dec 60 seconds", ParseDeclination, "10d0m60s", false, 0, 0},
      {"dec sign inside", ParseDeclination, "10d-5m", false, 0, 0},
      {"dec fraction before last", ParseDeclination, "10.5d5m", false, 0, 0},
      {"dec marks of hours", ParseDeclination, "10h5m", false, 0, 0},
      {"dec seconds without minutes", ParseDeclination, "10\u00b058\u2033", false, 0, 0},
      {"dec exponent in a part", ParseDeclination, "1e1d", false, 0, 0},
  };
  ExpectUnitCases(cases);
}

TEST(Units, MarkedPartsExplainTheirRefusal) {
  struct Case {
    UnitParser parse;
    const char* text;
    const char* why;
  };
  // Each text breaks one rule, and the whole phrase is compared. A text of the wrong shape is
  // answered with an example for its own coordinate, in hours or in degrees.
  const Case cases[] = {
      {ParseRightAscension, "6h45", "not a value like 6h45m08.9s"},
      {ParseRightAscension, "6h60m", "a value with minutes or seconds of 60 or more"},
      {ParseRightAscension, "6.5h30m", "a value with a fraction before its last part"},
      {ParseRightAscension, "-1h", "signed, and a right ascension has no sign"},
      {ParseRightAscension, "24h", "outside 0h to 24h (0 to 360 degrees)"},
      {ParseDeclination, "-16x42m", "not a value like -16d42m58s"},
      {ParseDeclination, "95d", "not strictly between -90 and +90 degrees"},
  };
  for (const Case& c : cases) {
    Real value;
    std::string why;
    EXPECT_FALSE(c.parse(c.text, value, why)) << c.text;
    EXPECT_EQ(why, c.why) << c.text;
  }
}

// --- the precession of the position angle ------------------------------------

struct PrecessionCase {
  const char* name;
  // The position is in degrees, the right ascension too, not in hours. The years are counted from
  // the equinox and are negative before it.
  Real ra, dec, years;
  Real expected;  // degrees
};

TEST(Precession, SignAndSize) {
  // alpha Centauri (RA 14h39m36.5s, Dec -60d50m02s): sin(ra) < 0, sec(dec)
  // about 2.05, so theta falls by 0.00733 degrees a year.
  const Real ra_acen = 219.90208333333334, dec_acen = -60.833888888888886;
  // The yearly rate in degrees is 0.00557 * sin(ra) / cos(dec), with the angles turned to radians
  // for the library functions. Here it is about 0.00557 * -0.6415 / 0.4874 = -0.00733.
  const Real per_year_acen = 0.00557 * std::sin(ra_acen * M_PI / 180) / std::cos(dec_acen * M_PI / 180);
  // Apart from the yearly rate of alpha Centauri, the expected values are written out as numbers,
  // so they do not lean on the formula above. At declination 60 the cosine is 0.5, which doubles
  // 0.00557 to 0.01114.
  const PrecessionCase cases[] = {
      {"alpha Cen, 20 years on", ra_acen, dec_acen, 20, -0.146633},
      {"alpha Cen, 20 years back", ra_acen, dec_acen, -20, 0.146633},
      {"alpha Cen, per year", ra_acen, dec_acen, 1, per_year_acen},
      {"RA 6h on the equator: the whole rate", 90, 0, 10, 0.0557},
      {"RA 18h on the equator: the rate reversed", 270, 0, 10, -0.0557},
      {"RA 0h: no change", 0, 45, 100, 0},
      {"Dec +60 doubles the rate", 90, 60, 1, 0.01114},
      {"at the equinox itself", 123, 45, 0, 0},
  };
  for (const PrecessionCase& c : cases) {
    Real got = PositionAnglePrecession(c.ra, c.dec, c.years);
    EXPECT_NEAR(got, c.expected, 2e-5) << c.name << ": got " << got;
  }
}

// --- dates and the one conversion --------------------------------------------

struct ConversionCase {
  const char* name;
  // A Julian date here, but a Modified Julian Date in the cases of
  // ModifiedJulianDateOfABesselianYear, which reuses this type.
  Real jd;
  Real besselian;
};

TEST(Epochs, JulianDateAndBesselianYearBothWays) {
  // The year is 1900 + (JD - 2415020.31352) / 365.242198781. For J2000.0 that is 36524.68648 days
  // after B1900.0, or 100.0012775 Besselian years, so J2000.0 is not the Besselian year 2000.
  const ConversionCase cases[] = {
      {"B1900.0", 2415020.31352, 1900.0},
      {"J2000.0", 2451545.0, 2000.0012775136651},
      {"B1950.0", 2433282.42345905, 1950.0},
      {"one Besselian year after B1900", 2415385.555718781, 1901.0},
      {"B2026.5", 2415020.31352 + 126.5 * 365.242198781, 2026.5},
  };
  for (const ConversionCase& c : cases) {
    Real besselian = BesselianYearFromJulianDate(c.jd);
    EXPECT_NEAR(besselian, c.besselian, 1e-11) << c.name << ": off by " << besselian - c.besselian;
    Real jd = JulianDateFromBesselianYear(c.besselian);
    // Doubles near 2.4 million are about 4.7e-10 apart, so a Julian date in days cannot be held
    // much closer than this tolerance.
    EXPECT_NEAR(jd, c.jd, 2e-9) << c.name << ": off by " << jd - c.jd << " days";
    // There and back loses no more than the last bits of a Julian date.
    EXPECT_NEAR(JulianDateFromBesselianYear(BesselianYearFromJulianDate(c.jd)), c.jd, 1e-9)
        << c.name;
  }
}

struct CivilCase {
  const char* name;
  int year, month, day;
  // Seconds since midnight of that day.
  Real seconds;
  Real jd;
};

TEST(Epochs, CalendarDatesToJulianDates) {
  // A Julian day starts at noon, so midnight gives a fraction of .5 and 43200 seconds bring
  // J2000.0 to a whole number. For 21:30 the 77400 seconds are 0.8958333 of a day, added to
  // 2461396.5. The year 1900 has no leap day although 4 divides it.
  const CivilCase cases[] = {
      {"Unix epoch", 1970, 1, 1, 0, 2440587.5},
      {"J2000.0", 2000, 1, 1, 43200, 2451545.0},
      {"MJD zero", 1858, 11, 17, 0, 2400000.5},
      {"a leap day", 2024, 2, 29, 0, 2460369.5},
      {"the day after it", 2024, 3, 1, 0, 2460370.5},
      {"end of a century not leap", 1900, 3, 1, 0, 2415079.5},
      {"2026-12-22T21:30", 2026, 12, 22, 77400, 2461397.3958333333},
      {"before 1600", 1582, 10, 15, 0, 2299160.5},
  };
  for (const CivilCase& c : cases) {
    Real jd = JulianDateFromCivil(c.year, c.month, c.day, c.seconds);
    EXPECT_NEAR(jd, c.jd, 1e-9) << c.name << ": off by " << jd - c.jd << " days";
  }
}

struct EpochCase {
  const char* text;
  bool accepted;
  // The Besselian year, whichever form the text was written in.
  Real year;
};

TEST(Epochs, EveryWrittenForm) {
  const Real j2000 = 2000.0012775136651;
  // A bare number and the B form are Besselian years as they stand; the other forms pass through a
  // Julian date. J2000.5 is therefore half a Julian year, 182.625 days, after JD 2451545. A date
  // without a time is midnight. Months, days and times need two digits each and must exist: 24:00,
  // a 60th second and 29 February 2025 are refused, not carried over.
  const EpochCase cases[] = {
      {"2000", true, 2000},
      {"1980.5", true, 1980.5},
      {"-500.25", true, -500.25},
      {"B1950.0", true, 1950},
      {"JD2451545.0", true, j2000},
      {"jd2451545", true, j2000},
      {"JD 2451545.0", true, j2000},
      {"MJD51544.5", true, j2000},
      {"J2000.0", true, j2000},
      {"J2000.5", true, BesselianYearFromJulianDate(2451545.0 + 182.625)},
      {"2000-01-01T12:00", true, j2000},
      {"2000-01-01T12:00:00", true, j2000},
      {"2000-01-01 12:00:00.0Z", true, j2000},
      {"2026-12-22", true, BesselianYearFromJulianDate(2461396.5)},
      {"2026-12-22T21:30", true, BesselianYearFromJulianDate(2461397.3958333333)},
      {"2024-02-29", true, BesselianYearFromJulianDate(2460369.5)},
      {"2025-02-29", false, 0},
      {"2026-13-01", false, 0},
      {"2026-00-10", false, 0},
      {"2026-12-32", false, 0},
      {"2026-12-22T24:00", false, 0},
      {"2026-12-22T21:60", false, 0},
      {"2026-12-22T21:3", false, 0},
      {"2026-12-22T21:30:60", false, 0},
      {"2026-12-22X21:30", false, 0},
      {"2026-1-2", false, 0},
      {"JD", false, 0},
      {"JDx", false, 0},
      {"MJD", false, 0},
      {"MJD-", false, 0},
      {"J", false, 0},
      {"yesterday", false, 0},
      {"nan", false, 0},
      {"", false, 0},
      {"JD1e400", false, 0},
  };
  for (const EpochCase& c : cases) {
    Real year = -999;
    std::string why;
    bool accepted = ParseEpoch(c.text, year, why);
    EXPECT_EQ(accepted, c.accepted) << "'" << c.text << "' " << why;
    if (accepted && c.accepted) {
      EXPECT_NEAR(year, c.year, 1e-11) << "'" << c.text << "': off by " << year - c.year;
    }
    if (!accepted) {
      EXPECT_FALSE(why.empty()) << "'" << c.text << "'";
    }
  }
}

TEST(Epochs, ModifiedJulianDateIsJulianDateLessHalfAMillionDays) {
  for (Real mjd : {0.0, 15019.81352, 51544.5, 61396.896, -1000.25}) {
    Real from_mjd, from_jd;
    std::string why;
    ASSERT_TRUE(ParseEpoch("MJD" + ShortestRealText(mjd), from_mjd, why)) << mjd;
    // ShortestRealText writes digits that read back to the same double, so the two texts lose
    // nothing. The offset is 2400000.5 days, and the sum can round, which is why the years are
    // compared with a tolerance.
    ASSERT_TRUE(ParseEpoch("JD" + ShortestRealText(mjd + 2400000.5), from_jd, why)) << mjd;
    EXPECT_NEAR(from_mjd, from_jd, 1e-11) << "MJD " << mjd;
  }
}

// "now" is the time the caller read from the clock; the catalogue reads
// no clock, so without one it is no epoch.
TEST(Epochs, NowIsTheTimeTheCallerGives) {
  Real year = 0;
  std::string why;
  // The null pointer stands for the warning, which is not wanted here, and the last argument is
  // the current time as a Besselian year. The word is taken in either case and with blanks around
  // it.
  ASSERT_TRUE(ParseEpoch(" Now ", year, why, nullptr, 2026.25)) << why;
  EXPECT_EQ(year, 2026.25);
  // Called without a time, the same word is refused with a reason of its own, so the caller can
  // tell it from a misspelt date.
  EXPECT_FALSE(ParseEpoch("now", year, why));
  EXPECT_EQ(why, "now, which is no epoch here");
  // The clock's count starts at 1970-01-01T00:00Z, JD 2440587.5, and a
  // Besselian year of seconds later is one year on.
  EXPECT_EQ(BesselianYearOfUnixSeconds(0), BesselianYearFromJulianDate(2440587.5));
  // 86400 seconds times 365.242198781 days is one Besselian year. The long double suffixes keep
  // the product from being rounded to a double first.
  EXPECT_NEAR(BesselianYearOfUnixSeconds(86400.0L * 365.242198781L) - BesselianYearOfUnixSeconds(0), 1, 1e-12);
}

struct WarningCase {
  const char* text;
  bool accepted;
  const char* warning;  // "" for none
};

TEST(Epochs, ALargeBareNumberIsAYearWithAWarning) {
  // The warning needs a bare number whose size is above 100000, whatever its sign: 100000 itself
  // passes quietly and 100000.5 does not. A prefix states what is meant and silences it. The text
  // is quoted as written but without its outer blanks, so 2.46e6 is not spelled out.
  const WarningCase cases[] = {
      {"2460000.5", true, "2460000.5 is taken as a year; write JD2460000.5 for a Julian date"},
      {" \t2460000.5  ", true, "2460000.5 is taken as a year; write JD2460000.5 for a Julian date"},
      {"100000.5", true, "100000.5 is taken as a year; write JD100000.5 for a Julian date"},
      {"-150000", true, "-150000 is taken as a year; write JD-150000 for a Julian date"},
      {"2.46e6", true, "2.46e6 is taken as a year; write JD2.46e6 for a Julian date"},
      {"100000", true, ""},
      {"-100000", true, ""},
      {"2026.5", true, ""},
      {"B2460000.5", true, ""},
      {"JD2460000.5", true, ""},
      {"MJD60000.5", true, ""},
      {"J150000", true, ""},
      {"2460000.5x", false, ""},
  };
  for (const WarningCase& c : cases) {
    Real year = -999;
    // The old text shows that ParseEpoch empties the warning when there is none to give, also when
    // it refuses the epoch.
    std::string why, warning = "left from before";
    EXPECT_EQ(ParseEpoch(c.text, year, why, &warning), c.accepted) << "'" << c.text << "' " << why;
    EXPECT_EQ(warning, c.warning) << "'" << c.text << "'";
  }
  // The year is the number as written, warning or not.
  Real year = 0;
  std::string why, warning;
  ASSERT_TRUE(ParseEpoch("2460000.5", year, why, &warning));
  EXPECT_EQ(year, 2460000.5);
}

struct IsoCase {
  const char* parsed;  // as ParseEpoch reads it
  const char* text;    // as IsoDateText writes it
};

TEST(Epochs, IsoDateTextRoundsToTheSecondAndReadsBack) {
  // A year near 2000 is held in steps of about 2.3e-13, some 7 microseconds, so a whole second
  // rarely comes back exact. Rounding to the nearest second hides this, while cutting off could
  // show 21:30:14 for 21:30:15. The rounding has to come before the split into date and time, or
  // 23:59:59.6 would become a 60th second instead of the next day.
  const IsoCase cases[] = {
      {"2025-06-01", "2025-06-01T00:00:00"},
      {"2026-12-22T21:30:15", "2026-12-22T21:30:15"},
      {"2026-12-22T21:30", "2026-12-22T21:30:00"},
      {"2000-01-01T12:00", "2000-01-01T12:00:00"},
      {"1900-02-28", "1900-02-28T00:00:00"},
      {"1900-03-01", "1900-03-01T00:00:00"},
      {"2000-02-29", "2000-02-29T00:00:00"},
      {"2100-03-01", "2100-03-01T00:00:00"},
      {"2024-12-31T23:59:59", "2024-12-31T23:59:59"},
      {"1582-10-15T06:07:08", "1582-10-15T06:07:08"},
      {"0001-01-01", "0001-01-01T00:00:00"},
      {"9999-12-31T23:59:59", "9999-12-31T23:59:59"},
      // Close to midnight: up into the next day, over the month and the
      // year, and by the leap-day rules of the turn of the centuries.
      {"2026-12-22T23:59:59.4", "2026-12-22T23:59:59"},
      {"2026-12-22T23:59:59.6", "2026-12-23T00:00:00"},
      {"1999-12-31T23:59:59.6", "2000-01-01T00:00:00"},
      {"1900-02-28T23:59:59.7", "1900-03-01T00:00:00"},
      {"2000-02-28T23:59:59.7", "2000-02-29T00:00:00"},
      {"2000-02-29T23:59:59.7", "2000-03-01T00:00:00"},
      {"2100-02-28T23:59:59.9", "2100-03-01T00:00:00"},
      {"JD2451545.0", "2000-01-01T12:00:00"},
      {"MJD0", "1858-11-17T00:00:00"},
      // Years beyond 0 to 9999 in the expanded form, a sign and more digits.
      {"+012345-06-01", "+012345-06-01T00:00:00"},
      {"+010000-01-01T00:00:00Z", "+010000-01-01T00:00:00"},
      {"-000001-12-31T23:59:59", "-000001-12-31T23:59:59"},
      {"-004713-11-24T12:00", "-004713-11-24T12:00:00"},
      {"+1000000-02-29", "+1000000-02-29T00:00:00"},
      {"+2026-12-22", "2026-12-22T00:00:00"},
  };
  for (const IsoCase& c : cases) {
    Real year;
    std::string why;
    ASSERT_TRUE(ParseEpoch(c.parsed, year, why)) << c.parsed << ": " << why;
    const std::string text = IsoDateText(year);
    EXPECT_EQ(text, c.text) << c.parsed;
    // The text is read and written once more, because equal texts are what matters here; the two
    // years may differ by less than the rounding.
    Real again;
    ASSERT_TRUE(ParseEpoch(text, again, why)) << text << ": " << why;
    EXPECT_EQ(IsoDateText(again), text) << "does not read back: " << text;
  }
}

struct FarDateCase {
  int year, month, day;
  Real seconds;
  const char* text;
};

TEST(Epochs, IsoDateTextWritesYearsBeyondFourDigitsWithASign) {
  // Years are counted with a year 0, so -1 is the year before it. From 10000 on, and below 0, the
  // text has a sign and at least six digits, which keeps it apart from the four-digit form.
  const FarDateCase cases[] = {
      {0, 2, 29, 0, "0000-02-29T00:00:00"},  // year 0 is a leap year
      {-1, 12, 31, 86399, "-000001-12-31T23:59:59"},
      {-4713, 11, 24, 43200, "-004713-11-24T12:00:00"},  // JD 0
      {10000, 1, 1, 0, "+010000-01-01T00:00:00"},
      {1000000, 3, 1, 0, "+1000000-03-01T00:00:00"},
  };
  for (const FarDateCase& c : cases) {
    // The year is built from the calendar fields and not with ParseEpoch, so the writer is tested
    // apart from the reader before the text is read back.
    Real year = BesselianYearFromJulianDate(JulianDateFromCivil(c.year, c.month, c.day, c.seconds));
    EXPECT_EQ(IsoDateText(year), c.text) << c.year;
    Real again;
    std::string why;
    ASSERT_TRUE(ParseEpoch(c.text, again, why)) << c.text << ": " << why;
    EXPECT_EQ(IsoDateText(again), c.text) << "does not read back";
  }
  // An expanded year needs its sign and at least four digits; a bare
  // negative number is still a year.
  for (const char* refused : {"+123-01-01", "012345-06-01", "+0000000000001-01-01", "-12345-13-01"}) {
    Real year;
    std::string why;
    // In turn these have too few digits, no sign, too many digits, and a month 13 behind a
    // well-formed year.
    EXPECT_FALSE(ParseEpoch(refused, year, why)) << refused;
  }
  Real year;
  std::string why;
  // With no month and day after it, the minus is the sign of a number and not the start of an
  // expanded date.
  ASSERT_TRUE(ParseEpoch("-4000", year, why)) << why;
  EXPECT_EQ(year, -4000);
  EXPECT_EQ(IsoDateText(NAN), "nan");
  EXPECT_EQ(IsoDateText(INFINITY), "inf");
  EXPECT_EQ(IsoDateText(-INFINITY), "-inf");
  // The value is finite but far beyond what can be turned into a calendar date, so a phrase is
  // given in place of one.
  EXPECT_EQ(IsoDateText(1e300), "out of range");
  EXPECT_EQ(IsoDateText(-1e300), "out of range");
}

TEST(Epochs, ModifiedJulianDateOfABesselianYear) {
  // The second column holds Modified Julian Dates here: each is the Julian date less 2400000.5, as
  // 51544.5 is for 2451545.0.
  const ConversionCase cases[] = {
      {"B1900.0", 15019.81352, 1900.0},
      {"J2000.0", 51544.5, 2000.0012775136651},
      {"MJD zero", 0, BesselianYearFromJulianDate(2400000.5)},
      {"2026-12-22T21:30", 61396.8958333333, BesselianYearFromJulianDate(2461397.3958333333)},
  };
  for (const ConversionCase& c : cases) {
    Real mjd = ModifiedJulianDateFromBesselianYear(c.besselian);
    EXPECT_NEAR(mjd, c.jd, 1e-9) << c.name << ": off by " << mjd - c.jd << " days";
  }
  // Kept to the digits that a Julian date would round away: the MJD of a
  // year differs from its JD less 2400000.5 only in those.
  Real year = 2026.123456789;
  // Doubles near 61000 are about 7e-12 days apart, against 4.7e-10 near 2.46 million. Taking the
  // MJD from the rounded Julian date would lose those digits, so the two are only expected to
  // agree within the coarser step.
  EXPECT_NEAR(ModifiedJulianDateFromBesselianYear(year), JulianDateFromBesselianYear(year) - 2400000.5,
              1e-9);
}

TEST(Units, ValuesBeyondTheRangeOfARealAreRefused) {
  // Rounding a long double that is too large for a Real gives infinity with its sign. The parsers
  // below must turn such a result into a refusal and not hand infinity on.
  EXPECT_EQ(RoundToReal(1e309L), INFINITY);
  EXPECT_EQ(RoundToReal(-1e309L), -INFINITY);
  EXPECT_EQ(RoundToReal(0.1L), 0.1);
  Real value;
  std::string why;
  // The number alone fits a double; the factor 100 for centuries takes it to 1e310. In the same
  // way 1e307 arcminutes are 6e308 arcseconds, above the largest double of about 1.797693e308.
  EXPECT_FALSE(ParsePeriod("1e308c", value, why));
  EXPECT_EQ(why, "out of range");
  EXPECT_FALSE(ParseAxis("1e307arcmin", value, why));
  // The number is just below the largest double, but a Julian year is longer than a Besselian one
  // by a factor of about 1.0000214, so the converted year would be near 1.79773e308 and no longer
  // fits.
  EXPECT_FALSE(ParseEpoch("J1.79769e308", value, why));
  EXPECT_EQ(why, "out of range");
  EXPECT_FALSE(ParseRightAscension("1e308:00", value, why));
}

TEST(ShortestRealText, ReadsBackExactly) {
  // 2000.3000000000002 needs all 17 digits to be told from its neighbours; the last two values try
  // very small and very large exponents.
  for (Real value : {2000.0, 0.1, 2000.3000000000002, 1.0831950034567891, -1e-300, 6.02e23}) {
    Real back;
    std::string text = ShortestRealText(value);
    ASSERT_TRUE(ParseReal(text, back)) << text;
    EXPECT_EQ(back, value) << text;
  }
  EXPECT_EQ(ShortestRealText(2000), "2000");
  // Always writing 17 digits would also read back exactly but would give 0.10000000000000001, so
  // this checks that the text is short as well.
  EXPECT_EQ(ShortestRealText(0.1), "0.1");
}

}  // namespace
