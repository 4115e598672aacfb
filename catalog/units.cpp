#include "catalog/units.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace {

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Splits "12.5 mas" or "12.5mas" into the number and the unit after it.
void SplitNumberAndUnit(std::string_view text, std::string_view& number, std::string_view& unit) {
  text = Trim(text);
  size_t end = text.size();
  while (end > 0 && ((text[end - 1] >= 'a' && text[end - 1] <= 'z') ||
                     (text[end - 1] >= 'A' && text[end - 1] <= 'Z')))
    --end;
  // An exponent's e belongs to the number, not to a unit ("1e3" has none).
  if (end < text.size() && end > 0 && IsDigit(text[end - 1]) &&
      (text[end] == 'e' || text[end] == 'E') && end + 1 == text.size())
    end = text.size();
  number = Trim(text.substr(0, end));
  unit = text.substr(end);
}

struct Unit {
  std::string_view name;
  // The number times `multiply` divided by `divide` is in the program's
  // unit; a division keeps 250 mas exactly the double nearest 0.25.
  long double multiply;
  long double divide;
};

// A number with an optional unit from `units` (the first is the default).
bool ParseWithUnit(std::string_view text, const Unit* units, size_t count,
                   std::string_view unit_names, Real& value, std::string& why) {
  std::string_view number, unit;
  SplitNumberAndUnit(text, number, unit);
  Real magnitude;
  if (!ParseReal(number, magnitude)) {
    why = WhyNotAReal(number);
    if (why != "out of range") why += ", with or without a unit " + std::string(unit_names);
    return false;
  }
  for (size_t k = 0; k < count; ++k) {
    if (unit.empty() || unit == units[k].name) {
      const Unit& chosen = unit.empty() ? units[0] : units[k];
      value = RoundToReal(magnitude * chosen.multiply / chosen.divide);
      if (!std::isfinite(value)) {
        why = "out of range";
        return false;
      }
      return true;
    }
  }
  why = "a number with an unknown unit '" + std::string(unit) + "' (use " + std::string(unit_names) + ")";
  return false;
}

// Sexagesimal "a:b:c" (or "a b c", or "a:b") into a non-negative value in
// the unit of the first field; the sign, if any, is returned apart.
bool ParseSexagesimal(std::string_view text, bool& negative, Real& value, std::string& why) {
  text = Trim(text);
  negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  Real fields[3] = {0, 0, 0};
  int count = 0;
  while (true) {
    size_t cut = text.find_first_of(": ");
    std::string_view field = text.substr(0, cut);
    if (count == 3 || field.empty() || field.front() == '+' || field.front() == '-' ||
        !ParseReal(field, fields[count])) {
      why = "not a sexagesimal value";
      return false;
    }
    ++count;
    if (cut == std::string_view::npos) break;
    text.remove_prefix(cut + 1);
  }
  // Whole degrees (or hours) and minutes before the last field.
  for (int k = 0; k + 1 < count; ++k) {
    if (fields[k] != std::trunc(fields[k])) {
      why = "a sexagesimal value with a fraction before its last field";
      return false;
    }
  }
  for (int k = 1; k < count; ++k) {
    if (fields[k] >= 60) {
      why = "a sexagesimal value with minutes or seconds of 60 or more";
      return false;
    }
  }
  value = RoundToReal(fields[0] + fields[1] / 60.0L + fields[2] / 3600.0L);
  return true;
}

// The spellings of the marks that end the three parts of an angle written
// with units ("6h45m08.9s", "-16°42′58″"), for the first, second and third
// part; an empty spelling ends the list.
using PartMarks = std::string_view[3][3];

constexpr PartMarks kHourMarks = {{"h"}, {"m"}, {"s"}};
// U+00B0 degree, U+2032 prime and U+2033 double prime in UTF-8, and their
// ASCII stand-ins.
constexpr PartMarks kDegreeMarks = {
    {"d", "\xC2\xB0"}, {"m", "\xE2\x80\xB2", "'"}, {"s", "\xE2\x80\xB3", "\""}};

// The part whose mark starts `text`, with the mark's length; -1 for none.
int PartOfMark(std::string_view text, const PartMarks& marks, size_t& length) {
  for (int part = 0; part < 3; ++part) {
    for (std::string_view mark : marks[part]) {
      if (!mark.empty() && text.substr(0, mark.size()) == mark) {
        length = mark.size();
        return part;
      }
    }
  }
  return -1;
}

