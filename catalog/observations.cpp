/*
 * Turns lines of double-star measurements into Observation records, one line at a time. Read
 * examines lines in file order until one of them settles the layout (an .inp file, a header row or
 * plain columns); from then on it passes each line to ParseRow. ParseRow is const and works from
 * the stored layout, star test and current time, which is why it can run apart from Read. A header
 * that cannot be used is remembered and returned for every later line. ParseObservationsText
 * drives the whole sequence over a text held in memory.
 */
#include "catalog/observations.h"

#include <algorithm>
#include <cmath>

#include "catalog/csv_text.h"
#include "catalog/epochs.h"
#include "catalog/units.h"
#include "catalog/velocities.h"
#include "orbit/orbitutil.h"

namespace {

// Names of the columns in messages, in the order of ObservationColumn.
const char* const kColumnNames[] = {"epoch",  "theta", "rho",       "weight",  "method",
                                    "reference", "name", "theta_err", "rho_err"};

constexpr const char* kBadQuote = "a quoted field that is not closed, or text after its closing quote";
constexpr const char* kNeeded = "(it needs epoch, theta and rho, or date, pa and sep)";

// The column a header field names, -1 for none.
int ColumnOfName(std::string_view name) {
  struct Alias {
    const char* name;
    int column;
  };
  static const Alias kAliases[] = {
      {"epoch", kObsEpoch},         {"date", kObsEpoch},        {"t", kObsEpoch},
      {"theta", kObsTheta},         {"pa", kObsTheta},          {"rho", kObsRho},
      {"sep", kObsRho},             {"weight", kObsWeight},     {"method", kObsMethod},
      {"reference", kObsReference}, {"ref", kObsReference},     {"name", kObsName},
      {"star", kObsName},           {"theta_err", kObsThetaErr}, {"rho_err", kObsRhoErr}};
  name = TrimBlanks(name);
  for (const Alias& alias : kAliases)
    if (SameIgnoringCase(name, alias.name)) return alias.column;
  return -1;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsUnitWord(std::string_view word) {
  return word == "mas" || word == "arcsec" || word == "arcmin";
}

// A test of shape on a few positions, enough to tell "2020-05-01" from a plain year; whether it is
// a real date is left to ParseEpoch.
bool IsDateWord(std::string_view word) {
  return word.size() == 10 && IsDigit(word[0]) && IsDigit(word[3]) && word[4] == '-' &&
         word[7] == '-';
}

bool IsTimeWord(std::string_view word) {
  return word.size() >= 5 && IsDigit(word[0]) && IsDigit(word[1]) && word[2] == ':';
}

// Fields separated by runs of blanks and tabs, with the values written apart
// from their unit, prefix or time joined again.
void SplitBlanks(std::string_view line, std::vector<std::string>& fields) {
  fields.clear();
  size_t k = 0;
  while (true) {
    while (k < line.size() && (line[k] == ' ' || line[k] == '\t')) ++k;
    if (k >= line.size()) break;
    size_t end = k;
    while (end < line.size() && line[end] != ' ' && line[end] != '\t') ++end;
    std::string_view word = line.substr(k, end - k);
    k = end;
    // The first word has nothing before it to join. Joining keeps the field indices fixed: without
    // it "JD 2459000.5 120 0.5" would have four fields, and theta would be read from the Julian
    // date.
    if (!fields.empty()) {
      std::string& before = fields.back();
      if (IsUnitWord(word)) {
        before += word;
        continue;
      }
      if (SameIgnoringCase(before, "JD") || SameIgnoringCase(before, "MJD")) {
        before += word;
        continue;
      }
      // "2020-05-01" and "21:30" become "2020-05-01T21:30". The joined field is no longer ten
      // characters long, so a second time after it stays a field of its own.
      if (IsTimeWord(word) && IsDateWord(before)) {
        before += 'T';
        before += word;
        continue;
      }
    }
    fields.emplace_back(word);
  }
}

bool SplitFields(std::string_view line, char separator, std::vector<std::string>& fields) {
  // Splitting at blanks knows no quotes and cannot fail; the false result comes from the CSV
  // branch alone.
  if (separator == ' ') {
    SplitBlanks(line, fields);
    return true;
  }
  return SplitCsvLine(line, fields, separator);
}

// Characters, not bytes: a UTF-8 continuation byte starts none.
size_t Characters(const std::string& text) {
  size_t count = 0;
  // A two-byte letter such as C3 A9 counts once: C3 masked with C0 gives C0, A9 gives 80.
  for (unsigned char c : text) count += (c & 0xC0) != 0x80;
  return count;
}

bool ParseNotNegative(std::string_view text, Real& value, std::string& why) {
  if (!ParseTrimmedReal(text, value)) {
    why = WhyNotAReal(text);
    return false;
  }
  if (value < 0) {
    // ParseRow compares `why` with this exact word to give a fuller message, so the two must
    // change together.
    why = "negative";
    return false;
  }
  // Minus zero passes the test above; adding 0.0 makes it plain zero.
  value = value + 0.0;
  return true;
}

// The header's columns from its fields: false with `problem` when one is
// named twice or a required one is missing.
bool ColumnsOfHeader(const std::vector<std::string>& fields, ObservationLayout& layout,
                     std::string& problem) {
  // Marks every column absent, which the test for a repeated column and the check of the required
  // ones both rely on.
  for (int& f : layout.field) f = -1;
  for (size_t f = 0; f < fields.size(); ++f) {
    int c = ColumnOfName(fields[f]);
    if (c < 0) continue;
    // Aliases share a column, so a header with both "date" and "epoch" ends here even though the
    // two words differ.
    if (layout.field[c] != -1) {
      const std::string& before = fields[static_cast<size_t>(layout.field[c])];
      problem = std::string("the column '") + kColumnNames[c] + "' appears twice in the header";
      if (!SameIgnoringCase(before, fields[f]))
        problem += " (as '" + before + "' and as '" + fields[f] + "')";
      return false;
    }
    layout.field[c] = static_cast<int>(f);
  }
  for (int c : {kObsEpoch, kObsTheta, kObsRho}) {
    if (layout.field[c] == -1) {
      problem = std::string("the header lacks the column '") + kColumnNames[c] + "' " + kNeeded;
      return false;
    }
  }
  return true;
}

bool NamesAColumn(const std::vector<std::string>& fields) {
  for (const std::string& field : fields)
    if (ColumnOfName(field) >= 0) return true;
  return false;
}

// The comment line of an .inp file: `C` alone or before a blank.
bool IsInpComment(std::string_view line) {
  line = TrimBlanks(line);
  return !line.empty() && line[0] == 'C' && (line.size() == 1 || line[1] == ' ' || line[1] == '\t');
}

// An .inp keyword line: `Object:`, `RA:`, `Dec:` or `Parallax:` and any
// text, or a starting element (names in their case: W is the node, w the
// periastron) and a number, each name perhaps marked unused by a `*`.
bool ParseInpKeyword(std::string_view line, ObservationReader::Keyword& keyword) {
  // Fills `keyword` as it goes: after a false result its `unused` flag may still be set, so the
  // contents count only when true is returned.
  line = TrimBlanks(line);
  keyword = ObservationReader::Keyword();
  if (!line.empty() && line[0] == '*') {
    keyword.unused = true;
    line.remove_prefix(1);
  }
  size_t end = 0;
  while (end < line.size() && line[end] != ':' && line[end] != ' ' && line[end] != '\t') ++end;
  const std::string_view name = line.substr(0, end);
  std::string_view rest = line.substr(end);
  const bool colon = !rest.empty() && rest[0] == ':';
  if (colon) rest.remove_prefix(1);
  // Text from a '#' on is dropped; when there is none, find gives npos and the whole rest is kept.
  rest = TrimBlanks(rest.substr(0, rest.find('#')));
  static const char* const kTexts[] = {"Object", "RA", "Dec", "Parallax"};
  static const char* const kElements[] = {"P", "T", "e", "a", "W", "w", "i", "K1", "K2", "V0"};
  bool known = false;
  // These words need their colon and match in any case; the elements below match in exact case,
  // with or without a colon.
  for (const char* text : kTexts) known = known || (colon && SameIgnoringCase(name, text));
  if (!known) {
    for (const char* element : kElements) known = known || name == element;
    if (!known) return false;
    // Only the first word has to be a number, but the whole rest is stored: "P 12.5 0.1" gives the
    // value "12.5 0.1".
    const std::string_view first = rest.substr(0, rest.find_first_of(" \t"));
    Real value;
    if (!ParseTrimmedReal(first, value)) return false;
  }
  keyword.name = std::string(name);
  keyword.value = std::string(rest);
  return true;
}

}  // namespace

bool SameStarName(std::string_view name, std::string_view star) {
  return SameIgnoringCase(TrimBlanks(name), TrimBlanks(star));
}

ObservationReader::ObservationReader(std::string star) {
  if (!star.empty())
    is_star_ = [star = std::move(star)](std::string_view name) { return SameStarName(name, star); };
  // The array has no initializer of its own, so Has would read indeterminate values without this
  // loop.
  for (int& f : layout_.field) f = -1;
}

ObservationReader::ObservationReader(std::function<bool(std::string_view name)> is_star)
    : is_star_(std::move(is_star)) {
  for (int& f : layout_.field) f = -1;
}

ObservationLine ObservationReader::Read(std::string_view line, int number,
                                        Observation& observation) {
  // Tested before anything else, so that the problem returns with the header's line number
  // whatever the later line holds.
  if (!file_problem_.empty())
    return {ObservationLineKind::kFileProblem, file_problem_, file_problem_line_, {}};
  if (number == 1 && line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);
  if (layout_.known) return ParseRow(line, number, observation);
  if (IsBlankOrCommentLine(line)) return {};

  // An .inp file: its keyword and comment lines up to the first measure.
  Keyword keyword;
  // Must come before the search for a header: a line such as "T 2000.5" would otherwise name the
  // epoch column through its alias "t".
  const bool is_keyword = ParseInpKeyword(line, keyword);
  if (is_keyword || IsInpComment(line)) {
    inp_ = true;
    if (is_keyword) {
      keyword.line = number;
      keywords_.push_back(std::move(keyword));
    }
    return {};
  }
  // The first line that is neither keyword nor comment ends the opening part, and keywords are no
  // longer collected after it. Field 3, the sigma, has no column of its own; ParseRow takes it by
  // index.
  if (inp_) {
    layout_.known = true;
    layout_.inp = true;
    layout_.separator = ' ';
    layout_.field[kObsEpoch] = 0;
    layout_.field[kObsTheta] = 1;
    layout_.field[kObsRho] = 2;
    layout_.field[kObsMethod] = 4;
    layout_.field[kObsReference] = 5;
    return ParseRow(line, number, observation);
  }

  // A header names a column and does not start with an epoch, as every
  // row of plain columns does.
  std::vector<std::string> fields;
  std::string candidates;
  for (char c : {',', ';', '\t'})
    if (HasOutsideQuotes(line, c)) candidates += c;
  // The blank is always the last candidate, so the string is never empty and a size above 1 means
  // that a real separator was found.
  candidates += ' ';
  std::string first_problem;
  bool header = false;
  for (char separator : candidates) {
    if (!SplitFields(line, separator, fields) || !NamesAColumn(fields)) continue;
    Real epoch;
    std::string why;
    // A data row may hold a word that is also a column name, such as a method written "t"; a first
    // field that reads as an epoch keeps it from being taken for a header.
    if (!fields.empty() && ParseEpoch(fields[0], epoch, why)) continue;
    header = true;
    // Built apart from layout_, so that a separator that fails leaves no half-filled columns
    // behind for the next one.
    ObservationLayout layout;
    std::string problem;
    if (ColumnsOfHeader(fields, layout, problem)) {
      layout.known = true;
      layout.header = true;
      layout.separator = separator;
      layout_ = layout;
      return {ObservationLineKind::kHeader, {}, 0, {}};
    }
    // When several separators fail, the message of the first is kept, as it is the earliest in the
    // order of preference.
    if (first_problem.empty()) first_problem = problem;
  }
  if (header) {
    file_problem_ = first_problem;
    file_problem_line_ = number;
    return {ObservationLineKind::kFileProblem, file_problem_, number, {}};
  }

  // Plain columns.
  layout_.known = true;
  layout_.header = false;
  // A tab becomes ' ' because splitting at blanks takes tabs as well: "2020.5,120,0.5" gives ',',
  // while the same row with tabs gives ' '.
  layout_.separator = candidates.size() > 1 && candidates[0] != '\t' ? candidates[0] : ' ';
  layout_.field[kObsEpoch] = 0;
  layout_.field[kObsTheta] = 1;
  layout_.field[kObsRho] = 2;
  return ParseRow(line, number, observation);
}

ObservationLine ObservationReader::ParseRow(std::string_view line, int number,
                                            Observation& o) const {
  ObservationLine result;
  if (IsBlankOrCommentLine(line)) return result;
  if (layout_.inp) {
    ObservationReader::Keyword keyword;
    // Velocity lines are the velocity reader's (--rv).
    if (IsInpComment(line) || ParseInpKeyword(line, keyword) || IsOrbitProgramVelocityLine(line)) return result;
  }
  // Clears whatever the caller's object held from an earlier row. A row refused further down
  // leaves it partly filled, so the returned kind must be looked at before it is used.
  o = Observation();
  o.line = number;
  // One vector per thread, kept between rows.
  thread_local std::vector<std::string> fields;
  auto problem = [&result](std::string why) {
    result.kind = ObservationLineKind::kProblem;
    result.problem = std::move(why);
    return result;
  };
  if (!SplitFields(line, layout_.separator, fields)) return problem(kBadQuote);
  auto field = [&](ObservationColumn c) -> std::string_view {
    int index = layout_.field[c];
    // A row shorter than the layout reads as empty fields: a missing optional value keeps its
    // default, and a missing required one is reported as "no rho" or the like.
    if (index < 0 || static_cast<size_t>(index) >= fields.size()) return {};
    return fields[static_cast<size_t>(index)];
  };
  auto bad = [&](ObservationColumn c, const std::string& why) {
    return problem(std::string(kColumnNames[c]) + ": '" + std::string(field(c)) + "' is " + why);
  };

  for (ObservationColumn c : {kObsName, kObsMethod, kObsReference}) {
    std::string text(field(c));
    if (Characters(text) > kMaxObservationText)
      return problem(std::string("the ") + kColumnNames[c] + " is longer than " +
                     std::to_string(kMaxObservationText) + " characters");
    (c == kObsName ? o.name : c == kObsMethod ? o.method : o.reference) = std::move(text);
  }
  // Placed before the numbers are parsed, so a bad value in another star's row is not reported; a
  // text that is too long still is.
  if (is_star_ && layout_.Has(kObsName) && !is_star_(o.name)) {
    result.kind = ObservationLineKind::kOtherStar;
    return result;
  }

  for (ObservationColumn c : {kObsEpoch, kObsTheta, kObsRho})
    if (TrimBlanks(field(c)).empty()) return problem(std::string("no ") + kColumnNames[c]);
  std::string why, warning;
  if (!ParseEpoch(field(kObsEpoch), o.epoch, why, &warning, now_)) return bad(kObsEpoch, why);
  if (!ParseTrimmedReal(field(kObsTheta), o.theta)) return bad(kObsTheta, WhyNotAReal(field(kObsTheta)));
  if (!ParseSeparation(field(kObsRho), o.rho, why)) return bad(kObsRho, why);
  // An empty field skips the parse and leaves the weight at its default of 1.
  if (!TrimBlanks(field(kObsWeight)).empty() && !ParseNotNegative(field(kObsWeight), o.weight, why))
    return bad(kObsWeight, why == "negative" ? "negative; a weight is 0 or more" : why);
  if (!TrimBlanks(field(kObsThetaErr)).empty()) {
    Real value;
    if (!ParseNotNegative(field(kObsThetaErr), value, why))
      return bad(kObsThetaErr, why == "negative" ? "negative; an error is 0 or more" : why);
    o.theta_err = value;
  }
  if (!TrimBlanks(field(kObsRhoErr)).empty()) {
    Real value;
    if (!ParseSeparation(field(kObsRhoErr), value, why)) return bad(kObsRhoErr, why);
    o.rho_err = value;
  }
  if (layout_.inp) {
    // One sigma for both directions, in arcseconds; negative: not fitted.
    const std::string_view sigma = fields.size() > 3 ? std::string_view(fields[3]) : std::string_view();
    if (TrimBlanks(sigma).empty()) return problem("no sigma (an .inp measure is epoch theta rho sigma flag)");
    Real value;
    if (!ParseTrimmedReal(sigma, value))
      return problem("sigma: '" + std::string(sigma) + "' is " + WhyNotAReal(sigma));
    // A sigma of -0.05 gives weight 0 and errors worked from 0.05; the sign must go before the
    // errors are stored, as they are never negative.
    if (value < 0) {
      o.weight = 0;
      value = -value;
    }
    o.rho_err = value;
    // The sigma across the line of separation, seen as an angle: 0.01 at rho 0.5 is 0.02 radian,
    // about 1.15 degrees. At rho 0 the direction is undefined, and 180 also avoids the division by
    // zero.
    o.theta_err = o.rho > 0 ? RadToDeg(value / o.rho) : 180;
  }
  result.kind = ObservationLineKind::kObservation;
  // The warning waits until the row has passed every check, so a refused row carries its problem
  // alone.
  if (!warning.empty()) result.warning = "epoch: " + warning;
  return result;
}

bool ParseObservationsText(std::string_view text, const std::string& star,
                           std::vector<Observation>& observations,
                           std::vector<std::string>& problems, std::string& file_problem) {
  // `file_problem` is not cleared here; it is written only on the way to returning false.
  observations.clear();
  problems.clear();
  ObservationReader reader(star);
  std::vector<std::string_view> lines = TextLines(text);
  for (size_t k = 0; k < lines.size(); ++k) {
    Observation observation;
    ObservationLine line = reader.Read(lines[k], static_cast<int>(k + 1), observation);
    switch (line.kind) {
      case ObservationLineKind::kObservation:
        observations.push_back(std::move(observation));
        break;
      case ObservationLineKind::kProblem:
        problems.push_back(std::to_string(k + 1) + ": " + line.problem);
        break;
      // This can arise only before the layout is known, hence before any row is parsed, so both
      // lists are still empty on this return.
      case ObservationLineKind::kFileProblem:
        file_problem = std::to_string(line.problem_line) + ": " + line.problem;
        return false;
      // Blank lines, comments, the header and rows of other stars leave no trace in the results.
      default:
        break;
    }
  }
  return true;
}
