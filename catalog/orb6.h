// The Sixth Catalog of Orbits of Visual Binary Stars (ORB6), read line by
// line into records: pure parsing, no files, no printing.
//
// Two layouts are read, told apart by their header:
//   - one line per orbit, the catalogue's text version (its header row
//     names the fields "PPPP.PPPPPP*" ... "PNGFILE");
//   - two lines per orbit and a blank line, the formatted listing (its
//     header row names them "ppppp.pppppp*" ... "REF....."): the values,
//     then under each its formal error.
// A file without a header (lines picked out of the catalogue) is read by
// the length of its first orbit line: a line of the text version reaches
// column 234 (the grade), a first line of the listing ends by column 167.
//
// Values are kept as the catalogue writes them, with their unit letters;
// Orb6PeriodYears and the like convert. A value not known ("." or blank) is
// NaN.
#pragma once

#include <string>
#include <string_view>

#include "base/real.h"

enum class Orb6Layout { kUnknown, kOneLine, kTwoLine };

// One orbit of the catalogue.
struct Orb6Orbit {
  int line = 0;  // of its (first) line in the file, from 1

  // Designations, trimmed; empty when the catalogue gives none.
  std::string wds;          // "06451-1643"
  std::string discoverer;   // without components, runs of blanks as one: "AGC 1", "STF1821"
  std::string components;   // "AB", "Ba,Bb"; empty when none
  std::string ads, hd, hip; // the number as written, a suffix letter kept: "48915", "100831B"

  // Place, J2000, from the first 18 columns "hhmmss.ss+ddmmss.s".
  std::string ra_dec;  // as written
  Real ra = 0;         // degrees, [0, 360)
  Real dec = 0;        // degrees, [-90, 90]

  // Magnitudes of the components with the letters written after them
  // ("k", "v", "v?"); NaN when not given.
  Real magnitude1 = 0, magnitude2 = 0;
  std::string magnitude1_flags, magnitude2_flags;

  // The seven elements, each with its formal error in the same unit (NaN
  // when the catalogue gives none). Units as flagged:
  //   period_unit     'm' minutes, 'h' hours, 'd' days, 'y' years, 'c' centuries
  //   axis_unit       'a' arcseconds, 'm' milliarcseconds, 'M' arcminutes,
  //                   'u' microarcseconds
  //   periastron_unit 'd' truncated Julian date (JD - 2,400,000), 'm' modified
  //                   Julian date (JD - 2,400,000.5), 'y' Besselian year,
  //                   'c' centuries (hundreds of years)
  // Angles in degrees.
  Real period = 0, period_error = 0;
  char period_unit = 'y';
  Real axis = 0, axis_error = 0;
  char axis_unit = 'a';
  Real inclination = 0, inclination_error = 0;
  Real node = 0, node_error = 0;
  char node_flag = ' ';  // '*' the ascending node is known, 'q' quadrant changed, ' '
  Real periastron = 0, periastron_error = 0;
  char periastron_unit = 'y';
  Real eccentricity = 0, eccentricity_error = 0;
  Real longitude = 0, longitude_error = 0;  // of periastron, omega
  char longitude_flag = ' ';                // 'q' quadrant changed, ' '

  std::string equinox;       // the EQNX column as written ("2000", "1950"); empty when blank
  int last_observation = 0;  // year of the last observation used; 0 when not given
  int grade = 0;             // 1 definitive .. 5 indeterminate, 7 incomplete, 8, 9; 0 when blank
  bool note = false;         // the catalogue has a note on this orbit
  std::string reference;     // "BdH2017"
  std::string plot_file;     // the one-line layout's orbit plot file name; empty otherwise

  // The elements the catalogue writes as '.' (not known: mostly
  // spectroscopic or interferometric orbits), "semimajor axis a,
  // inclination i"; empty when all seven are given. Their values are NaN.
  std::string missing;
  // What could not be read of the optional columns and was taken as not
  // known ("formal error of eccentricity e: '--.' is not a number; taken as
  // not known"); empty when everything was read.
  std::string warning;
};

// All seven elements are given: the orbit can be computed.
inline bool Orb6Complete(const Orb6Orbit& orbit) { return orbit.missing.empty(); }

// Grades 8 (interferometric orbit) and 9 (astrometric orbit, the axis that
// of the photocentre) give no position angle and separation of the pair.
inline bool Orb6HasThetaRho(const Orb6Orbit& orbit) { return orbit.grade != 8 && orbit.grade != 9; }

// "AGC 1AB": the discoverer with its components; the WDS designation when
// the catalogue gives no discoverer.
std::string Orb6Name(const Orb6Orbit& orbit);

// A line (or pair of lines) that cannot be used.
struct Orb6BadLine {
  int line = 0;              // from 1
  std::string designation;   // "00114+5850 SKW 1Aa,Ab SKW2005"; what the line gives of it
  std::string reason;        // "no time of periastron T ('.')"
};

// Reads the catalogue a line at a time, so that memory does not grow with
// the file. Feed each line in order (without its line end; a carriage
// return left at its end is dropped), then Finish once. Each call completes
// at most one orbit or one bad line.
class Orb6Parser {
 public:
  enum class Result { kNothing, kOrbit, kBadLine };

  Result Feed(std::string_view line);
  // The end of the text: an orbit of the listing still waiting for its
  // second line is complete without it.
  Result Finish();

  // The orbit or bad line the last Feed or Finish completed. After a bad
  // line, orbit() still holds the designations that line gives (WDS,
  // discoverer and components, ADS, HD, HIP, reference), so that a search
  // can tell that the orbit it wanted is there but cannot be used.
  const Orb6Orbit& orbit() const { return orbit_; }
  const Orb6BadLine& bad_line() const { return bad_; }

  Orb6Layout layout() const { return layout_; }
  int lines_read() const { return line_number_; }

 private:
  Result ReadOneLine(std::string_view line, int number);
  Result ReadTwoLines(std::string_view first, std::string_view second, int number);
  Result Outcome(bool good, int number);

  Orb6Layout layout_ = Orb6Layout::kUnknown;
  bool header_seen_ = false;
  int line_number_ = 0;
  bool has_pending_ = false;
  std::string pending_;  // a first line of the listing waiting for its errors
  int pending_line_ = 0;
  std::string why_;
  Orb6Orbit orbit_;
  Orb6BadLine bad_;
};

// The elements in the program's units, converted from the catalogue's
// (a period in days over 365.25 days to the year, as the catalogue
// converts). The time of periastron as a Julian date or a year is left to
// the caller's epoch arithmetic: Orb6PeriastronJulianDate is set for 'd'
// and 'm', Orb6PeriastronYear for 'y' and 'c'.
Real Orb6PeriodYears(const Orb6Orbit& orbit);  // years
Real Orb6AxisArcsec(const Orb6Orbit& orbit);   // arcseconds
// True with `jd` when T is a date ('d', 'm'); false with `year` (Besselian
// years) when it is a year ('y', 'c').
bool Orb6PeriastronIsJulianDate(const Orb6Orbit& orbit, Real& jd, Real& year);

// The orbit's equinox: the EQNX column, 2000 when it is blank. False with
// `problem` ("the equinox '2222' is not a year from 1800 to 2026; 2000 is
// used") when the column holds anything but a whole year from 1800 to
// `present_year`; `year` is then 2000.
bool Orb6Equinox(const Orb6Orbit& orbit, int present_year, Real& year, std::string& problem);

// The year of a reference code ("BdH2017" 2017, "Tok2023a" 2023), and its
// letter after the year (0 when none); 0 for a code without a year.
int Orb6ReferenceYear(const std::string& reference, char* letter = nullptr);
