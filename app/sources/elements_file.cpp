/*
 * Reads a delimited list of orbits whose header row names the columns. The header is read first
 * and gives a layout, the field index of each known column plus the separator, and later lines are
 * split and parsed by that layout into ElementsFileRow records. A fault in the header or in
 * reading the file stops the work, whereas a bad data row is kept with its `problem` set and
 * reading goes on, so callers must test that field before using a row. The same steps serve a text
 * in memory, a file read whole, and a file opened for row-by-row reading; ChooseOrbitOfFile picks
 * a single orbit from the rows.
 */
#include "app/sources/elements_file.h"

#include <cctype>
#include <cmath>

#include "catalog/epochs.h"
#include "orbit/uncertainty.h"
#include "catalog/units.h"
#include "platform/text_file.h"
#include "app/cli/command_line.h"
#include "app/sources/now.h"
#include "orbit/element_check.h"



namespace {

// Returns a narrower view of the same characters, so the result lives no longer than the text
// behind it. Blanks here are spaces and tabs.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// The columns, in the order of the Column indices below.
const char* const kColumnNames[] = {
    "name", "period", "periastron", "eccentricity", "axis", "inclination", "node", "longitude",
    "ra", "dec", "period_err", "periastron_err", "eccentricity_err", "axis_err",
    "inclination_err", "node_err", "longitude_err", "K1", "K2", "gamma", "K1_err", "K2_err", "gamma_err",
    // The correlations of a fitted orbit's errors, of each pair of elements
    // in their order.
    "corr_period_periastron", "corr_period_eccentricity", "corr_period_axis", "corr_period_inclination",
    "corr_period_node", "corr_period_longitude", "corr_periastron_eccentricity", "corr_periastron_axis",
    "corr_periastron_inclination", "corr_periastron_node", "corr_periastron_longitude",
    "corr_eccentricity_axis", "corr_eccentricity_inclination", "corr_eccentricity_node",
    "corr_eccentricity_longitude", "corr_axis_inclination", "corr_axis_node", "corr_axis_longitude",
    "corr_inclination_node", "corr_inclination_longitude", "corr_node_longitude"};
// The values index both kColumnNames and ElementsLayout::field, and blocks of them are reached by
// offset: the seven errors follow the order of the elements, and the three velocity errors that of
// K1, K2 and gamma. The 21 correlations are the pairs of seven elements, 7 * 6 / 2, hence the + 20
// to the last one. A new column must be added at the same place in both lists.
enum Column { kName, kPeriod, kPeriastron, kEccentricity, kAxis, kInclination, kNode,
              kLongitude, kRa, kDec, kPeriodErr, kLongitudeErr = kPeriodErr + 6,
              kK1, kK2, kGamma, kK1Err, kK2Err, kGammaErr, kFirstCorrelation,
              kLastCorrelation = kFirstCorrelation + 20, kColumnCount };
// Works because the required columns come first in the enum: indices 0 to 7, name to longitude.
constexpr int kRequiredColumns = kLongitude + 1;  // ra and dec are optional
static_assert(sizeof(ElementsLayout::field) / sizeof(int) == kColumnCount,
              "ElementsLayout holds a field for each column");

using Layout = ElementsLayout;

// Changes ASCII letters alone and ignores the locale, so the bytes of a UTF-8 name pass through as
// they are.
std::string Lowered(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lowered;
}

// The column a header name stands for, -1 for none: the full names and the
// catalogue's short forms, in any case, except that Omega and omega are told
// apart by the case of their first letter as the Greek letters are.
int ColumnOfName(std::string_view written) {
  // An element's error: any name of the element, then _err.
  constexpr std::string_view kErr = "_err";
  // The strict > keeps a bare "_err" from being taken as the error of an empty name.
  if (written.size() > kErr.size() &&
      Lowered(written.substr(written.size() - kErr.size())) == kErr) {
    // The recursion gets the text in its original case, so that Omega_err and omega_err stay
    // distinct. "e_err" leads to "e", kEccentricity, two past kPeriod, and so to kPeriodErr + 2.
    const int element = ColumnOfName(written.substr(0, written.size() - kErr.size()));
    if (element >= kK1 && element <= kGamma) return kK1Err + (element - kK1);
    // The range test turns away names that have no error column, such as ra_err, and also
    // period_err_err, whose inner call returns an error column.
    return element >= kPeriod && element <= kLongitude ? kPeriodErr + (element - kPeriod) : -1;
  }
  if (written == "\xCE\xA9") return kNode;       // capital omega
  if (written == "\xCF\x89") return kLongitude;  // small omega
  const std::string name = Lowered(written);
  // The case of the first letter decides, so OMEGA is the node and omega the longitude. It has to
  // look at `written`, since `name` is already in lower case.
  if (name == "omega") return written[0] == 'O' ? kNode : kLongitude;
  struct Alias {
    const char* name;
    int column;
  };
  // k1 and k2 are needed here although kColumnNames has K1 and K2: the lowered name can never
  // equal an entry with a capital letter.
  static const Alias kAliases[] = {{"star", kName}, {"p", kPeriod},       {"t", kPeriastron},
                                   {"e", kEccentricity}, {"a", kAxis},    {"i", kInclination},
                                   {"w", kLongitude}, {"k1", kK1}, {"k2", kK2}};
  for (int c = 0; c < kColumnCount; ++c)
    if (name == kColumnNames[c]) return c;
  for (const Alias& alias : kAliases)
    if (name == alias.name) return alias.column;
  return -1;
}

bool ReadHeader(const std::vector<std::string>& fields, Layout& layout, std::string& problem) {
  // ReadHeaderRow may call this once per separator with the same layout, so what a failed attempt
  // left behind has to be cleared.
  for (int& f : layout.field) f = -1;
  for (size_t f = 0; f < fields.size(); ++f) {
    const int c = ColumnOfName(fields[f]);
    // Unknown columns are passed over, which lets a file carry extra ones.
    if (c < 0) continue;
    if (layout.field[c] != -1) {
      const std::string& before = fields[static_cast<size_t>(layout.field[c])];
      problem = std::string("the column '") + kColumnNames[c] + "' appears twice in the header";
      // The two spellings are shown when they differ: a header with both "period" and "P" names
      // one column twice, which the column name alone would not make clear.
      if (before != fields[f]) problem += " (as '" + before + "' and as '" + fields[f] + "')";
      return false;
    }
    layout.field[c] = static_cast<int>(f);
  }
  for (int c = 0; c < kRequiredColumns; ++c) {
    if (layout.field[c] == -1) {
      problem = std::string("the header lacks the column '") + kColumnNames[c] +
                "' (it needs name,period,periastron,eccentricity,axis,inclination,node,longitude)";
      return false;
    }
  }
  if ((layout.field[kRa] == -1) != (layout.field[kDec] == -1)) {
    problem = "the header has one of the columns ra and dec without the other";
    return false;
  }
  return true;
}

// What SplitCsvLine refuses.
constexpr const char* kBadQuote = "a quoted field that is not closed, or text after its closing quote";

// The header row's layout and the separator of the file: the first of
// comma, semicolon and tab that the row holds outside quotes and that
// splits it into the needed columns. When none does, the problem is that of
// the first of them the row holds (of the comma when it holds none).
bool ReadHeaderRow(std::string_view line, Layout& layout, char& separator, std::string& problem) {
  std::string candidates;
  // The order of this list is the order of preference when a header row holds more than one of the
  // characters.
  for (char c : {',', ';', '\t'})
    if (HasOutsideQuotes(line, c)) candidates += c;
  if (candidates.empty()) candidates = ",";
  std::string first_problem;
  for (char tried : candidates) {
    std::vector<std::string> fields;
    // Preset for the case that SplitCsvLine fails; if the split succeeds and the columns are
    // wrong, ReadHeader replaces it with its own reason.
    std::string why = "the header row has " + std::string(kBadQuote);
    // In a header like "name;period;...;longitude;note, source" the comma is tried first and fails
    // for lack of columns, then the semicolon fits. `layout` is left as the successful attempt
    // filled it.
    if (SplitCsvLine(line, fields, tried) && ReadHeader(fields, layout, why)) {
      separator = tried;
      return true;
    }
    if (first_problem.empty()) first_problem = why;
  }
  problem = first_problem;
  return false;
}

// A row's text for column `c`; empty when the row is too short.
std::string_view FieldOf(const std::vector<std::string>& fields, const Layout& layout, int c) {
  // A column the header lacks has index -1, which becomes the largest size_t and so fails the
  // bounds test. That makes the call valid for absent columns too, and the velocity code below
  // depends on it.
  size_t index = static_cast<size_t>(layout.field[c]);
  return index < fields.size() ? std::string_view(fields[index]) : std::string_view();
}

bool ParseNumber(std::string_view text, Real& value, std::string& why) {
  if (ParseTrimmedReal(text, value)) return true;
  why = WhyNotAReal(text);
  return false;
}

// A column's parser; `warning` is set for a value that is taken but may
// not mean what was meant.
using Parser = bool (*)(std::string_view, Real&, std::string& why, std::string& warning);

// Adapts a parser without warnings to the Parser signature. The function is a template argument,
// so each use yields a plain function pointer that fits in the table of ReadRow.
template <bool (*Parse)(std::string_view, Real&, std::string&)>
bool WithoutWarning(std::string_view text, Real& value, std::string& why, std::string&) {
  return Parse(text, value, why);
}

bool ParsePeriastron(std::string_view text, Real& value, std::string& why, std::string& warning) {
  return ParseEpoch(text, value, why, &warning, NowBesselianYear());
}

// One data row; false with `why`. Warnings of the values taken go to
// `row.warnings`, each after its column's name.
bool ReadRow(const std::vector<std::string>& fields, const Layout& layout, ElementsFileRow& row,
             std::string& why) {
  struct Wanted {
    int column;
    Parser parse;
    Real* target;
  };
  // The targets below point straight into `row`, so a row that fails halfway keeps the values
  // parsed before the failure.
  OrbitElements& el = row.elements;
  const Wanted wanted[] = {
      {kPeriod, WithoutWarning<ParsePeriod>, &el.period},
      {kPeriastron, ParsePeriastron, &el.periastron},
      {kEccentricity, WithoutWarning<ParseNumber>, &el.eccentricity},
      {kAxis, WithoutWarning<ParseAxis>, &el.axis},
      {kInclination, WithoutWarning<ParseNumber>, &el.inclination},
      {kNode, WithoutWarning<ParseNumber>, &el.node},
      {kLongitude, WithoutWarning<ParseNumber>, &el.longitude},
      {kRa, WithoutWarning<ParseRightAscension>, &row.ra},
      {kDec, WithoutWarning<ParseDeclination>, &row.dec}};
  // A row that leaves both ra and dec empty keeps theta on the equinox of
  // the elements; one of them alone is a mistake.
  row.has_position = layout.field[kRa] != -1 &&
                     !(FieldOf(fields, layout, kRa).empty() && FieldOf(fields, layout, kDec).empty());
  for (const Wanted& w : wanted) {
    // Covers ra and dec, the last two entries of the table. When a row gives one of them, both are
    // wanted, and the empty one is reported as "no ra" or "no dec".
    if (w.column >= kRa && !row.has_position) continue;
    std::string_view text = FieldOf(fields, layout, w.column);
    if (text.empty()) {
      why = std::string("no ") + kColumnNames[w.column];
      return false;
    }
    std::string reason, warning;
    if (!w.parse(text, *w.target, reason, warning)) {
      why = std::string(kColumnNames[w.column]) + ": '" + std::string(text) + "' is " + reason;
      return false;
    }
    if (!warning.empty()) row.warnings.push_back(std::string(kColumnNames[w.column]) + ": " + warning);
  }
  // EccentricityProblem answers with an empty string when the value is acceptable, so `why` is
  // empty again after this check.
  why = EccentricityProblem(el.eccentricity);
  if (!why.empty()) return false;
  ElementVector errors{};
  for (int c = kPeriodErr; c <= kLongitudeErr; ++c) {
    if (layout.field[c] == -1) continue;
    std::string_view text = FieldOf(fields, layout, c);
    std::string reason;
    // The offset from kPeriodErr is the element's index, which tells ParseElementError whose rules
    // apply: axis_err gives 3. Columns absent from the header were skipped and keep their 0.
    if (!ParseElementError(c - kPeriodErr, text, errors[static_cast<size_t>(c - kPeriodErr)], reason)) {
      why = std::string(kColumnNames[c]) + ": '" + std::string(text) + "' is " + reason;
      return false;
    }
  }
  row.errors = ErrorsFromVector(errors);
  // The velocity parameters of a combined orbit, when the row gives K1.
  row.has_velocity = layout.field[kK1] != -1 && !Trim(FieldOf(fields, layout, kK1)).empty();
  if (row.has_velocity) {
    // In the order of the enum from kK1 to kGammaErr, since the loop indexes this array by c -
    // kK1.
    Real* targets[] = {&row.velocity.k1, &row.velocity.k2, &row.velocity.gamma,
                       &row.velocity_errors.k1, &row.velocity_errors.k2, &row.velocity_errors.gamma};
    for (int c = kK1; c <= kGammaErr; ++c) {
      const std::string_view text = Trim(FieldOf(fields, layout, c));
      Real& value = *targets[c - kK1];
      value = 0;
      if (layout.field[c] == -1 || text.empty() || text == ".") continue;
      // gamma alone may be negative: a gamma of -7.5 is taken, a K1 or gamma_err of -0.3 is
      // refused. The isfinite test is needed for gamma in particular, which has no lower bound.
      if (!ParseTrimmedReal(text, value) || !std::isfinite(value) || (c != kGamma && value < 0)) {
        why = std::string(kColumnNames[c]) + ": '" + std::string(text) + "' is not a" +
              (c == kGamma ? " number" : " number of at least 0") + " (km/s)";
        return false;
      }
    }
  }
  // Correlations in [-1, 1], blank 0; the matrix with 1 on its diagonal.
  for (int a = 0; a < kElementCount; ++a)
    for (int b = 0; b < kElementCount; ++b) row.correlations[a][b] = a == b ? 1 : 0;
  // Walks the columns in step with the pairs above the diagonal: (0,1) to (0,6) for the first six,
  // then (1,2), and so on to (5,6).
  for (int c = kFirstCorrelation, a = 0, b = 1; c <= kLastCorrelation; ++c) {
    if (layout.field[c] != -1) {
      std::string_view text = FieldOf(fields, layout, c);
      Real value = 0;
      // Written as a negated "is within range" so that a NaN, for which both comparisons are
      // false, is refused as well.
      if (!text.empty() && text != "." && !(ParseTrimmedReal(text, value) && value >= -1 && value <= 1)) {
        why = std::string(kColumnNames[c]) + ": '" + std::string(text) + "' is not a correlation (-1 to 1)";
        return false;
      }
      // Both halves are filled to keep the matrix symmetric.
      row.correlations[a][b] = row.correlations[b][a] = value;
      // Stays false when all the correlations are 0, and the check of the matrix below is then
      // skipped.
      row.has_correlations = row.has_correlations || value != 0;
    }
    // At the end of a line of the triangle, b reaches 7, a moves on and b restarts just past the
    // diagonal: after (0,6) comes (1,2).
    if (++b == kElementCount) b = ++a + 1;
  }
  CovarianceFactor factor;
  // Values that are each within range can still be impossible together: 0.9, 0.9 and -0.9 among
  // three elements give a determinant of about -2.89. The factor itself is discarded; what counts
  // here is whether it exists.
  if (row.has_correlations && !CorrelatedFactor(AsVector(row.errors), row.correlations, factor)) {
    why = "the correlations are not those of any errors (their matrix is not positive definite)";
    return false;
  }
  row.name = std::string(FieldOf(fields, layout, kName));
  // Characters, not bytes: a UTF-8 continuation byte starts none.
  size_t characters = 0;
  // Adds 1 for each byte whose top two bits are not 10: an e with an acute accent is C3 A9 in
  // UTF-8, of which C3 counts and A9 does not.
  for (unsigned char c : row.name) characters += (c & 0xC0) != 0x80;
  if (characters > kMaxOrbitNameLength) {
    why = "the name is longer than " + std::to_string(kMaxOrbitNameLength) + " characters";
    return false;
  }
  return true;
}

const char kNoHeader[] =
    "no header row (name,period,periastron,eccentricity,axis,inclination,node,longitude)";

// `problem` of `reader` without the "NAME:LINE: " it starts with.
std::string ReasonOf(const LineReader& reader) {
  std::string prefix = reader.name() + ":" + std::to_string(reader.problem_line()) + ": ";
  const std::string& problem = reader.problem();
  // rfind with position 0 can match at the very start alone, which makes it a starts-with test.
  // Without the prefix the text is returned whole.
  return problem.rfind(prefix, 0) == 0 ? problem.substr(prefix.size()) : problem;
}

}  // namespace

