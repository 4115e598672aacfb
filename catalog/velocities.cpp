/*
 * Turns the lines of a radial velocity file into Velocity records, one line per call and with no
 * record kept between calls. Each line goes through VelocityReader::Read, where the HeaderLines
 * member decides whether it is skipped, is the header or is a row. In a CSV file the header must
 * be read first, because it fills the table of column positions that the row reader looks up;
 * orbit program lines have fixed places for their words and need no table. Both row readers reset
 * the caller's Velocity before filling it, so it is meaningful only when the returned kind is
 * kVelocity.
 */
#include "catalog/velocities.h"

#include <cmath>

#include "catalog/csv_text.h"
#include "catalog/epochs.h"
#include "catalog/units.h"

namespace {

// These values index both kColumnNames and the reader's field_, so the three must keep the same
// order. field_ is declared with a literal 9 in the header, which has to change along with
// kColumnCount.
enum Column { kEpoch, kJd, kMjd, kRjd, kRv1, kRv1Err, kRv2, kRv2Err, kInstrument, kColumnCount };

const char* const kColumnNames[kColumnCount] = {"epoch", "jd",  "mjd",    "rjd",       "rv1",
                                                "rv1_err", "rv2", "rv2_err", "instrument"};

// Several spellings may lead to one column: "Date", "t" and "epoch" all give kEpoch. A name not in
// the table gives -1.
int ColumnOfName(std::string_view name) {
  struct Alias {
    const char* name;
    int column;
  };
  static const Alias kAliases[] = {{"epoch", kEpoch}, {"date", kEpoch},   {"t", kEpoch},
                                   {"jd", kJd},       {"mjd", kMjd},      {"rjd", kRjd},
                                   {"rv1", kRv1},     {"rv1_err", kRv1Err}, {"rv2", kRv2},
                                   {"rv2_err", kRv2Err}, {"instrument", kInstrument}, {"inst", kInstrument}};
  name = TrimBlanks(name);
  for (const Alias& alias : kAliases)
    if (SameIgnoringCase(name, alias.name)) return alias.column;
  return -1;
}

// The Besselian year of a time stamp of an orbit program's file.
Real YearOfTimeStamp(Real t) {
  if (t >= 2400000) return BesselianYearFromJulianDate(t);
  // The lower bound keeps years apart from day counts: 1991.25 falls through and stays a year,
  // while 51544.5 becomes Julian date 2451544.5.
  if (t >= 10000 && t < 100000) return BesselianYearFromJulianDate(t + 2400000);
  return t;
}

// A velocity and its error from their fields; false with `why`.
bool ReadPair(std::string_view rv_text, std::string_view err_text, const char* rv_name, const char* err_name,
              std::optional<Real>& rv, std::optional<Real>& err, std::string& why) {
  rv_text = TrimBlanks(rv_text);
  err_text = TrimBlanks(err_text);
  // A blank pair succeeds and leaves rv and err untouched, so the caller must pass them in empty.
  // Whether a row may lack both pairs is decided in ReadCsvRow.
  if (rv_text.empty() && err_text.empty()) return true;
  Real v;
  if (rv_text.empty()) {
    why = std::string(err_name) + " is given without " + rv_name;
    return false;
  }
  if (!ParseReal(rv_text, v)) {
    why = std::string(rv_name) + ": '" + std::string(rv_text) + "' is " + WhyNotAReal(rv_text);
    return false;
  }
  Real e;
  if (err_text.empty()) {
    why = std::string(rv_name) + " is given without " + err_name;
    return false;
  }
  if (!ParseReal(err_text, e) || !(e > 0)) {
    why = std::string(err_name) + ": '" + std::string(err_text) + "' is not a positive number";
    return false;
  }
  // Stored only once both texts have passed, so a refused pair never leaves a velocity without its
  // error.
  rv = v;
  err = e;
  return true;
}

// The words of a line separated by blanks and tabs.
std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  // Runs of blanks count as one separator, and trailing blanks end the loop through npos, so no
  // empty word is produced. The words are views into `line` and last only as long as its text.
  for (size_t at = 0; at < line.size();) {
    at = line.find_first_not_of(" \t", at);
    if (at == std::string_view::npos) break;
    size_t end = line.find_first_of(" \t", at);
    if (end == std::string_view::npos) end = line.size();
    words.push_back(line.substr(at, end - at));
    at = end;
  }
  return words;
}

}  // namespace

bool IsOrbitProgramVelocityLine(std::string_view line) {
  const std::vector<std::string_view> words = Words(line);
  // The mark must match in case, unlike CSV column names. The test for no words comes first
  // because back() needs a non-empty vector.
  return !words.empty() && (words.back() == "Va" || words.back() == "Vb");
}

