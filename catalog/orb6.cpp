#include "catalog/orb6.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "orbit/element_check.h"

namespace {

constexpr Real kUnknown = std::numeric_limits<Real>::quiet_NaN();

// Columns of a field, 1-based and inclusive as the catalogue's ruler counts
// them. The numeric fields of a layout cover every column from the end of
// the field before them, so that a number written a column early (the
// catalogue has some) is still read, and a stray character between two
// fields makes its field unreadable instead of being passed over.
struct Span {
  int first, last;
};

std::string_view Field(std::string_view line, Span span) {
  size_t first = static_cast<size_t>(span.first - 1);
  if (first >= line.size()) return {};
  return line.substr(first, static_cast<size_t>(span.last - span.first + 1));
}

char Letter(std::string_view line, int column) {
  size_t at = static_cast<size_t>(column - 1);
  return at < line.size() ? line[at] : ' ';
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }

// A decimal number as the catalogue writes them: [+|-]digits[.[digits]] or
// [+|-].digits, blanks around it.
enum class Number { kValue, kUnknown, kNotANumber };

Number ReadNumber(std::string_view text, Real& value) {
  text = Trimmed(text);
  if (text.empty() || text == ".") {
    value = kUnknown;
    return Number::kUnknown;
  }
  std::string_view body = text;
  if (body.front() == '+' || body.front() == '-') body.remove_prefix(1);
  size_t digits = 0, points = 0;
  for (char c : body) {
    if (IsDigit(c)) {
      ++digits;
    } else if (c == '.') {
      ++points;
    } else {
      return Number::kNotANumber;
    }
  }
  if (digits == 0 || points > 1) return Number::kNotANumber;
  // from_chars takes no plus sign.
  if (text.front() == '+') text.remove_prefix(1);
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return Number::kNotANumber;
  return Number::kValue;
}

// A text field trimmed, runs of blanks inside made one.
void Collapse(std::string_view text, std::string& out) {
  out.clear();
  text = Trimmed(text);
  bool blank = false;
  for (char c : text) {
    if (IsBlank(c)) {
      blank = true;
      continue;
    }
    if (blank) out += ' ';
    blank = false;
    out += c;
  }
}

// A catalogue number (ADS, HD, HIP): "." or blank is none.
void ReadIdentifier(std::string_view text, std::string& out) {
  text = Trimmed(text);
  if (text == ".") text = {};
  out.assign(text.data(), text.size());
}

// Components start where the catalogue's designations put them (column 38,
// after the seven columns of the discoverer code and number) when a capital
// letter is there: "AGC   1AB", "STF1821Ba,Bb", "zet2AqrAa,P". Names that run
// past column 37 keep their components right after their last digit
// ("HD 202206AB", "GJ 699Aa1,P") or after a blank when they name two of
// them ("V819 Her Ba,Bb"); anything else is the name alone ("BD+34 5002",
// "Sgr A*,S2").
bool IsComponentText(std::string_view text) {
  if (text.empty() || !IsUpper(text.front())) return false;
  for (char c : text)
    if (!(IsDigit(c) || (c >= 'a' && c <= 'z') || IsUpper(c) || c == ',' || c == '-' || c == '?'))
      return false;
  return true;
}

void SplitDiscoverer(std::string_view field, std::string& discoverer, std::string& components) {
  std::string_view head = field.substr(0, std::min<size_t>(7, field.size()));
  std::string_view tail = field.size() > 7 ? field.substr(7) : std::string_view();
  if (!tail.empty() && IsUpper(tail.front()) && !Trimmed(head).empty() && head.back() != ',') {
    Collapse(head, discoverer);
    Collapse(tail, components);
    return;
  }
  std::string whole;
  Collapse(field, whole);
  components.clear();
  for (size_t p = 3; p < whole.size(); ++p) {
    if (IsDigit(whole[p - 1]) && IsComponentText(std::string_view(whole).substr(p))) {
      discoverer = whole.substr(0, p);
      components = whole.substr(p);
      return;
    }
  }
  size_t blank = whole.rfind(' ');
  if (blank != std::string::npos) {
    std::string_view last = std::string_view(whole).substr(blank + 1);
    if (last.find(',') != std::string_view::npos && IsComponentText(last)) {
      components.assign(last.data(), last.size());
      discoverer = whole.substr(0, blank);
      return;
    }
  }
  discoverer = whole;
}

// A magnitude: its number and the letters around it ("5.8 k", "7.31v?").
void ReadMagnitude(std::string_view text, Real& value, std::string& flags) {
  flags.clear();
  std::string number;
  for (char c : Trimmed(text)) {
    if (IsDigit(c) || c == '.' || c == '-' || c == '+') {
      number += c;
    } else if (!IsBlank(c)) {
      flags += c;
    }
  }
  if (ReadNumber(number, value) != Number::kValue) value = kUnknown;
}

// "hhmmss.ss+ddmmss.s" in degrees.
bool ReadPlace(std::string_view text, Real& ra, Real& dec) {
  if (text.size() < 18) return false;
  auto two = [&](size_t at, int& out) {
    if (!IsDigit(text[at]) || !IsDigit(text[at + 1])) return false;
    out = (text[at] - '0') * 10 + (text[at + 1] - '0');
    return true;
  };
  int hours, minutes, degrees, arcmin;
  Real seconds, arcsec;
  char sign = text[9];
  if (!two(0, hours) || !two(2, minutes) || (sign != '+' && sign != '-') || !two(10, degrees) ||
      !two(12, arcmin))
    return false;
  if (ReadNumber(text.substr(4, 5), seconds) != Number::kValue ||
      ReadNumber(text.substr(14, 4), arcsec) != Number::kValue)
    return false;
  if (hours > 23 || minutes > 59 || !(seconds >= 0 && seconds < 60) || degrees > 90 || arcmin > 59 ||
      !(arcsec >= 0 && arcsec < 60))
    return false;
  ra = (hours + minutes / 60.0 + seconds / 3600.0) * 15.0;
  dec = degrees + arcmin / 60.0 + arcsec / 3600.0;
  if (dec > 90) return false;
  if (sign == '-') dec = -dec;
  return true;
}

int LeadingYear(std::string_view text) {
  text = Trimmed(text);
  if (text.size() < 4) return 0;
  int year = 0;
  for (size_t k = 0; k < 4; ++k) {
    if (!IsDigit(text[k])) return 0;
    year = year * 10 + (text[k] - '0');
  }
  return year;
}

// What a layout has where: the columns of each field, and of the letter
// after a value.
struct Columns {
  Span ra_dec, wds, discoverer, ads, hd, hip, magnitude1, magnitude2;
  Span period, axis, inclination, node, periastron, eccentricity, longitude;
  int period_unit, axis_unit, node_flag, periastron_unit, longitude_flag;
  Span period_error, axis_error, inclination_error, node_error, periastron_error,
      eccentricity_error, longitude_error;
  Span equinox, last_observation, grade, note, reference, plot_file;
};

// The text version, one line per orbit.
constexpr Columns kOneLine = {
    {1, 18}, {19, 29}, {31, 44}, {45, 50}, {51, 57}, {58, 64}, {65, 72}, {73, 79},
    {80, 92}, {105, 114}, {125, 133}, {143, 151}, {162, 174}, {187, 195}, {205, 213},
    93, 115, 152, 175, 214,
    {94, 104}, {116, 124}, {134, 142}, {153, 161}, {176, 186}, {196, 204}, {215, 222},
    {223, 227}, {228, 232}, {233, 234}, {235, 236}, {237, 245}, {246, 400}};

// The formatted listing: the values on the first line; ADS, HIP, the second
// magnitude, the errors under their values and the last observation on the
// second.
constexpr Columns kTwoLineFirst = {
    {1, 18}, {19, 29}, {31, 44}, {0, 0}, {45, 52}, {0, 0}, {53, 60}, {0, 0},
    {61, 73}, {75, 85}, {87, 96}, {97, 106}, {108, 121}, {123, 133}, {134, 142},
    74, 86, 107, 122, 143,
    {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0},
    {144, 148}, {0, 0}, {149, 151}, {152, 153}, {158, 400}, {0, 0}};
constexpr Columns kTwoLineSecond = {
    {0, 0}, {0, 0}, {0, 0}, {34, 40}, {0, 0}, {41, 52}, {0, 0}, {53, 60},
    {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0},
    0, 0, 0, 0, 0,
    {61, 74}, {75, 86}, {87, 96}, {97, 107}, {108, 122}, {123, 133}, {134, 143},
    {0, 0}, {144, 400}, {0, 0}, {0, 0}, {0, 0}, {0, 0}};

struct Element {
  const char* name;
  Span Columns::*span;
  Real Orb6Orbit::*value;
};

const Element kElements[] = {
    {"period P", &Columns::period, &Orb6Orbit::period},
    {"semimajor axis a", &Columns::axis, &Orb6Orbit::axis},
    {"inclination i", &Columns::inclination, &Orb6Orbit::inclination},
    {"node Omega", &Columns::node, &Orb6Orbit::node},
    {"time of periastron T", &Columns::periastron, &Orb6Orbit::periastron},
    {"eccentricity e", &Columns::eccentricity, &Orb6Orbit::eccentricity},
    {"longitude of periastron omega", &Columns::longitude, &Orb6Orbit::longitude}};

const Element kErrors[] = {
    {"period P", &Columns::period_error, &Orb6Orbit::period_error},
    {"semimajor axis a", &Columns::axis_error, &Orb6Orbit::axis_error},
    {"inclination i", &Columns::inclination_error, &Orb6Orbit::inclination_error},
    {"node Omega", &Columns::node_error, &Orb6Orbit::node_error},
    {"time of periastron T", &Columns::periastron_error, &Orb6Orbit::periastron_error},
    {"eccentricity e", &Columns::eccentricity_error, &Orb6Orbit::eccentricity_error},
    {"longitude of periastron omega", &Columns::longitude_error, &Orb6Orbit::longitude_error}};

// An element, or its formal error when not `required`. An element written
// '.' is one the catalogue does not know: named in orbit.missing. A formal
// error that is not a number is taken as not known, with a warning.
bool ReadValue(std::string_view line, const Element& e, const Columns& c, Orb6Orbit& orbit,
               bool required, std::string& why) {
  std::string_view text = Field(line, c.*e.span);
  switch (ReadNumber(text, orbit.*e.value)) {
    case Number::kValue:
      return true;
    case Number::kUnknown:
      if (!required) return true;
      if (Trimmed(text).empty()) {
        why = std::string("no ") + e.name + " (blank)";
        return false;
      }
      orbit.missing += (orbit.missing.empty() ? "" : ", ") + std::string(e.name);
      return true;
    case Number::kNotANumber:
      break;
  }
  std::string what = e.name + std::string(": '") + std::string(Trimmed(text)) + "' is not a number";
  if (!required) {
    orbit.*e.value = kUnknown;
    orbit.warning += (orbit.warning.empty() ? "" : "; ") + std::string("formal error of ") + what +
                     "; taken as not known";
    return true;
  }
  why = what;
  return false;
}

// A unit or flag letter: one of `allowed`; blank only where `blank_ok`.
bool ReadLetter(std::string_view line, int column, const char* what, const char* allowed,
                bool blank_ok, char& out, std::string& why) {
  out = Letter(line, column);
  if (out == ' ' && blank_ok) return true;
  for (const char* a = allowed; *a; ++a)
    if (*a == out) return true;
  std::string list;
  for (const char* a = allowed; *a; ++a) list += std::string(list.empty() ? "" : " ") + *a;
  if (out == ' ')
    why = std::string("no unit for the ") + what + " (" + list + ")";
  else
    why = std::string("unknown ") + (blank_ok ? "flag" : "unit") + " '" + out + "' for the " + what +
          " (" + list + ")";
  return false;
}

// The fields of the first (or only) line.
bool ReadValues(std::string_view line, const Columns& c, Orb6Orbit& o, std::string& why) {
  o.ra_dec.assign(Field(line, c.ra_dec));
  Collapse(Field(line, c.wds), o.wds);
  SplitDiscoverer(Field(line, c.discoverer), o.discoverer, o.components);
  ReadIdentifier(Field(line, c.hd), o.hd);
  ReadMagnitude(Field(line, c.magnitude1), o.magnitude1, o.magnitude1_flags);
  o.equinox.assign(Trimmed(Field(line, c.equinox)));
  Collapse(Field(line, c.reference), o.reference);
  o.note = Trimmed(Field(line, c.note)) == "n" || Trimmed(Field(line, c.note)) == "N";
  if (!ReadPlace(o.ra_dec, o.ra, o.dec)) {
    why = "the place '" + o.ra_dec + "' is not hhmmss.ss+ddmmss.s";
    return false;
  }
  o.missing.clear();
  o.warning.clear();
  for (const Element& e : kElements)
    if (!ReadValue(line, e, c, o, true, why)) return false;
  // An element not known may come without its unit.
  auto unit = [&](Real value, int column, const char* what, const char* allowed, char otherwise,
                  char& out) {
    if (std::isnan(value) && Letter(line, column) == ' ') {
      out = otherwise;
      return true;
    }
    return ReadLetter(line, column, what, allowed, false, out, why);
  };
  if (!unit(o.period, c.period_unit, "period P", "mhdyc", 'y', o.period_unit) ||
      !unit(o.axis, c.axis_unit, "semimajor axis a", "amMu", 'a', o.axis_unit) ||
      !unit(o.periastron, c.periastron_unit, "time of periastron T", "dmyc", 'y', o.periastron_unit) ||
      !ReadLetter(line, c.node_flag, "node Omega", "*q", true, o.node_flag, why) ||
      !ReadLetter(line, c.longitude_flag, "longitude of periastron omega", "q", true,
                  o.longitude_flag, why))
    return false;
  std::string_view grade = Trimmed(Field(line, c.grade));
  if (grade.size() > 1 || (grade.size() == 1 && !(grade[0] >= '1' && grade[0] <= '9'))) {
    why = "the grade '" + std::string(grade) + "' is not 1 to 9";
    return false;
  }
  o.grade = grade.empty() ? 0 : grade[0] - '0';
  // An element the catalogue leaves out ('.', NaN) is no fault here.
  for (const std::string& problem :
       {std::isnan(o.eccentricity) ? "" : EccentricityProblem(o.eccentricity),
        std::isnan(o.period) ? "" : PeriodProblem(o.period), std::isnan(o.axis) ? "" : AxisProblem(o.axis)})
    if (!problem.empty()) {
      why = problem;
      return false;
    }
  return true;
}

// The errors and what else the layout puts with them.
bool ReadErrors(std::string_view line, const Columns& c, Orb6Orbit& o, std::string& why) {
  for (const Element& e : kErrors)
    if (!ReadValue(line, e, c, o, false, why)) return false;
  o.last_observation = LeadingYear(Field(line, c.last_observation));
  return true;
}

void ClearErrors(Orb6Orbit& o) {
  for (const Element& e : kErrors) o.*e.value = kUnknown;
}

bool StartsWithPlace(std::string_view line) {
  return line.size() >= 18 && IsDigit(line[0]) && IsDigit(line[1]) && (line[9] == '+' || line[9] == '-');
}

bool BlankUpTo(std::string_view line, size_t columns) {
  for (size_t k = 0; k < columns && k < line.size(); ++k)
    if (!IsBlank(line[k])) return false;
  return true;
}

}  // namespace

