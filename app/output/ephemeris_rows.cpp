#include "app/output/ephemeris_rows.h"

#include <algorithm>
#include <cstring>

#include "platform/ordered_work.h"
#include "orbit/uncertainty.h"
#include "orbit/ephemeris.h"
#include "platform/cpus.h"
#include "app/output/exit_codes.h"

namespace {

// Orbits with fewer rows than this share their pieces.
constexpr long long kSharedPieceRows = 1024;

// Below this many rows one thread is faster than starting others.
constexpr long long kRowsWorthThreads = 100'000;

// The text of one row of `orbit` and, when its errors are drawn, its spread.
char* AppendOrbitRow(const Orbit& orbit, const EphemerisRow& row, const StarPrecession& star,
                     const RowFormat& format, SampleWork* work, char* out) {
  PositionSpread spread;
  if (work != nullptr) spread = SpreadAt(star, row.epoch, *work);
  std::memcpy(out, orbit.prefix.data(), orbit.prefix.size());
  return AppendRow(out + orbit.prefix.size(), row, format, work != nullptr ? &spread : nullptr);
}

// The rows of an orbit from its constants, untested: the epochs worked
// in lock-step, those left over one by one.
char* OrbitRows(const Orbit& orbit, const OrbitConstants& constants, const StarPrecession& star,
                Real first_epoch, long long rows, Real step, const RowFormat& format, SampleWork* work,
                char* out) {
  Real epoch = first_epoch;
  long long k = 0;
  for (; k + kLockstepEpochs <= rows; k += kLockstepEpochs) {
    Real epochs[kLockstepEpochs];
    for (Real& lane : epochs) {
      lane = epoch;
      epoch = epoch + step;
    }
    EphemerisRow lanes[kLockstepEpochs];
    PositionsAt(constants, star, epochs, lanes);
    for (const EphemerisRow& row : lanes) out = AppendOrbitRow(orbit, row, star, format, work, out);
  }
  for (; k < rows; ++k) {
    EphemerisRow row;
    PositionAt(constants, star, epoch, row);
    out = AppendOrbitRow(orbit, row, star, format, work, out);
    epoch = epoch + step;
  }
  return out;
}

// The rows of one orbit, each tested for a fault: they end before the first
// row that raises one, which is returned (code 0 for none).
char* OrbitRowsChecked(const Orbit& orbit, const StarPrecession& star, Real first_epoch,
                       long long rows, Real step, const RowFormat& format, SampleWork* work,
                       char* out, int& fault, Real& fault_epoch) {
  Real epoch = first_epoch;
  fault = 0;
  for (long long k = 0; k < rows; ++k) {
    ClearArithmeticFaults();
    EphemerisRow row;
    PositionAt(orbit.elements, star, epoch, row);
    char* end = AppendOrbitRow(orbit, row, star, format, work, out);
    fault = ArithmeticFaultCode();
    if (fault != 0) {
      fault_epoch = epoch;
      break;
    }
    out = end;
    epoch = epoch + step;
  }
  return out;
}

}  // namespace

// The flags are sticky, so one test after an orbit's rows tells whether any
// row faulted; only then are they done again row by row to find where.
void ComputePiece(const Piece& piece, const std::vector<Orbit>& orbits, Real step, const RowFormat& format,
                  PieceResult& result) {
  size_t needed = 0;
  for (size_t o = piece.first_orbit; o < piece.first_orbit + piece.orbit_count; ++o)
    if (!orbits[o].failed)
      needed += (orbits[o].prefix.size() + kMaxRowText + (format.spread_columns ? kMaxSpreadText : 0)) *
                static_cast<size_t>(piece.rows);
  if (result.capacity < needed) {
    result.buffer.reset(new char[needed]);
    result.capacity = needed;
  }
  result.faults.clear();
  // The samples are drawn again for each piece of an orbit, from its seed:
  // the same samples every time, without holding those of every orbit.
  thread_local SampleWork samples;
  char* out = result.buffer.get();
  for (size_t o = piece.first_orbit; o < piece.first_orbit + piece.orbit_count; ++o) {
    const Orbit& orbit = orbits[o];
    if (orbit.failed) continue;
    SampleWork* work = nullptr;
    if (orbit.sampling) {
      std::string problem;
      if (DrawSamples(orbit.elements, *orbit.sampling, samples, problem)) {
        work = &samples;
      } else {
        result.faults.push_back({o, kFaultTooFewSamples, piece.first_epoch});
        if (!orbit.rows_without_spread) continue;
      }
    }
    char* orbit_begin = out;
    const StarPrecession star(orbit.precession);
    ClearArithmeticFaults();
    // Made after the flags are cleared, so that what they raise is seen; a
    // piece that faulted is worked again row by row from the elements.
    const OrbitElements& el = orbit.elements;
    const OrbitConstants constants = OrbitConstantsOf(el.period, el.periastron, el.eccentricity, el.axis,
                                                      el.inclination, el.node, el.longitude);
    out = OrbitRows(orbit, constants, star, piece.first_epoch, piece.rows, step, format, work, out);
    if (ArithmeticFaultCode() != 0) {
      int fault;
      Real fault_epoch = 0;
      out = OrbitRowsChecked(orbit, star, piece.first_epoch, piece.rows, step, format, work,
                             orbit_begin, fault, fault_epoch);
      if (fault != 0) result.faults.push_back({o, fault, fault_epoch});
    }
  }
  result.size = static_cast<size_t>(out - result.buffer.get());
}

