// The rows of every orbit of an elements list, streamed: pieces of lines are
// read one after another, parsed and computed on several threads, and their
// rows written in the order of the file as the pieces finish, so that memory
// stays bounded however long the list and the first rows come out at once.
#pragma once

#include <string>
#include <vector>

#include "app/sources/elements_file.h"
#include "app/output/ephemeris_format.h"
#include "app/output/ephemeris_rows.h"
#include "platform/line_reader.h"
#include "app/output/exit_codes.h"

// Lines read ahead of the rows, handed on before the reader's own.
struct HeldLines {
  struct Line {
    size_t begin;  // in `text`
    size_t size;
    long long number;
    bool too_long;
  };
  std::string text;  // the lines, back to back
  std::vector<Line> lines;
};

struct ElementsListRun {
  ElementsLayout layout;  // from the header
  HeldLines held;         // lines after the header read ahead, from ListHasErrors
  Precession precession;  // common to the orbits; a row's ra and dec turn it on for that row
  EpochRun epochs;
  long long rows = 0;              // epochs of each orbit, from WalkEpochs
  std::vector<Real> chunk_starts;  // from WalkEpochs with kChunkRows
  EpochFormat epoch_format = EpochFormat::kYear;
  unsigned threads = 1;  // workers; 1: all on this thread
  // The samples' count and seed for the rows whose errors are drawn; null
  // when the list has no spread columns.
  const SamplingPlan* sampling = nullptr;
  long long row_cost = 1;             // plain rows' worth of a row: the samples with errors
  long long chunk_rows = kChunkRows;  // epochs a piece for an orbit of many rows
};

// Whether a list whose header names error columns has an orbit with errors,
// which decides the spread's columns before any row is written: reads the
// lines after the header into `held` until a usable row with an error comes
// (true), the input ends (false), or kLookAheadBytes of lines have come
// without one (true: a list that long is taken to have the errors its header
// names; the rows without them get empty spread fields).
bool ListHasErrors(LineReader& reader, const ElementsLayout& layout, HeldLines& held);

constexpr size_t kLookAheadBytes = size_t{4} << 20;

// Reads the lines of `reader` after the header and writes the CSV rows of
// each orbit (no header) to `out`, in the order of the file. Each row that
// cannot be used is reported on standard error as "orbitplot ephemeris:
// NAME:LINE: reason; row skipped" and the others are written; warnings of a
// row and a run-time fault in its rows are reported the same way, in the
// order of the lines. A reading that stops part way (a read error, an
// endless line) is reported after the rows before it. Returns kExitOk,
// kExitSomeRowsFailed when any row was skipped, faulted, or the reading
// stopped, or kExitCannotWrite when `out` failed (its error() says why,
// not reported here).
int WriteElementsList(LineReader& reader, const ElementsListRun& run, BlockWriter& out);

// Warnings for epochs of `run` so many periods from the periastron that
// their phase is noise ("the epoch 1e15 lies ... periods from the
// periastron, too many for its phase to mean anything; theta and rho there
// are noise"): for --at, or for each of --from and --to. None for a period
// of 0, which is a run-time error of its own.
std::vector<std::string> LostPhaseWarnings(const OrbitElements& el, const EpochRun& run);

// The workers worth starting for a list: the CPUs this process may use, at
// most 32.
unsigned ListThreads();

// The pieces alive at a time for `threads` workers: enough that a worker
// seldom waits for the rows before its own to be written, few enough that
// pieces of 1 MiB lines stay within some tens of megabytes.
size_t ListWindow(unsigned threads);