std::string Orb6Name(const Orb6Orbit& orbit) {
  if (orbit.discoverer.empty()) return orbit.wds;
  // "AGC 1AB", "STF1821Ba,Bb" as the catalogue writes them; a blank after a
  // name that ends in a letter: "del Vel Aa,Ab".
  const char last = orbit.discoverer.back();
  if (orbit.components.empty() || IsDigit(last)) return orbit.discoverer + orbit.components;
  return orbit.discoverer + " " + orbit.components;
}

Orb6Parser::Result Orb6Parser::Outcome(bool good, int number) {
  if (good) return Result::kOrbit;
  bad_.line = number;
  std::string text = orbit_.wds;
  for (const std::string& part : {Orb6Name(orbit_), orbit_.reference})
    if (!part.empty() && part != orbit_.wds) text += (text.empty() ? "" : " ") + part;
  bad_.designation = text.empty() ? "(no designation)" : text;
  bad_.reason = why_;
  return Result::kBadLine;
}

Orb6Parser::Result Orb6Parser::ReadOneLine(std::string_view line, int number) {
  orbit_.line = number;
  orbit_.plot_file.clear();
  ReadIdentifier(Field(line, kOneLine.ads), orbit_.ads);
  ReadIdentifier(Field(line, kOneLine.hip), orbit_.hip);
  bool good = ReadValues(line, kOneLine, orbit_, why_);
  if (good) {
    ReadMagnitude(Field(line, kOneLine.magnitude2), orbit_.magnitude2, orbit_.magnitude2_flags);
    good = ReadErrors(line, kOneLine, orbit_, why_);
    orbit_.plot_file.assign(Trimmed(Field(line, kOneLine.plot_file)));
  }
  return Outcome(good, number);
}

