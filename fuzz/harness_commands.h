// In-process drivers of the fit and the catalog command for their fuzz
// targets and the regression tests that replay the targets' corpora.
#pragma once

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/cli/command_line.h"
#include "app/cli/command_words.h"
#include "app/commands/catalog_cmd.h"
#include "app/commands/fit_cmd.h"
#include "base/utf8.h"
#include "catalog/observations.h"
#include "fit/fit.h"
#include "fuzz/harness.h"

namespace fuzzing {

// The fit's measurements into the refinement and the global search: the
// first byte chooses --allow-flip and whether a start is given, the second
// which elements are held (--fix, at the values of a fixed orbit); the rest
// is an observations file, read as fit reads it, its first 12 usable rows (the grid costs in proportion)
// fitted on one thread (the search with the period held). Whatever the rows, the fit ends, and what it gives
// back keeps its documented forms: e in [0, 1), errors not negative (or
// undetermined), degrees of freedom 2N less the free elements.
constexpr size_t kMaxFitRows = 12;

inline Outcome RunFitMeasurements(std::string_view bytes) {
  Outcome outcome;
  if (bytes.size() < 2) return outcome;
  const unsigned char how = static_cast<unsigned char>(bytes[0]), held = static_cast<unsigned char>(bytes[1]);
  std::vector<Observation> rows;
  std::vector<std::string> problems;
  std::string file_problem;
  if (!ParseObservationsText(bytes.substr(2), "", rows, problems, file_problem)) return outcome;
  std::vector<Measurement> list;
  for (const Observation& o : rows) {
    Measurement m = MeasurementOf(o, true);
    if (MeasurementProblem(m).empty() && list.size() < kMaxFitRows) list.push_back(m);
  }
  if (!FitRefusal(list).empty()) return outcome;

  const OrbitElements orbit{20, 2000, 0.4, 1.5, 60, 30, 45};
  FitSettings settings;
  settings.allow_flip = how & 1;
  settings.threads = 1;
  int free = kFitElementCount;
  for (int k = 0; k < kFitElementCount; ++k) {
    settings.fixed[k] = held & (1u << k);
    free -= settings.fixed[k];
  }
  if (free == 0) settings.fixed[kFitAxis] = false, ++free;
  FitResult r;
  if (how & 2) {
    r = RefineOrbit(list, orbit, settings);
  } else {
    // The search with its period held: the period grid of up to 3000 steps
    // costs seconds a run under the fuzzer's instrumentation, more than its
    // time budget allows (its ranges have tests of their own).
    if (!settings.fixed[kFitPeriod]) settings.fixed[kFitPeriod] = true, --free;
    if (free == 0) settings.fixed[kFitAxis] = false, ++free;
    SearchResult search = SearchOrbit(list, orbit, settings);
    r = search.best;
    if (!(search.period_low <= search.period_high)) outcome.broken = "a period range upside down";
  }
  if (r.used.empty()) return outcome;  // no orbit: said in the note
  if (r.note.empty() && !r.converged) outcome.broken = "not converged without a reason";
  const ElementArray values = ToArray(r.elements);
  for (int k = 0; k < kFitElementCount; ++k) {
    if (!std::isfinite(values[k])) outcome.broken = "an element that is not finite";
    if (r.errors[k] < 0) outcome.broken = "a negative error";
    // (The angles and T of a held element may come back turned into one turn.)
    if (settings.fixed[k] && (k == kFitPeriod || k == kFitEccentricity) && values[k] != ToArray(orbit)[k])
      outcome.broken = "a held element moved";
  }
  if (!(r.elements.eccentricity >= 0 && r.elements.eccentricity < 1)) outcome.broken = "e outside [0, 1)";
  if (r.measurements != static_cast<int>(r.used.size())) outcome.broken = "measurements not those used";
  if (r.dof != 2 * r.measurements - free) outcome.broken = "degrees of freedom not 2N - free";
  if (r.chi2 < 0) outcome.broken = "a negative chi2";
  return outcome;
}

// The catalog command's options and star ids over a catalogue of the
// fuzzer's: the bytes before the first empty line are the words after
// `orbitplot catalog` (--star ID, --ref CODE, --csv), one a line; the rest is
// the catalogue, read through a memory file as --orb6 reads a file. The run
// must end with a documented code, and its table show no control character
// and no byte that is not UTF-8 (its CSV no control byte): nothing of the
// file reaches a terminal as a command.
struct CatalogRead {
  CatalogOptions catalog;
  bool help = false;
};

inline bool ReadCatalog(const CatalogWords& w, CatalogRead& read, std::string& problem, Warnings&) {
  return ReadCatalogOptions(w, read.catalog, problem);
}

// What `fd` holds from its start.
inline std::string Contents(int fd) {
  std::string text;
  char buf[65536];
  lseek(fd, 0, SEEK_SET);
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
  return text;
}

inline Outcome RunCatalogListing(std::string_view bytes) {
  Outcome outcome;
  size_t blank = bytes.find("\n\n");
  std::string_view head = bytes.substr(0, blank), text = blank == std::string_view::npos ? "" : bytes.substr(blank + 2);
  std::vector<std::string> words(1);
  for (char c : head) {
    if (words.size() > 16) break;
    if (c == '\n') words.emplace_back();
    else words.back() += c;
  }
  for (const std::string& w : words)
    if (w.find("orb6") != std::string::npos) return outcome;
  static const int file = memfd_create("catalogue", 0), out = memfd_create("listed", 0),
                   null = open("/dev/null", O_WRONLY);
  if (file < 0 || out < 0 || null < 0) return outcome;
  if (ftruncate(file, 0) != 0 || pwrite(file, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size()))
    return outcome;
  words.insert(words.end(), {"--orb6", "/proc/self/fd/" + std::to_string(file)});
  CatalogRead read;
  std::string problem;
  if (!ParseCommandWords<CatalogWords, CatalogRead>("catalog", words, AddCatalogCommand, ReadCatalog, read,
                                                    problem)) {
    if (problem.empty()) outcome.broken = "options refused without a reason";
    return outcome;
  }
  if (read.help) return outcome;
  // Standard output into the memory file, standard error away, for the run.
  if (ftruncate(out, 0) != 0) return outcome;
  lseek(out, 0, SEEK_SET);
  const int saved_out = dup(1), saved_err = dup(2);
  dup2(out, 1);
  dup2(null, 2);
  outcome.code = RunCatalog(read.catalog);
  dup2(saved_out, 1);
  dup2(saved_err, 2);
  close(saved_out);
  close(saved_err);
  if (outcome.code != kExitOk && outcome.code != kExitUsage && outcome.code != kExitSomeRowsFailed)
    outcome.broken = "an exit code the command does not document";
  const std::string listed = Contents(out);
  for (size_t at = 0; at < listed.size();) {
    char32_t code;
    size_t length = Utf8SequenceAt(listed, at, code);
    const bool control = length > 0 && code != '\n' && (code < 0x20 || code == 0x7f);
    if (control) outcome.broken = "a control byte in the listing";
    if (!read.catalog.csv && (length == 0 || (code >= 0x80 && code <= 0x9f)))
      outcome.broken = "a byte that is not UTF-8, or a C1 control, in the table";
    at += length == 0 ? 1 : length;
  }
  return outcome;
}

}  // namespace fuzzing