VelocityFormat VelocityFormatOf(const std::string& path) {
  auto ends_with = [&](std::string_view end) {
    // The length is compared first, since for a path shorter than the ending the unsigned
    // subtraction would wrap around.
    return path.size() >= end.size() && SameIgnoringCase(std::string_view(path).substr(path.size() - end.size()), end);
  };
  return ends_with(".inp") || ends_with(".in3") ? VelocityFormat::kOrbitProgram : VelocityFormat::kCsv;
}

VelocityReader::VelocityReader(VelocityFormat format)
    : format_(format), lines_(format == VelocityFormat::kCsv) {
  // With -1 everywhere no column counts as present until ReadHeader has filled the table.
  for (int& f : field_) f = -1;
}

VelocityLine VelocityReader::Read(std::string_view line, int number, Velocity& velocity) {
  VelocityLine out;
  switch (lines_.Take(line, number)) {
    case HeaderLines::Kind::kNothing:
      return out;
    case HeaderLines::Kind::kFileProblem:
      out.kind = VelocityLineKind::kFileProblem;
      out.problem = lines_.FileProblem();
      return out;
    case HeaderLines::Kind::kHeader:
      out = ReadHeader(line);
      // ReadHeader knows only the reason; lines_.Refuse gets it with the line number, and the text
      // it returns is what the caller sees.
      if (out.kind == VelocityLineKind::kFileProblem) out.problem = lines_.Refuse(number, out.problem);
      return out;
    case HeaderLines::Kind::kRow:
      break;
  }
  if (format_ == VelocityFormat::kOrbitProgram) return ReadOrbitProgramLine(line, number, velocity);
  return ReadCsvRow(line, number, velocity);
}

VelocityLine VelocityReader::ReadHeader(std::string_view line) {
  VelocityLine out;
  std::vector<std::string> fields;
  if (!lines_.HeaderFields(line, fields, out.problem) ||
      !NameColumns(fields, ColumnOfName, kColumnNames, kColumnCount, field_, out.problem)) {
    out.kind = VelocityLineKind::kFileProblem;
    return out;
  }
  // Each comparison adds 0 or 1, so a header with both jd and mjd gives 2 and is refused: the row
  // reader would otherwise have two sources for one epoch.
  const int epochs = (field_[kEpoch] >= 0) + (field_[kJd] >= 0) + (field_[kMjd] >= 0) + (field_[kRjd] >= 0);
  const bool pair1 = field_[kRv1] >= 0 && field_[kRv1Err] >= 0;
  const bool pair2 = field_[kRv2] >= 0 && field_[kRv2Err] >= 0;
  // A lone half is refused even beside a complete pair: rv1, rv1_err and rv2 without rv2_err makes
  // half2 true.
  const bool half1 = (field_[kRv1] >= 0) != (field_[kRv1Err] >= 0);
  const bool half2 = (field_[kRv2] >= 0) != (field_[kRv2Err] >= 0);
  out.kind = VelocityLineKind::kHeader;
  if (epochs != 1) {
    out.kind = VelocityLineKind::kFileProblem;
    out.problem = epochs == 0 ? "the header names no epoch column (epoch, date, jd, mjd or rjd)"
                              : "the header names more than one epoch column (epoch, date, jd, mjd, rjd)";
  } else if (half1 || half2 || !(pair1 || pair2)) {
    out.kind = VelocityLineKind::kFileProblem;
    out.problem = "the header needs rv1 and rv1_err, or rv2 and rv2_err, or both pairs";
  }
  return out;
}