Orb6Parser::Result Orb6Parser::ReadTwoLines(std::string_view first, std::string_view second,
                                            int number) {
  orbit_.line = number;
  orbit_.plot_file.clear();
  ReadIdentifier(Field(second, kTwoLineSecond.ads), orbit_.ads);
  ReadIdentifier(Field(second, kTwoLineSecond.hip), orbit_.hip);
  bool good = ReadValues(first, kTwoLineFirst, orbit_, why_);
  if (good) {
    ReadMagnitude(Field(second, kTwoLineSecond.magnitude2), orbit_.magnitude2,
                  orbit_.magnitude2_flags);
    ClearErrors(orbit_);
    orbit_.last_observation = 0;
    if (!second.empty()) good = ReadErrors(second, kTwoLineSecond, orbit_, why_);
  }
  return Outcome(good, number);
}

Orb6Parser::Result Orb6Parser::Feed(std::string_view line) {
  ++line_number_;
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  const bool blank = Trimmed(line).empty();

  if (layout_ == Orb6Layout::kUnknown) {
    // The header row names the fields; the title, the ruler and blank lines
    // before it are passed over.
    if (line.rfind("RA,Dec", 0) == 0) {
      header_seen_ = true;
      if (line.find("PPPP.PPPPPP*") != std::string_view::npos ||
          line.find("PNGFILE") != std::string_view::npos)
        layout_ = Orb6Layout::kOneLine;
      else if (line.find("ppppp.pppppp*") != std::string_view::npos)
        layout_ = Orb6Layout::kTwoLine;
      return Result::kNothing;
    }
    if (!StartsWithPlace(line) || header_seen_) return Result::kNothing;
    layout_ = line.size() >= 234 ? Orb6Layout::kOneLine : Orb6Layout::kTwoLine;
  }

  if (layout_ == Orb6Layout::kOneLine) {
    if (blank) return Result::kNothing;
    return ReadOneLine(line, line_number_);
  }

  // The listing: a first line, then its errors under it.
  if (has_pending_) {
    if (!blank && BlankUpTo(line, 30)) {
      has_pending_ = false;
      return ReadTwoLines(pending_, line, pending_line_);
    }
    // A first line alone (lines picked out of the catalogue): its errors
    // are not known.
    Result result = ReadTwoLines(pending_, {}, pending_line_);
    has_pending_ = !blank;
    if (has_pending_) {
      pending_.assign(line);
      pending_line_ = line_number_;
    }
    return result;
  }
  if (blank) return Result::kNothing;
  if (BlankUpTo(line, 30)) {
    // The second header line, or errors without their values.
    if (line.find("+/-") != std::string_view::npos) return Result::kNothing;
    for (std::string* text : {&orbit_.wds, &orbit_.discoverer, &orbit_.components, &orbit_.ads,
                              &orbit_.hd, &orbit_.hip, &orbit_.reference})
      text->clear();
    bad_ = {line_number_, "(no designation)", "formal errors without the line of values above them"};
    return Result::kBadLine;
  }
  has_pending_ = true;
  pending_.assign(line);
  pending_line_ = line_number_;
  return Result::kNothing;
}

