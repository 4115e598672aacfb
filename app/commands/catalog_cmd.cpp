#include "app/commands/catalog_cmd.h"

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <vector>

#include "catalog/csv_text.h"
#include "app/output/ephemeris_format.h"
#include "app/sources/orb6_source.h"
#include "app/sources/star_names_source.h"
#include "catalog/units.h"
#include "platform/record_spool.h"
#include "app/output/exit_codes.h"
#include "platform/text_file.h"

namespace {

const char kFooter[] =
    "Lists the orbits of a file of the Sixth Catalog of Orbits of Visual Binary\n"
    "Stars (either of its layouts: the text version, one line per orbit, or the\n"
    "formatted listing, two lines per orbit), one line each: WDS, discoverer and\n"
    "components, HD, HIP, P (years), a (arcseconds), e, grade, reference, and the\n"
    "orbit --star takes (*). Without --star every orbit, the one --star takes\n"
    "marked for each pair.\n"
    "\n"
    "--star takes, of the orbits that match, the best graded (1 to 5, then 6 to\n"
    "9), then the newest reference; --ref CODE takes the orbit of that reference.\n"
    "Grades 8 (interferometric) and 9 (astrometric, the axis of the photocentre)\n"
    "give no theta and rho of the pair. An orbit the catalogue gives without an\n"
    "element ('.') is listed with the elements it lacks (missing) and is never\n"
    "the one --star takes. A line that cannot be read is reported on standard\n"
    "error and passed over.\n"
    "\n"
    "Exit codes: 0 done, 2 bad option, a file that cannot be read or a star that\n"
    "is not there, 4 output cannot be written, 5 some lines of the star asked\n"
    "for (or, with --strict, of the file) cannot be read.";

const char kCsvHeader[] =
    "wds,discoverer,hd,hip,period_y,axis_arcsec,eccentricity,grade,reference,missing,chosen\n";

void ReportProblem(const std::string& problem) {
  std::fprintf(stderr, "orbitplot catalog: %s\n", problem.c_str());
}

int UsageProblem(const std::string& problem) {
  std::fprintf(stderr, "orbitplot catalog: %s\n", problem.c_str());
  return kExitUsage;
}

std::string Significant(Real value, int digits) {
  char buf[40];
  return std::string(buf, std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, digits).ptr);
}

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

const std::string kTitles = Columns("WDS", "discoverer", "HD", "HIP", "P (years)", "a (arcsec)", "e",
                                    "grade", "reference", "chosen", "missing");

// A value of the table; "." as the catalogue writes one it does not know.
std::string Shown(Real value, int digits) { return std::isnan(value) ? "." : Significant(value, digits); }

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

// Row(o, true, csv), except that an orbit without every element is never
// the one --star takes.
std::string RowAsChosen(const Orb6Orbit& o, bool csv) { return Row(o, Orb6Complete(o), csv); }

// Orbits of one pair (the same WDS and discoverer with components) that
// follow one another in the file.
bool SamePair(const Orb6Orbit& a, const Orb6Orbit& b) {
  return a.wds == b.wds && a.discoverer == b.discoverer && a.components == b.components;
}

int CannotWrite(int error) {
  if (error != EPIPE) ReportProblem(std::string("cannot write the output: ") + std::strerror(error));
  return kExitCannotWrite;
}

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

int CannotKeep(int error) {
  ReportProblem(std::string("cannot keep the orbits of a pair to list them: ") + std::strerror(error));
  return kExitCannotWrite;
}

// Every orbit (of the reference, when one is asked for), the one --star
// takes marked for each pair. The orbits of a pair follow one another; their
// rows wait in a spool, not in memory, so a pair repeated without end costs
// no more memory than one row.
int ListAll(const CatalogOptions& options) {
  const std::string name = TextFileName(options.orb6_file);
  BlockWriter out(STDOUT_FILENO);
  // The titles once the file is known to be the catalogue: with its first
  // orbit, or at its end.
  bool titled = false;
  auto title = [&]() {
    if (!titled) out.Write(options.csv ? kCsvHeader : kTitles);
    titled = true;
  };
  RecordSpool pair;
  Orb6Orbit first, best;  // of the pair: its first orbit, and the one --star takes
  size_t best_index = 0;
  long long listed = 0, incomplete = 0;
  bool some_bad = false;
  auto flush = [&]() {
    if (pair.empty()) return true;
    listed += static_cast<long long>(pair.size());
    return pair.Replay([&](size_t k, const std::string& row) {
      title();
      out.Write(k == best_index ? row : NotChosen(row, options.csv));
    });
  };
  std::string problem;
  bool kept = true;
  bool read = ReadOrb6File(
      options.orb6_file,
      [&](const Orb6Orbit& o) {
        if (!options.reference.empty() && !Orb6HasReference(o, options.reference, false)) return true;
        if (!o.warning.empty()) ReportProblem(Orb6WarningText(name, o));
        incomplete += !Orb6Complete(o);
        if (!pair.empty() && !SamePair(first, o)) kept = flush();
        if (pair.empty()) {
          first = best = o;
          best_index = 0;
        } else if (Orb6Preferred(o, best)) {
          best = o;
          best_index = pair.size();
        }
        kept = kept && pair.Add(RowAsChosen(o, options.csv));
        return kept && out.error() == 0;
      },
      [&](const Orb6BadLine& bad, const Orb6Orbit&) {
        ReportProblem(BadLineText(name, bad));
        some_bad = true;
      },
      problem);
  if (kept) kept = flush();
  if (!kept) return CannotKeep(pair.error());
  if (!read) {
    if (!out.Flush()) return CannotWrite(out.error());
    return UsageProblem(problem);
  }
  title();
  if (!options.csv)
    out.Write("\n" + std::to_string(listed) + (listed == 1 ? " orbit" : " orbits") +
              "; * the orbit --star takes for its pair. Grades 8 and 9 give no theta and rho.\n");
  if (!out.Flush()) return CannotWrite(out.error());
  if (listed == 0 && !options.reference.empty())
    return UsageProblem("no orbit of " + name + " has the reference '" + options.reference + "'");
  if (incomplete > 0)
    ReportProblem(std::to_string(incomplete) + (incomplete == 1 ? " orbit" : " orbits") +
                  " without every element (missing: the catalogue writes '.'); listed, never taken");
  return some_bad && options.strict ? kExitSomeRowsFailed : kExitOk;
}