// Looks at the header, not at values, so it is true even when the rows leave those columns blank.
// The velocity errors are not counted.
bool HasErrorColumns(const ElementsLayout& layout) {
  for (int c = kPeriodErr; c <= kLongitudeErr; ++c)
    if (layout.field[c] != -1) return true;
  return false;
}

bool HasCorrelationColumns(const ElementsLayout& layout) {
  for (int c = kFirstCorrelation; c <= kLastCorrelation; ++c)
    if (layout.field[c] != -1) return true;
  return false;
}

// Consumes lines up to and including the header, leaving the reader at the first data row for
// whoever reads on. `problem_line` is 0 when the problem belongs to no line, as with a text that
// has no header.
bool ReadElementsHeader(LineReader& reader, ElementsLayout& layout, std::string& problem,
                        long long& problem_line) {
  problem_line = 0;
  TextLine line;
  while (reader.Next(line)) {
    if (line.too_long) {
      problem = "the header row is longer than " + reader.MaxLineText();
      problem_line = line.number;
      return false;
    }
    if (IsBlankOrCommentLine(line.text)) continue;
    // The separator is written into the layout being filled; that is harmless because ReadHeader
    // resets the `field` array and nothing else.
    if (!ReadHeaderRow(line.text, layout, layout.separator, problem)) {
      problem_line = line.number;
      return false;
    }
    return true;
  }
  // Next returns false both at the end of the text and on a read failure, and the reader's own
  // problem tells the two apart.
  if (!reader.problem().empty()) {
    problem = reader.problem_line() > 0 ? ReasonOf(reader) : reader.problem();
    problem_line = reader.problem_line();
    return false;
  }
  problem = kNoHeader;
  return false;
}