Orb6Parser::Result Orb6Parser::Finish() {
  if (!has_pending_) return Result::kNothing;
  has_pending_ = false;
  return ReadTwoLines(pending_, {}, pending_line_);
}

namespace {

// `value` times 10^`exponent` as the decimal text it reads back from would
// give it: 2.073 mas is then the double nearest 0.002073 arcsec, not the one
// below it that 2.073 / 1000 rounds to.
Real DecimalShift(Real value, int exponent) {
  char digits[40];
  char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  std::string_view written(digits, static_cast<size_t>(end - digits));
  size_t e = written.find('e');
  if (e != std::string_view::npos) {
    int own = 0;
    std::from_chars(written.data() + e + 1 + (written[e + 1] == '+'), written.data() + written.size(), own);
    exponent += own;
    written = written.substr(0, e);
  }
  char text[64];
  int length = std::snprintf(text, sizeof text, "%.*se%d", static_cast<int>(written.size()),
                             written.data(), exponent);
  Real shifted = value;
  if (std::from_chars(text, text + length, shifted).ec != std::errc())
    return value * std::pow(10.0, exponent);  // beyond a double: infinity or 0
  return shifted;
}

}  // namespace

// Conversions by a factor that is not a power of ten are worked at
// extended precision and rounded once.
Real Orb6PeriodYears(const Orb6Orbit& o) {
  const Extended p = o.period;
  switch (o.period_unit) {
    case 'm': return static_cast<Real>(p / (1440.0L * 365.25L));
    case 'h': return static_cast<Real>(p / (24.0L * 365.25L));
    case 'd': return static_cast<Real>(p / 365.25L);
    case 'c': return DecimalShift(o.period, 2);
    default: return o.period;
  }
}