VelocityLine VelocityReader::ReadCsvRow(std::string_view line, int number, Velocity& velocity) const {
  VelocityLine out;
  // Set up front so that each early return below reports a problem; only the last step changes it
  // to kVelocity.
  out.kind = VelocityLineKind::kProblem;
  velocity = Velocity{};
  velocity.line = number;
  std::vector<std::string> fields;
  if (!lines_.RowFields(line, fields, out.problem)) return out;
  // A column the header lacks, or one past the end of this row, reads as empty. The view points
  // into `fields` and must not outlive it.
  auto field = [&](int column) -> std::string_view {
    const int at = field_[column];
    return at >= 0 && at < static_cast<int>(fields.size()) ? std::string_view(fields[at]) : std::string_view();
  };
  // The epoch, in whichever column the header names.
  for (int column : {kEpoch, kJd, kMjd, kRjd}) {
    if (field_[column] < 0) continue;
    const std::string_view text = TrimBlanks(field(column));
    if (text.empty()) {
      out.problem = std::string(kColumnNames[column]) + " is empty";
      return out;
    }
    if (column == kEpoch) {
      std::string why;
      if (!ParseEpoch(text, velocity.epoch, why, &out.warning, now_)) {
        out.problem = "epoch: '" + std::string(text) + "' is " + why;
        return out;
      }
      if (!out.warning.empty()) out.warning = "epoch: " + out.warning;
    } else {
      Real day;
      if (!ParseReal(text, day)) {
        out.problem = std::string(kColumnNames[column]) + ": '" + std::string(text) + "' is " + WhyNotAReal(text);
        return out;
      }
      // Brings each day count to a full Julian date: MJD 51544.5 and RJD 51545 both become
      // 2451545.0.
      const Real offset = column == kJd ? 0 : column == kMjd ? 2400000.5 : 2400000;
      velocity.epoch = BesselianYearFromJulianDate(day + offset);
    }
  }
  if (!std::isfinite(velocity.epoch)) {
    out.problem = "the epoch is out of range";
    return out;
  }
  if (!ReadPair(field(kRv1), field(kRv1Err), "rv1", "rv1_err", velocity.rv1, velocity.rv1_err, out.problem) ||
      !ReadPair(field(kRv2), field(kRv2Err), "rv2", "rv2_err", velocity.rv2, velocity.rv2_err, out.problem))
    return out;
  // Needed because ReadPair accepts a blank pair; one star's velocity is enough.
  if (!velocity.rv1 && !velocity.rv2) {
    out.problem = "no velocity: rv1 and rv2 are both empty";
    return out;
  }
  velocity.instrument = std::string(TrimBlanks(field(kInstrument)));
  if (velocity.instrument.size() > kMaxInstrumentName) {
    out.problem = "the instrument's name is longer than " + std::to_string(kMaxInstrumentName) + " characters";
    return out;
  }
  out.kind = VelocityLineKind::kVelocity;
  return out;
}

VelocityLine VelocityReader::ReadOrbitProgramLine(std::string_view line, int number, Velocity& velocity) const {
  VelocityLine out;
  // Only a line that ends in the star's mark is a velocity.
  if (!IsOrbitProgramVelocityLine(line)) return out;
  const std::vector<std::string_view> words = Words(line);
  const bool secondary = words.back() == "Vb";
  velocity = Velocity{};
  velocity.line = number;
  out.kind = VelocityLineKind::kProblem;
  // The star's mark is counted too: "51545 -12.3 0.4 Va" has four words, and a weight before the
  // mark makes five.
  if (words.size() != 4 && words.size() != 5) {
    out.problem = "a velocity line needs TIME RV ERR [WEIGHT] " + std::string(words.back());
    return out;
  }
  // The weight starts at 1 so that a line without one is not dropped by the zero test below.
  Real t, rv, err, weight = 1;
  if (!ParseReal(words[0], t)) {
    out.problem = "the time '" + std::string(words[0]) + "' is " + WhyNotAReal(words[0]);
    return out;
  }
  if (!ParseReal(words[1], rv)) {
    out.problem = "the velocity '" + std::string(words[1]) + "' is " + WhyNotAReal(words[1]);
    return out;
  }
  if (!ParseReal(words[2], err) || !(err > 0)) {
    out.problem = "the error '" + std::string(words[2]) + "' is not a positive number";
    return out;
  }
  if (words.size() == 5 && (!ParseReal(words[3], weight) || weight < 0)) {
    out.problem = "the weight '" + std::string(words[3]) + "' is not a number of at least 0";
    return out;
  }
  // Comes after the number checks, so a line of weight 0 with an unreadable velocity is still
  // reported as a problem.
  if (weight == 0) {
    out.kind = VelocityLineKind::kNothing;
    return out;
  }
  velocity.epoch = YearOfTimeStamp(t);
  // The test on t itself is needed because YearOfTimeStamp returns a negative number unchanged, as
  // a finite year.
  if (!(t > 0) || !std::isfinite(velocity.epoch)) {
    out.problem = "the time '" + std::string(words[0]) + "' is not a positive date";
    return out;
  }
  (secondary ? velocity.rv2 : velocity.rv1) = rv;
  (secondary ? velocity.rv2_err : velocity.rv1_err) = err;
  out.kind = VelocityLineKind::kVelocity;
  return out;
}

// Results are appended, so whatever the vectors already hold stays. A bad row is noted and reading
// goes on, while a file problem stops at once and leaves what was gathered before it.
bool ParseVelocitiesText(std::string_view text, VelocityFormat format, std::vector<Velocity>& velocities,
                         std::vector<std::string>& problems, std::string& file_problem) {
  VelocityReader reader(format);
  const std::vector<std::string_view> lines = TextLines(text);
  for (size_t k = 0; k < lines.size(); ++k) {
    Velocity v;
    VelocityLine got = reader.Read(lines[k], static_cast<int>(k + 1), v);
    if (got.kind == VelocityLineKind::kFileProblem) {
      file_problem = got.problem;  // with its line
      return false;
    }
    if (got.kind == VelocityLineKind::kProblem) problems.push_back(std::to_string(k + 1) + ": " + got.problem);
    if (got.kind == VelocityLineKind::kVelocity) velocities.push_back(v);
  }
  return true;
}