// The orbits of one star, and the one --star takes. The rows of those that
// match wait in a spool (with their line, and whether their reference is
// the one asked for in its own case) until the choice is known.
int ListStar(const CatalogOptions& options) {
  const std::string name = TextFileName(options.orb6_file);
  Orb6Query query;
  std::string problem;
  if (!ReadStarQuery(options.star, query, problem)) return UsageProblem(problem);
  Orb6Chooser chooser(query, options.reference);
  RecordSpool matching;
  bool exact = false, unusable = false, kept = true;
  bool read = ReadOrb6File(
      options.orb6_file,
      [&](const Orb6Orbit& o) {
        if (!chooser.Offer(o)) return true;
        const bool exact_reference = !options.reference.empty() && Orb6HasReference(o, options.reference, false);
        exact = exact || exact_reference;
        kept = matching.Add(std::to_string(o.line) + (exact_reference ? " = " : " ~ ") + RowAsChosen(o, options.csv));
        return kept;
      },
      [&](const Orb6BadLine& bad, const Orb6Orbit& designations) {
        if (!chooser.OfferBadLine(designations)) return;
        ReportProblem(BadLineText(name, bad));
        unusable = true;
      },
      problem);
  if (!kept) return CannotKeep(matching.error());
  if (!read) return UsageProblem(problem);
  if (!chooser.found())
    return UsageProblem(Orb6NoMatchProblem(chooser, query, options.orb6_file, options.reference, unusable));
  BlockWriter out(STDOUT_FILENO);
  out.Write(options.csv ? kCsvHeader : kTitles);
  // An exact reference seen after the same letters in another case: only
  // the exact ones are listed.
  size_t listed = 0;
  const std::string chosen = std::to_string(chooser.chosen().line);
  bool replayed = matching.Replay([&](size_t, const std::string& record) {
    size_t space = record.find(' ');
    if (exact && record.compare(space, 3, " = ") != 0) return;
    std::string row = record.substr(space + 3);
    out.Write(record.compare(0, space, chosen) == 0 ? row : NotChosen(row, options.csv));
    ++listed;
  });
  if (!replayed) return CannotKeep(matching.error());
  if (!options.csv)
    out.Write("\n" + std::to_string(listed) + (listed == 1 ? " orbit matches" : " orbits match") + " '" +
              TerminalText(query.text) + "'; * the one --star takes.\n");
  if (!out.Flush()) return CannotWrite(out.error());
  return kExitOk;
}

}  // namespace

CLI::App* AddCatalogCommand(CLI::App& program, CatalogWords& w) {
  CLI::App* command = AddCommand(program, "catalog", "search and list the orbits of an ORB6 file");
  const char* group = "the Sixth Orbit Catalog (ORB6)";
  AddTextOption(*command, "--orb6", w.orb6_file, "FILE", "the catalogue file, either layout\n(-: standard input)")
      ->group(group);
  AddTextOption(*command, "--star", w.star, "ID",
                "only the orbits of this star: 06451-1643,\nAGC 1AB, HD 48915, HIP 32349, ADS 5423")
      ->group(group);
  AddTextOption(*command, "--ref", w.reference, "CODE", "only the orbits of this reference (BdH2017)")
      ->group(group);
  command->add_flag("--csv", w.csv, "CSV: a header row, then every number in full")->group("output");
  command->add_flag("--strict", w.strict, "a line of the file that cannot be read ends\nwith exit code 5")
      ->group("output");
  command->footer(kFooter);
  return command;
}

bool ReadCatalogOptions(const CatalogWords& w, CatalogOptions& options, std::string& problem) {
  options = CatalogOptions();
  if (!w.orb6_file.Given()) {
    problem = "missing --orb6 FILE";
    return false;
  }
  if (w.orb6_file.text.empty()) {
    problem = "--orb6 needs a file name";
    return false;
  }
  options.orb6_file = w.orb6_file.text;
  options.star = w.star.text;
  options.reference = w.reference.text;
  options.csv = w.csv;
  options.strict = w.strict;
  if (w.star.Given()) {
    Orb6Query query;
    if (!ReadOrb6Query(options.star, query, problem)) return false;
  }
  return true;
}

int RunCatalog(const CatalogOptions& options) {
  return options.star.empty() ? ListAll(options) : ListStar(options);
}