Real Orb6AxisArcsec(const Orb6Orbit& o) {
  const Extended a = o.axis;
  switch (o.axis_unit) {
    case 'm': return DecimalShift(o.axis, -3);
    case 'M': return static_cast<Real>(a * 60.0L);
    case 'u': return DecimalShift(o.axis, -6);
    default: return o.axis;
  }
}

bool Orb6PeriastronIsJulianDate(const Orb6Orbit& o, Real& jd, Real& year) {
  switch (o.periastron_unit) {
    case 'd':
      jd = o.periastron + 2400000.0;
      return true;
    case 'm':
      jd = o.periastron + 2400000.5;
      return true;
    case 'c':
      year = DecimalShift(o.periastron, 2);
      return false;
    default:
      year = o.periastron;
      return false;
  }
}

bool Orb6Equinox(const Orb6Orbit& o, int present_year, Real& year, std::string& problem) {
  year = 2000;
  if (o.equinox.empty()) return true;
  int value = 0;
  bool whole = o.equinox.size() <= 6;
  for (char c : o.equinox) {
    if (!IsDigit(c)) whole = false;
    if (whole) value = value * 10 + (c - '0');
  }
  if (whole && value >= 1800 && value <= present_year) {
    year = value;
    return true;
  }
  problem = "the equinox '" + o.equinox + "' is not a year from 1800 to " +
            std::to_string(present_year) + "; 2000 is used";
  return false;
}

int Orb6ReferenceYear(const std::string& reference, char* letter) {
  if (letter) *letter = 0;
  // The year is the first four digits in a row: "BdH2017", "B__1960c".
  for (size_t k = 0; k + 4 <= reference.size(); ++k) {
    if (IsDigit(reference[k]) && IsDigit(reference[k + 1]) && IsDigit(reference[k + 2]) &&
        IsDigit(reference[k + 3])) {
      if (letter && k + 4 < reference.size()) *letter = reference[k + 4];
      return LeadingYear(std::string_view(reference).substr(k, 4));
    }
  }
  return 0;
}
