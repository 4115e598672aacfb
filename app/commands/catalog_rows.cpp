#include "app/commands/catalog_rows.h"

#include <charconv>
#include <cmath>

#include "app/output/number_text.h"
#include "app/sources/orb6_source.h"
#include "base/real_text.h"
#include "catalog/csv_text.h"
#include "platform/text_file.h"

namespace catalog_rows {

namespace {

std::string Padded(const std::string& text, size_t width, bool right = false) {
  if (text.size() >= width) return text;
  std::string pad(width - text.size(), ' ');
  return right ? pad + text : text + pad;
}

// The columns of the table: each title over its values.
std::string Columns(const std::string& wds, const std::string& name, const std::string& hd,
                    const std::string& hip, const std::string& period, const std::string& axis,
                    const std::string& eccentricity, const std::string& grade,
                    const std::string& reference, const std::string& chosen,
                    const std::string& missing) {
  std::string line = Padded(wds, 10) + "  " + Padded(name, 16) + "  " + Padded(hd, 7) + "  " +
                     Padded(hip, 6) + "  " + Padded(period, 12, true) + "  " + Padded(axis, 10, true) +
                     "  " + Padded(eccentricity, 9, true) + "  " + Padded(grade, 5, true) + "  " +
                     Padded(reference, 9) + "  " + Padded(chosen, 6) + "  " + missing;
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line + "\n";
}

// A value of the table; "." as the catalogue writes one it does not know.
std::string Shown(Real value, int digits) { return std::isnan(value) ? "." : SignificantText(value, digits); }

// A number of the CSV; empty for one the catalogue does not know.
std::string CsvNumber(Real value) { return std::isnan(value) ? "" : ShortestRealText(value); }

std::string Row(const Orb6Orbit& o, bool chosen, bool csv) {
  const Real period = Orb6PeriodYears(o), axis = Orb6AxisArcsec(o);
  const std::string grade = o.grade == 0 ? "" : std::to_string(o.grade);
  if (csv) {
    return CsvQuoted(o.wds) + "," + CsvQuoted(Orb6Name(o)) + "," + CsvQuoted(o.hd) + "," +
           CsvQuoted(o.hip) + "," + CsvNumber(period) + "," + CsvNumber(axis) + "," +
           CsvNumber(o.eccentricity) + "," + grade + "," + CsvQuoted(o.reference) + "," +
           CsvQuoted(o.missing) + "," + (chosen ? "1" : "0") + "\n";
  }
  // The file's texts shown escaped: a table goes to a terminal.
  return Columns(TerminalText(o.wds), TerminalText(Orb6Name(o)), TerminalText(o.hd), TerminalText(o.hip),
                 Shown(period, 7), Shown(axis, 6), Shown(o.eccentricity, 6), grade,
                 TerminalText(o.reference), chosen ? "*" : "", o.missing);
}

}  // namespace

const char kCsvHeader[] =
    "wds,discoverer,hd,hip,period_y,axis_arcsec,eccentricity,grade,reference,missing,chosen\n";

const std::string kTitles = Columns("WDS", "discoverer", "HD", "HIP", "P (years)", "a (arcsec)", "e",
                                    "grade", "reference", "chosen", "missing");

std::string RowAsChosen(const Orb6Orbit& o, bool csv) { return Row(o, Orb6Complete(o), csv); }

std::string BadLineText(const std::string& name, const Orb6BadLine& bad) {
  return name + ":" + std::to_string(bad.line) + ": " + bad.designation + ": " + bad.reason +
         "; line skipped";
}

// A row written as chosen ("*", or 1 in CSV) turned into the same row not
// chosen: the rows of a pair wait in a spool until its best is known.
std::string NotChosen(std::string row, bool csv) {
  if (csv) {
    row[row.size() - 2] = '0';  // "...,1\n"
    return row;
  }
  if (row.size() < 2 || row.compare(row.size() - 2, 2, "*\n") != 0) return row;  // never chosen
  row.resize(row.size() - 2);  // "*\n"
  while (!row.empty() && row.back() == ' ') row.pop_back();
  return row + "\n";
}

}  // namespace catalog_rows