// Returns nothing: success shows as an empty `row.problem`. The layout is only read and the
// scratch vector belongs to the thread, so different threads can parse lines into different rows
// with one layout.
void ParseElementsRow(std::string_view line, long long number, const ElementsLayout& layout,
                      ElementsFileRow& row) {
  // Each field copied out of the line; one vector a thread, reused.
  thread_local std::vector<std::string> fields;
  // Clears a reused row first; ReadRow appends to the warnings and sets some flags only when their
  // columns are there.
  row = ElementsFileRow();
  row.line = number;
  // Stands if the split fails; ReadRow overwrites it with its own reason.
  std::string why = kBadQuote;
  if (!SplitCsvLine(line, fields, layout.separator) || !ReadRow(fields, layout, row, why)) {
    row.problem = why;
    row.warnings.clear();  // the row is skipped: its problem is what counts
  }
  // A long line's copies are not kept for the next, short ones.
  if (line.size() > (size_t{64} << 10)) std::vector<std::string>().swap(fields);
}

namespace {

// Every data row after the header into `rows`; false with the problem that
// stopped the reading.
bool ReadRows(LineReader& reader, const ElementsLayout& layout, std::vector<ElementsFileRow>& rows) {
  TextLine line;
  while (reader.Next(line)) {
    if (line.too_long) {
      // A line that is too long still gets a row, holding its number and the problem, so it can be
      // reported like other bad rows.
      ElementsFileRow row;
      row.line = line.number;
      row.problem = reader.TooLongText();
      rows.push_back(std::move(row));
      continue;
    }
    if (IsBlankOrCommentLine(line.text)) continue;
    rows.emplace_back();
    ParseElementsRow(line.text, line.number, layout, rows.back());
  }
  return reader.problem().empty();
}

}  // namespace

