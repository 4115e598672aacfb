/*
 * Sorts the lines of a CSV file into a header, rows and lines to pass over, and maps header fields
 * to column numbers. Take classifies each line in file order; HeaderFields must run on the header
 * before RowFields, because it stores the separator that rows are split at. A problem stored by
 * Refuse changes what Take answers from then on.
 */
#include "catalog/header_lines.h"

#include "catalog/csv_text.h"

HeaderLines::Kind HeaderLines::Take(std::string_view& line, int number) {
  if (number == 1 && line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);
  // Tested before the blank check, so even blank lines and comments after a refused header get
  // kFileProblem.
  if (!file_problem_.empty()) return Kind::kFileProblem;
  if (IsBlankOrCommentLine(line)) return Kind::kNothing;
  if (header_read_) return Kind::kRow;
  header_read_ = true;
  return Kind::kHeader;
}

bool HeaderLines::HeaderFields(std::string_view header, std::vector<std::string>& fields, std::string& problem) {
  separator_ = ',';
  // The order of this list decides, not the position in the header: "a;b,c" is split at the comma.
  for (char c : {',', ';', '\t'})
    if (HasOutsideQuotes(header, c)) {
      separator_ = c;
      break;
    }
  if (SplitCsvLine(header, fields, separator_)) return true;
  problem = "the header has a quoted field that is not closed";
  return false;
}

bool HeaderLines::RowFields(std::string_view row, std::vector<std::string>& fields, std::string& problem) const {
  if (SplitCsvLine(row, fields, separator_)) return true;
  problem = "a quoted field that is not closed, or text after its closing quote";
  return false;
}

const std::string& HeaderLines::Refuse(int number, const std::string& reason) {
  file_problem_ = std::to_string(number) + ": " + reason;
  return file_problem_;
}

bool NameColumns(const std::vector<std::string>& fields, int (*column_of)(std::string_view),
                 const char* const* names, int columns, int* field, std::string& problem) {
  for (int c = 0; c < columns; ++c) field[c] = -1;
  for (size_t k = 0; k < fields.size(); ++k) {
    const int column = column_of(fields[k]);
    if (column < 0) continue;
    if (field[column] >= 0) {
      problem = "the header names " + std::string(names[column]) + " twice";
      return false;
    }
    field[column] = static_cast<int>(k);
  }
  return true;
}