bool HasPartMarks(std::string_view text, const PartMarks& marks) {
  size_t length;
  for (size_t k = 0; k < text.size(); ++k)
    if (PartOfMark(text.substr(k), marks, length) >= 0) return true;
  return false;
}

// An angle written with the marks of its parts: the first part, then
// optionally the second and the third in that order, blanks allowed around
// each, only the last with a fraction ("6h45m08.9s", "6h45.5m", "6.75h").
// A non-negative value in the unit of the first part; the sign, if any, is
// returned apart. `like` is an example for the refusal.
bool ParseMarkedParts(std::string_view text, const PartMarks& marks, const char* like,
                      bool& negative, Real& value, std::string& why) {
  text = Trim(text);
  negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  Real parts[3] = {0, 0, 0};
  int last = -1;
  why = std::string("not a value like ") + like;
  while (!text.empty()) {
    size_t digits = 0;
    while (digits < text.size() && (IsDigit(text[digits]) || text[digits] == '.')) ++digits;
    Real number;
    if (last == 2 || digits == 0 || !ParseReal(text.substr(0, digits), number)) return false;
    text = Trim(text.substr(digits));
    size_t length = 0;
    if (PartOfMark(text, marks, length) != last + 1) return false;
    parts[++last] = number;
    text = Trim(text.substr(length));
  }
  if (last < 0) return false;
  for (int k = 0; k < last; ++k) {
    if (parts[k] != std::trunc(parts[k])) {
      why = "a value with a fraction before its last part";
      return false;
    }
  }
  for (int k = 1; k <= last; ++k) {
    if (parts[k] >= 60) {
      why = "a value with minutes or seconds of 60 or more";
      return false;
    }
  }
  value = RoundToReal(parts[0] + parts[1] / 60.0L + parts[2] / 3600.0L);
  return true;
}

bool IsSexagesimal(std::string_view text) {
  return Trim(text).find_first_of(": ") != std::string_view::npos;
}

}  // namespace