bool ParseElementsText(std::string_view text, std::vector<ElementsFileRow>& rows,
                       std::string& problem, long long& problem_line) {
  rows.clear();
  LineReader reader;
  reader.UseText(text, "text");
  ElementsLayout layout;
  if (!ReadElementsHeader(reader, layout, problem, problem_line)) return false;
  if (ReadRows(reader, layout, rows)) return true;
  problem = ReasonOf(reader);
  problem_line = reader.problem_line();
  return false;
}

bool OpenElementsFile(const std::string& path, LineReader& reader, ElementsLayout& layout,
                      std::string& problem) {
  if (!reader.Open(path, problem)) return false;
  long long line = 0;
  if (ReadElementsHeader(reader, layout, problem, line)) return true;
  // Without a line number the reader's message already names the file, so adding the name below
  // would repeat it.
  if (!reader.problem().empty() && line == 0) return false;  // "cannot read NAME: reason"
  problem = TextFileName(path) + (line > 0 ? ":" + std::to_string(line) : std::string()) + ": " + problem;
  return false;
}

bool ReadElementsFile(const std::string& path, std::vector<ElementsFileRow>& rows,
                      std::string& problem) {
  rows.clear();
  LineReader reader;
  ElementsLayout layout;
  if (!OpenElementsFile(path, reader, layout, problem)) return false;
  if (ReadRows(reader, layout, rows)) return true;
  // Taken whole, unlike in ParseElementsText, because the caller gets no separate line number.
  problem = reader.problem();
  return false;
}

