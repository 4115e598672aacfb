/*
 * Turns the text of a posterior CSV into checked samples, one line at a time. Each line first goes
 * to lines_, which tells a header from a row; the header fills field_, the map from known columns
 * to positions in a row, and rows are then read through that map. So a header must have been
 * accepted before a row is read. A bad row costs only itself, while a bad header ends the reading
 * of the file.
 */
#include "catalog/posterior_file.h"

#include <cmath>

#include "catalog/csv_text.h"
#include "catalog/units.h"

namespace {

// The seven elements are columns 0 to 6, so a column below kConverged is an element. kColumnNames,
// ElementOf and field_ share this order and must change together.
constexpr int kConverged = 7, kLogLikelihood = 8, kLogPrior = 9, kColumns = 10;
const char* const kColumnNames[kColumns] = {"period",      "periastron", "eccentricity", "axis",
                                            "inclination", "node",       "longitude",    "converged",
                                            "log_likelihood", "log_prior"};

int ColumnOfName(std::string_view name) {
  name = TrimBlanks(name);
  for (int k = 0; k < kColumns; ++k)
    if (SameIgnoringCase(name, kColumnNames[k])) return k;
  return -1;
}

// `column` must be 0 to 6: the array is indexed without a check, and ReadRow calls this only below
// kConverged.
Real* ElementOf(OrbitElements& el, int column) {
  Real* fields[7] = {&el.period, &el.periastron, &el.eccentricity, &el.axis,
                     &el.inclination, &el.node, &el.longitude};
  return fields[column];
}

}  // namespace

PosteriorReader::PosteriorReader() {
  // -1 marks an absent column, which ReadRow skips.
  for (int& f : field_) f = -1;
}

PosteriorLine PosteriorReader::Read(std::string_view line, int number, PosteriorRow& row) {
  PosteriorLine out;
  switch (lines_.Take(line, number)) {
    case HeaderLines::Kind::kNothing:
      return out;
    case HeaderLines::Kind::kFileProblem:
      out.kind = PosteriorLineKind::kFileProblem;
      out.problem = lines_.FileProblem();
      return out;
    case HeaderLines::Kind::kHeader:
      out = ReadHeader(line);
      if (out.kind == PosteriorLineKind::kFileProblem) out.problem = lines_.Refuse(number, out.problem);
      return out;
    case HeaderLines::Kind::kRow:
      break;
  }
  return ReadRow(line, number, row);
}

PosteriorLine PosteriorReader::ReadHeader(std::string_view line) {
  PosteriorLine out;
  std::vector<std::string> fields;
  // Refusal is the preset outcome; only a header that passes both checks below becomes kHeader.
  out.kind = PosteriorLineKind::kFileProblem;
  if (!lines_.HeaderFields(line, fields, out.problem) ||
      !NameColumns(fields, ColumnOfName, kColumnNames, kColumns, field_, out.problem))
    return out;
  // Only the seven elements are required. All the missing ones go into one message: without axis
  // and node it lists "axis, node".
  std::string missing;
  for (int k = 0; k < kConverged; ++k)
    if (field_[k] < 0) missing += (missing.empty() ? "" : ", ") + std::string(kColumnNames[k]);
  if (!missing.empty()) {
    out.problem = "the header does not name " + missing +
                  " (a posterior file has the columns orbitplot sample --out writes)";
    return out;
  }
  out.kind = PosteriorLineKind::kHeader;
  return out;
}

PosteriorLine PosteriorReader::ReadRow(std::string_view line, int number, PosteriorRow& row) const {
  PosteriorLine out;
  out.kind = PosteriorLineKind::kProblem;
  // A caller may reuse `row`, so the values of an earlier line are cleared here. This also
  // restores converged to true and log_posterior to NaN for files without those columns.
  row = PosteriorRow{};
  row.line = number;
  std::vector<std::string> fields;
  if (!lines_.RowFields(line, fields, out.problem)) return out;
  Real logs[2] = {0, 0};
  for (int column = 0; column < kColumns; ++column) {
    const int at = field_[column];
    if (at < 0) continue;
    if (at >= static_cast<int>(fields.size())) {
      out.problem = std::string(kColumnNames[column]) + " is missing (the row has " +
                    std::to_string(fields.size()) + " fields)";
      return out;
    }
    const std::string_view text = TrimBlanks(fields[at]);
    if (column == kConverged) {
      if (text != "0" && text != "1") {
        out.problem = "converged: '" + std::string(text) + "' is not 1 or 0";
        return out;
      }
      row.converged = text == "1";
      continue;
    }
    Real value;
    if (!ParseReal(text, value)) {
      out.problem = std::string(kColumnNames[column]) + ": '" + std::string(text) + "' is " +
                    (text.empty() ? std::string("empty") : WhyNotAReal(text));
      return out;
    }
    // Past the elements, columns 8 and 9 land in logs[0] and logs[1]; converged has already been
    // handled above.
    if (column < kConverged)
      *ElementOf(row.elements, column) = value;
    else
      logs[column - kLogLikelihood] = value;
  }
  // One of the two logs alone does not give the posterior density, so log_posterior then stays
  // NaN.
  if (field_[kLogLikelihood] >= 0 && field_[kLogPrior] >= 0) row.log_posterior = logs[0] + logs[1];
  const OrbitElements& el = row.elements;
  // The ranges are tested negated, so that a NaN would fail them too. Indexing by field_[0], [2]
  // and [3] needs no check because ReadHeader refuses a header without these columns. An
  // eccentricity of 0.99 passes, 1 does not.
  if (!(el.period > 0))
    out.problem = "period: " + std::string(TrimBlanks(fields[field_[0]])) + " is not above 0";
  else if (!(el.eccentricity >= 0 && el.eccentricity < 1))
    out.problem = "eccentricity: " + std::string(TrimBlanks(fields[field_[2]])) + " is not in [0, 1)";
  else if (!(el.axis >= 0))
    out.problem = "axis: " + std::string(TrimBlanks(fields[field_[3]])) + " is below 0";
  else
    out.kind = PosteriorLineKind::kSample;
  return out;
}

// `rows` and `problems` are appended to, not cleared, and keep what they gained before a file
// problem. A row's reason gets its line number here; a file problem already carries one.
bool ParsePosteriorText(std::string_view text, std::vector<PosteriorRow>& rows,
                        std::vector<std::string>& problems, std::string& file_problem) {
  PosteriorReader reader;
  const std::vector<std::string_view> lines = TextLines(text);
  for (size_t k = 0; k < lines.size(); ++k) {
    PosteriorRow row;
    const int number = static_cast<int>(k + 1);
    PosteriorLine line = reader.Read(lines[k], number, row);
    if (line.kind == PosteriorLineKind::kFileProblem) {
      file_problem = line.problem;
      return false;
    }
    if (line.kind == PosteriorLineKind::kProblem)
      problems.push_back(std::to_string(number) + ": " + line.problem);
    else if (line.kind == PosteriorLineKind::kSample)
      rows.push_back(row);
  }
  return true;
}