namespace {

enum class RealReading { kRead, kNotANumber, kOutOfRange };

RealReading ReadReal(std::string_view text, Real& value) {
  if (text.empty()) return RealReading::kNotANumber;
  // from_chars takes no plus sign; a sign must be followed by a digit or a
  // point, which also shuts out "+-1".
  size_t first = 0;
  if (text.front() == '+') {
    text.remove_prefix(1);
  } else if (text.front() == '-') {
    first = 1;
  }
  if (first >= text.size() || !(IsDigit(text[first]) || text[first] == '.'))
    return RealReading::kNotANumber;
  // Digits and a point, then an optional exponent: nothing else (no "inf",
  // "nan" or hexadecimal).
  for (size_t k = first; k < text.size(); ++k) {
    char c = text[k];
    if (!(IsDigit(c) || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-'))
      return RealReading::kNotANumber;
  }
  Real parsed;
  auto result = std::from_chars(text.data(), text.data() + text.size(), parsed,
                                std::chars_format::general);
  if (result.ptr != text.data() + text.size()) return RealReading::kNotANumber;
  if (result.ec == std::errc::result_out_of_range) return RealReading::kOutOfRange;
  if (result.ec != std::errc() || !std::isfinite(parsed)) return RealReading::kNotANumber;
  value = parsed;
  return RealReading::kRead;
}

}  // namespace

bool ParseReal(std::string_view text, Real& value) {
  return ReadReal(text, value) == RealReading::kRead;
}

std::string WhyNotAReal(std::string_view text) {
  Real ignored;
  return ReadReal(Trim(text), ignored) == RealReading::kOutOfRange ? "out of range" : "not a number";
}

bool ParseTrimmedReal(std::string_view text, Real& value) { return ParseReal(Trim(text), value); }

bool ParsePeriod(std::string_view text, Real& years, std::string& why) {
  static const Unit kUnits[] = {{"y", 1, 1}, {"d", 1, kDaysPerJulianYear}, {"c", 100, 1}};
  return ParseWithUnit(text, kUnits, 3, "d, y or c", years, why);
}

bool ParseAxis(std::string_view text, Real& arcsec, std::string& why) {
  static const Unit kUnits[] = {{"arcsec", 1, 1}, {"mas", 1, 1000}, {"arcmin", 60, 1}};
  if (!ParseWithUnit(text, kUnits, 3, "mas, arcsec or arcmin", arcsec, why)) return false;
  if (arcsec < 0) {
    why = "negative; a semimajor axis is 0 or more";
    return false;
  }
  arcsec = arcsec + 0.0;  // -0 is 0: no separation prints as -0
  return true;
}

bool ParseSeparation(std::string_view text, Real& arcsec, std::string& why) {
  static const Unit kUnits[] = {{"arcsec", 1, 1}, {"mas", 1, 1000}, {"arcmin", 60, 1}};
  if (!ParseWithUnit(text, kUnits, 3, "mas, arcsec or arcmin", arcsec, why)) return false;
  if (arcsec < 0) {
    why = "negative; a separation is 0 or more";
    return false;
  }
  arcsec = arcsec + 0.0;
  return true;
}

bool ParseStep(std::string_view text, Real& years, std::string& why) {
  static const Unit kUnits[] = {{"y", 1, 1}, {"d", 1, kDaysPerYear}};
  return ParseWithUnit(text, kUnits, 2, "y or d", years, why);
}

bool ParseRightAscension(std::string_view text, Real& degrees, std::string& why) {
  Real value;
  const bool marked = HasPartMarks(text, kHourMarks);
  if (marked || IsSexagesimal(text)) {
    bool negative;
    if (marked ? !ParseMarkedParts(text, kHourMarks, "6h45m08.9s", negative, value, why)
               : !ParseSexagesimal(text, negative, value, why))
      return false;
    if (negative) {
      why = "signed, and a right ascension has no sign";
      return false;
    }
    value = RoundToReal(value * 15.0L);  // hours to degrees
  } else if (!ParseTrimmedReal(text, value)) {
    why = "not hh:mm:ss.s nor a number of degrees";
    return false;
  }
  if (!(value >= 0 && value < 360)) {
    why = "outside 0h to 24h (0 to 360 degrees)";
    return false;
  }
  degrees = value;
  return true;
}

bool ParseDeclination(std::string_view text, Real& degrees, std::string& why) {
  Real value;
  const bool marked = HasPartMarks(text, kDegreeMarks);
  if (marked || IsSexagesimal(text)) {
    bool negative;
    if (marked ? !ParseMarkedParts(text, kDegreeMarks, "-16d42m58s", negative, value, why)
               : !ParseSexagesimal(text, negative, value, why))
      return false;
    if (negative) value = -value;
  } else if (!ParseTrimmedReal(text, value)) {
    why = "not +dd:mm:ss nor a number of degrees";
    return false;
  }
  if (!(value > -90 && value < 90)) {
    why = "not strictly between -90 and +90 degrees";
    return false;
  }
  degrees = value;
  return true;
}

bool ParseElementError(int element, std::string_view text, Real& error, std::string& why) {
  size_t first = text.find_first_not_of(" \t");
  size_t last = text.find_last_not_of(" \t");
  std::string_view trimmed =
      first == std::string_view::npos ? std::string_view() : text.substr(first, last - first + 1);
  if (trimmed.empty() || trimmed == ".") {
    error = 0;
    return true;
  }
  // A minus sign is read as the rest's, so that a negative axis error is
  // refused as an error, not as an axis.
  const bool minus = trimmed[0] == '-';
  if (minus) {
    trimmed.remove_prefix(1);
    if (trimmed.empty() || trimmed[0] == '-' || trimmed[0] == '+' || trimmed[0] == ' ') {
      why = "not a number";
      return false;
    }
  }
  Real value = 0;
  bool read;
  switch (element) {
    case 0:
      read = ParsePeriod(trimmed, value, why);
      break;
    case 1:
      read = ParseStep(trimmed, value, why);
      break;
    case 3:
      read = ParseAxis(trimmed, value, why);
      break;
    default:
      read = ParseTrimmedReal(trimmed, value);
      if (!read) why = WhyNotAReal(trimmed);
      break;
  }
  if (!read) return false;
  if (minus) value = -value;
  if (value < 0) {
    why = "negative; an error is 0 or more";
    return false;
  }
  error = value + 0.0;  // -0 is 0
  return true;
}