void ComputePieces(const std::vector<Piece>& pieces, const std::vector<Orbit>& orbits, Real step,
                   const RowFormat& format, unsigned threads,
                   const std::function<bool(const Piece&, PieceResult&)>& deliver) {
  // Pieces of few rows, whose costs differ most (an orbit with samples
  // beside one without), may run further ahead of the one being delivered,
  // so that threads do not wait on one slow piece; the rows held stay
  // within those of two full pieces a thread.
  long long largest = 1;
  for (const Piece& piece : pieces)
    largest = std::max(largest, piece.rows * static_cast<long long>(piece.orbit_count));
  const long long per_thread = std::clamp(2 * kChunkRows / largest, 2LL, 16LL);
  ComputeInOrder<PieceResult>(
      pieces.size(), threads, static_cast<size_t>(threads) * static_cast<size_t>(per_thread),
      [&](size_t k, PieceResult& result) { ComputePiece(pieces[k], orbits, step, format, result); },
      [&](size_t k, PieceResult& result) { return deliver(pieces[k], result); });
}

// Orbits of fewer rows than a piece holds share pieces, so that a list of
// many orbits for one epoch is not handed out an orbit at a time.
std::vector<Piece> MakePieces(const std::vector<Orbit>& orbits, const EpochRun& run,
                              long long rows, const std::vector<Real>& chunk_starts,
                              long long chunk_rows, long long row_cost) {
  std::vector<Piece> pieces;
  if (rows <= 0) return pieces;
  if (rows < kSharedPieceRows / row_cost) {
    Real epoch = run.single ? run.at : chunk_starts[0];
    size_t per_piece = static_cast<size_t>(kSharedPieceRows / (rows * row_cost));
    for (size_t o = 0; o < orbits.size();) {
      if (orbits[o].failed) {
        ++o;
        continue;
      }
      size_t first = o, count = 0;
      while (o < orbits.size() && !orbits[o].failed && count < per_piece) {
        ++o;
        ++count;
      }
      pieces.push_back({first, count, epoch, rows});
    }
    return pieces;
  }
  for (size_t o = 0; o < orbits.size(); ++o) {
    if (orbits[o].failed) continue;
    for (size_t c = 0; c < chunk_starts.size(); ++c) {
      long long done = static_cast<long long>(c) * chunk_rows;
      pieces.push_back({o, 1, run.single ? run.at : chunk_starts[c], std::min(chunk_rows, rows - done)});
    }
  }
  return pieces;
}

long long ChunkRowsFor(long long row_cost) {
  return std::max(1LL, kChunkRows / std::max(1LL, row_cost));
}

unsigned ThreadsFor(long long total_rows) {
  if (total_rows < kRowsWorthThreads) return 1;
  return std::min(UsableCpuCount(), 64u);
}

int WriteEphemerisCsvRows(int fd, const OrbitElements& elements, const Precession& precession,
                          const EpochRun& run, unsigned threads) {
  long long rows;
  std::vector<Real> chunk_starts;
  std::string problem;
  if (!WalkEpochs(run, kMaxEphemerisRows, kChunkRows, rows, chunk_starts, problem)) return kExitUsage;
  std::vector<Orbit> orbits(1);
  orbits[0].elements = elements;
  orbits[0].precession = precession;
  BlockWriter out(fd);
  int fault = 0;
  ComputePieces(MakePieces(orbits, run, rows, chunk_starts), orbits, run.step, RowFormat{},
                threads, [&](const Piece&, PieceResult& result) {
                  out.Write(result.text());
                  if (!result.faults.empty()) fault = result.faults.front().code;
                  return fault == 0;
                });
  out.Flush();
  return fault;
}