namespace {

std::string Trimmed(const std::string& text) {
  size_t begin = text.find_first_not_of(" \t"), end = text.find_last_not_of(" \t");
  // A text of blanks alone has no first character to keep, and substr from npos would throw.
  return begin == std::string::npos ? "" : text.substr(begin, end - begin + 1);
}

bool SameNameIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  // The cast to unsigned char is required, as tolower is undefined for negative values other than
  // EOF, which bytes above 127 can become.
  for (size_t k = 0; k < a.size(); ++k)
    if (std::tolower(static_cast<unsigned char>(a[k])) != std::tolower(static_cast<unsigned char>(b[k])))
      return false;
  return true;
}

}  // namespace

bool ChooseOrbitOfFile(const std::string& path, bool star_given, const std::string& star,
                       ElementsFileRow& chosen, std::string& problem,
                       std::vector<std::string>& warnings) {
  std::vector<ElementsFileRow> rows;
  if (!ReadElementsFile(path, rows, problem)) return false;
  // Points into `rows`, which must not grow or shrink from here on.
  std::vector<const ElementsFileRow*> usable;
  for (const ElementsFileRow& row : rows)
    if (row.problem.empty()) usable.push_back(&row);
  if (!star_given) {
    // Bad rows do not stand in the way: a file with one good row and several faulty ones still has
    // an unambiguous orbit.
    if (usable.size() == 1) {
      chosen = *usable[0];
    } else {
      problem = "--elements needs --star NAME to choose one of the " + std::to_string(usable.size()) +
                " orbits of " + TextFileName(path);
      return false;
    }
  } else {
    std::string wanted = Trimmed(star);
    const ElementsFileRow* found = nullptr;
    std::vector<std::string> names;
    for (const ElementsFileRow& row : rows) {
      names.push_back(row.name);
      // The first match wins when a name occurs twice. The loop runs on after it to collect the
      // names, which are needed for the suggestion if nothing matches.
      if (found == nullptr && SameNameIgnoringCase(Trimmed(row.name), wanted)) found = &row;
    }
    if (found == nullptr) {
      problem = "no orbit named '" + wanted + "' in " + TextFileName(path);
      std::string nearest = NearestName(wanted, names);
      if (!nearest.empty()) problem += "; did you mean '" + nearest + "'?";
      return false;
    }
    if (!found->problem.empty()) {
      problem = TextFileName(path) + ":" + std::to_string(found->line) + ": " + found->problem;
      return false;
    }
    // Copied, since `rows` ends with this function.
    chosen = *found;
  }
  // Passes on the warnings of the chosen orbit alone, with file and line in front; those of other
  // rows have no bearing on the result.
  for (const std::string& warning : chosen.warnings)
    warnings.push_back(TextFileName(path) + ":" + std::to_string(chosen.line) + ": " + warning);
  return true;
}
