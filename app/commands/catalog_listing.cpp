/*
 * Prints the two listings of the catalogue: every orbit with one marked per pair, or the orbits
 * matching one star. Both read the file in a single pass, keep each row in a RecordSpool as if it
 * were chosen, and strike the mark from the others on Replay, once the choice is known. ListAll
 * replays whenever the pair changes, so rows flow out during the reading; ListStar replays once,
 * after the whole file. Rows leave through a BlockWriter, whose final Flush decides whether the
 * output counts as written.
 */
#include "app/commands/catalog_listing.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/commands/catalog_rows.h"
#include "app/output/ephemeris_format.h"
#include "app/output/exit_codes.h"
#include "app/sources/orb6_source.h"
#include "app/sources/star_names_source.h"
#include "catalog/csv_text.h"
#include "platform/record_spool.h"
#include "platform/text_file.h"

namespace catalog_listing {

namespace {

using catalog_rows::BadLineText;
using catalog_rows::kCsvHeader;
using catalog_rows::kTitles;
using catalog_rows::NotChosen;
using catalog_rows::RowAsChosen;

void ReportProblem(const std::string& problem) {
  std::fprintf(stderr, "orbitplot catalog: %s\n", problem.c_str());
}

int UsageProblem(const std::string& problem) {
  std::fprintf(stderr, "orbitplot catalog: %s\n", problem.c_str());
  return kExitUsage;
}

// Orbits of one pair (the same WDS and discoverer with components) that
// follow one another in the file.
bool SamePair(const Orb6Orbit& a, const Orb6Orbit& b) {
  return a.wds == b.wds && a.discoverer == b.discoverer && a.components == b.components;
}

int CannotWrite(int error) {
  // A reader that closes the pipe early, as head does, gets no message, but the exit code still
  // tells that the output was cut short.
  if (error != EPIPE) ReportProblem(std::string("cannot write the output: ") + std::strerror(error));
  return kExitCannotWrite;
}

int CannotKeep(int error) {
  ReportProblem(std::string("cannot keep the orbits of a pair to list them: ") + std::strerror(error));
  return kExitCannotWrite;
}

}  // namespace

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
  // Writes the waiting rows of one pair, and succeeds at once when there are none. The caller
  // relies on Replay leaving the spool empty: an orbit that finds pair.empty() starts the next
  // pair.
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
        // The filter comes before the grouping, so with a reference the mark goes to the preferred
        // orbit among those of that reference, and orbits left out are neither warned about nor
        // counted.
        if (!options.reference.empty() && !Orb6HasReference(o, options.reference, false)) return true;
        if (!o.warning.empty()) ReportProblem(Orb6WarningText(name, o));
        incomplete += !Orb6Complete(o);
        if (!pair.empty() && !SamePair(first, o)) kept = flush();
        if (pair.empty()) {
          first = best = o;
          best_index = 0;
        } else if (Orb6Preferred(o, best)) {
          best = o;
          // The row is added below, so the size before adding is its index: a third orbit that
          // beats the first two finds size 2, and the replay keeps the mark of row k = 2.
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
    // Rows may still wait in the writer when the reading fails. They go out first, and an output
    // failure is reported in place of the read problem.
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
  // Nothing has gone to standard output yet, so a star without a match leaves it empty, without
  // even the titles.
  if (!chooser.found())
    return UsageProblem(Orb6NoMatchProblem(chooser, query, options.orb6_file, options.reference, unusable));
  BlockWriter out(STDOUT_FILENO);
  out.Write(options.csv ? kCsvHeader : kTitles);
  // An exact reference seen after the same letters in another case: only
  // the exact ones are listed.
  size_t listed = 0;
  const std::string chosen = std::to_string(chooser.chosen().line);
  bool replayed = matching.Replay([&](size_t, const std::string& record) {
    // In "120 = row" the first space is at 3, the marker fills 3 to 5 and the row starts at 6.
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

}  // namespace catalog_listing
