// The rows of one or many orbits, computed in pieces on one or more threads
// and handed on in their order, so that the output is the same however many
// threads there are and memory stays bounded however many rows.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/output/ephemeris_format.h"
#include "orbit/epoch_walk.h"
#include "orbit/sky_position.h"
#include "orbit/sampling.h"

// Rows computed as one piece of work: small enough to keep the memory of a
// window of pieces low, large enough that handing them out costs nothing.
constexpr long long kChunkRows = 16384;

struct Orbit {
  OrbitElements elements;
  Precession precession;
  std::string prefix;  // written before every row: "name," or nothing
  long long line = 0;  // in the elements file
  bool failed = false;
  // The element errors to propagate into each row's spread; null when none.
  std::shared_ptr<const SamplingPlan> sampling;
  // When the errors leave too few samples: false, no rows (a list's row
  // skipped); true, the rows without their spread (a catalogue orbit,
  // whose position stands whatever its published errors). Either way the
  // fault is handed on.
  bool rows_without_spread = false;
};

// Rows of one or more orbits, worked as one item: either a stretch of the
// epochs of one orbit, or several whole orbits of few rows each (the rows of
// an elements file for one epoch), all with the same epochs.
struct Piece {
  size_t first_orbit;
  size_t orbit_count;
  Real first_epoch;
  long long rows;  // of each orbit
};

// A fault in a row: the rows of that orbit in the piece end before it.
struct RowFault {
  size_t orbit;
  int code;  // a run-time error code, or kFaultTooFewSamples
  Real epoch;
};

// The fault of an orbit whose errors leave too few samples inside the
// model's limits: none of its rows are written, or they are written without
// their spread (Orbit::rows_without_spread).
constexpr int kFaultTooFewSamples = -1;

struct PieceResult {
  std::unique_ptr<char[]> buffer;
  size_t capacity = 0;
  size_t size = 0;
  std::vector<RowFault> faults;

  std::string_view text() const { return {buffer.get(), size}; }
};

// Pieces for every orbit not failed, in output order; `rows` epochs each,
// starting at `chunk_starts` (from WalkEpochs with `chunk_rows`). A row
// costs `row_cost` plain rows (the samples of a spread): orbits share a
// piece only while their rows cost less than a shared piece holds.
std::vector<Piece> MakePieces(const std::vector<Orbit>& orbits, const EpochRun& run,
                              long long rows, const std::vector<Real>& chunk_starts,
                              long long chunk_rows = kChunkRows, long long row_cost = 1);

// Rows in a piece of rows that cost `row_cost` plain rows each: a piece of
// about the same work as kChunkRows plain rows, at least one row.
long long ChunkRowsFor(long long row_cost);

// The rows of one piece into `result`; orbits marked failed in its range
// are passed over.
void ComputePiece(const Piece& piece, const std::vector<Orbit>& orbits, Real step,
                  const RowFormat& format, PieceResult& result);

// Computes `pieces` and hands each result to `deliver` in order; `deliver`
// returns false to stop.
void ComputePieces(const std::vector<Piece>& pieces, const std::vector<Orbit>& orbits, Real step,
                   const RowFormat& format, unsigned threads,
                   const std::function<bool(const Piece&, PieceResult&)>& deliver);

// Threads worth starting for `total_rows`: 1 for few, else the CPUs this
// process may use.
unsigned ThreadsFor(long long total_rows);

// Writes the CSV rows of `run` (no header) for one orbit to file descriptor
// `fd`, on `threads` threads (1: this thread only). Returns 0, 2 when the
// epochs cannot be walked, or the arithmetic fault code that stopped it
// after the rows before the fault.
int WriteEphemerisCsvRows(int fd, const OrbitElements& elements, const Precession& precession,
                          const EpochRun& run, unsigned threads);

// The most rows one command writes; more is refused before anything is
// computed.
constexpr long long kMaxEphemerisRows = 10'000'000;
