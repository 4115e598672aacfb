#include "app/output/ephemeris_list.h"

#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "catalog/csv_text.h"
#include "platform/ordered_work.h"
#include "app/output/run_errors.h"
#include "orbit/uncertainty.h"
#include "catalog/units.h"
#include "platform/cpus.h"
#include "app/output/exit_codes.h"

namespace {

constexpr char kProgram[] = "orbitplot ephemeris: ";

// Beyond this many periods from the periastron the mean anomaly has lost
// every digit of its phase.
constexpr Real kMeaninglessPhase = 1e12;

// Orbits of fewer rows than this share their pieces, up to kPieceRows rows
// and kPieceText bytes of lines a piece (at least one line): a piece then
// costs about a millisecond, much more than handing it on, and a window of
// them a few megabytes. An orbit of more rows has a piece for each stretch
// of chunk_rows epochs. A row with samples costs row_cost plain rows.
constexpr long long kSharedPieceRows = 1024;
constexpr long long kPieceRows = 2048;
constexpr size_t kPieceText = size_t{256} << 10;

// Lines of the file, one piece of work.
struct ListLines {
  using Line = HeldLines::Line;
  std::string text;  // the lines, back to back
  std::vector<Line> lines;
  bool own = false;    // one orbit of many rows, a stretch of its epochs
  size_t chunk = 0;    // which stretch
  bool flush = false;  // the rows written out at once: the first, or the next line is not in yet
};

// What a piece gives: its rows and its messages in the order of its lines.
struct ListRows {
  PieceResult rows;
  std::string messages;  // for standard error, each ended
  long long line = 0;    // the first line of the piece
  bool flush = false;    // as the piece's
  bool own = false;      // as the piece's
  bool failed = false;   // a row skipped or faulted
  bool faulted = false;  // the rows of an orbit ended in a fault
  // Reused from piece to piece.
  std::vector<Orbit> orbits;
  std::vector<std::string> notes;  // of each orbit
  ElementsFileRow row;
};

class ListPipeline {
 public:
  ListPipeline(LineReader& reader, const ElementsListRun& run, BlockWriter& out)
      : reader_(reader),
        run_(run),
        out_(out),
        format_{RowStyle::kCsv, run.epoch_format, run.sampling != nullptr} {}

  bool Produce(ListLines& piece);
  void Compute(const ListLines& piece, ListRows& out) const;
  bool Deliver(ListRows& result);
  bool some_failed() const { return some_failed_; }

 private:
  void Add(ListLines& piece, const TextLine& line) const;
  bool NextLine(TextLine& line);
  bool MakePiece(ListLines& piece);
  bool HasBufferedLine() const {
    return next_held_ < run_.held.lines.size() || reader_.HasBufferedLine();
  }
  std::string Where(long long line) const {
    return kProgram + reader_.name() + ":" + std::to_string(line) + ": ";
  }

  LineReader& reader_;
  const ElementsListRun& run_;
  BlockWriter& out_;
  // What a line's rows cost, in plain rows: its samples' when the list has
  // a spread and the row has errors (parsed here to know).
  long long LineCost(const TextLine& line);

  const RowFormat format_;
  // Of the producer: a line of many rows whose chunks are being handed out
  // (next_chunk_ > 0), or that waits for its first (waiting_).
  ListLines current_;
  size_t next_chunk_ = 0;
  bool waiting_ = false;
  ElementsFileRow row_;
  size_t next_held_ = 0;  // of run_.held.lines
  bool made_one_ = false;
  // Of the deliverer.
  long long faulted_line_ = 0;
  bool some_failed_ = false;
};

void ListPipeline::Add(ListLines& piece, const TextLine& line) const {
  piece.lines.push_back({piece.text.size(), line.text.size(), line.number, line.too_long});
  piece.text.append(line.text);
}

// The lines read ahead first, then the reader's.
bool ListPipeline::NextLine(TextLine& line) {
  if (next_held_ == run_.held.lines.size()) return reader_.Next(line);
  const HeldLines::Line& held = run_.held.lines[next_held_++];
  line.text = std::string_view(run_.held.text).substr(held.begin, held.size);
  line.number = held.number;
  line.too_long = held.too_long;
  return true;
}

// The next piece of lines: up to a piece's share, or the lines held so far
// when the next would have to wait for a read (a pipe), so that rows come
// out as their lines come in.
bool ListPipeline::Produce(ListLines& piece) {
  if (!MakePiece(piece)) return false;
  piece.flush = !made_one_ || !HasBufferedLine();
  made_one_ = true;
  return true;
}

long long ListPipeline::LineCost(const TextLine& line) {
  if (line.too_long) return 0;
  if (run_.sampling == nullptr) return run_.rows;
  ParseElementsRow(line.text, line.number, run_.layout, row_);
  bool drawn = row_.problem.empty() && HasErrors(row_.errors);
  return drawn ? run_.rows * run_.row_cost : run_.rows;
}

bool ListPipeline::MakePiece(ListLines& piece) {
  piece.text.clear();
  piece.lines.clear();
  piece.chunk = 0;
  piece.own = false;
  if (waiting_ || (next_chunk_ > 0 && next_chunk_ < run_.chunk_starts.size())) {
    piece.text = current_.text;
    piece.lines = current_.lines;
    piece.own = true;
    piece.chunk = waiting_ ? 0 : next_chunk_;
    next_chunk_ = piece.chunk + 1;
    waiting_ = false;
    return true;
  }
  next_chunk_ = 0;
  // Lines of few rows share a piece up to kPieceRows rows' worth; a line of
  // more has pieces of its own, one for each stretch of its epochs.
  long long cost = 0;
  TextLine line;
  while (cost < kPieceRows && piece.text.size() < kPieceText) {
    if (!NextLine(line)) break;
    if (!line.too_long && IsBlankOrCommentLine(line.text)) {
      if (!piece.lines.empty() && !HasBufferedLine()) break;
      continue;
    }
    long long line_cost = LineCost(line);
    if (line_cost >= kSharedPieceRows) {
      current_.text.assign(line.text);
      current_.lines.assign(1, {0, line.text.size(), line.number, false});
      waiting_ = true;
      if (!piece.lines.empty()) return true;  // this piece first
      return MakePiece(piece);
    }
    Add(piece, line);
    cost += std::max(1LL, line_cost);
    if (!HasBufferedLine()) break;
  }
  return !piece.lines.empty();
}

void ListPipeline::Compute(const ListLines& piece, ListRows& out) const {
  const size_t count = piece.lines.size();
  const bool first_chunk = piece.chunk == 0;
  out.orbits.resize(count);
  out.notes.resize(count);
  out.messages.clear();
  out.line = count > 0 ? piece.lines[0].number : 0;
  out.failed = out.faulted = false;
  out.flush = piece.flush;
  out.own = piece.own;
  for (size_t k = 0; k < count; ++k) {
    const ListLines::Line& line = piece.lines[k];
    Orbit& orbit = out.orbits[k];
    std::string& note = out.notes[k];
    note.clear();
    orbit.line = line.number;
    orbit.failed = true;
    if (line.too_long) {
      note = Where(line.number) + reader_.TooLongText() + "; row skipped\n";
      out.failed = true;
      continue;
    }
    ElementsFileRow& row = out.row;
    ParseElementsRow(std::string_view(piece.text).substr(line.begin, line.size), line.number,
                     run_.layout, row);
    if (!row.problem.empty()) {
      if (first_chunk) {
        note = Where(line.number) + row.problem + "; row skipped\n";
        out.failed = true;
      }
      continue;
    }
    if (first_chunk) {
      for (const std::string& warning : row.warnings) note += Where(line.number) + warning + "\n";
      for (const std::string& warning : LostPhaseWarnings(row.elements, run_.epochs))
        note += Where(line.number) + warning + "\n";
    }
    orbit.failed = false;
    orbit.elements = row.elements;
    orbit.precession = run_.precession;
    orbit.precession.on = row.has_position;
    orbit.precession.ra = row.ra;
    orbit.precession.dec = row.dec;
    orbit.prefix = CsvQuoted(row.name) + ",";
    orbit.sampling.reset();
    if (run_.sampling != nullptr && HasErrors(row.errors)) {
      auto plan = std::make_shared<SamplingPlan>(*run_.sampling);
      plan->errors = row.errors;
      // A row's correlations that no errors have (checked when the row was
      // read) leave its errors independent.
      if (row.has_correlations) SetCorrelatedErrors(*plan, row.errors, row.correlations);
      orbit.sampling = std::move(plan);
    }
  }
  long long done = static_cast<long long>(piece.chunk) * run_.chunk_rows;
  Real first_epoch = run_.epochs.single          ? run_.epochs.at
                     : run_.chunk_starts.empty() ? run_.epochs.from
                                                 : run_.chunk_starts[piece.chunk];
  // Lines of few rows: the piece holds all their epochs.
  Piece rows{0, count, first_epoch,
             piece.own ? std::min(run_.chunk_rows, run_.rows - done) : run_.rows};
  ComputePiece(rows, out.orbits, run_.epochs.step, format_, out.rows);
  for (const RowFault& fault : out.rows.faults) {
    out.failed = out.faulted = true;
    const Orbit& orbit = out.orbits[fault.orbit];
    if (fault.code == kFaultTooFewSamples) {
      // Drawn again for the reason, which the piece did not keep.
      SampleWork work;
      std::string problem;
      DrawSamples(orbit.elements, *orbit.sampling, work, problem);
      out.notes[fault.orbit] += Where(orbit.line) + problem + "; row skipped\n";
      continue;
    }
    out.notes[fault.orbit] += Where(out.orbits[fault.orbit].line) + "run-time error " +
                              std::to_string(fault.code) + " (" + FaultName(fault.code) +
                              ") at epoch " + ShortestRealText(fault.epoch) +
                              "; rows of this orbit from there on are missing\n";
  }
  for (const std::string& note : out.notes) out.messages += note;
}

bool ListPipeline::Deliver(ListRows& result) {
  // An orbit of many rows that faulted in an earlier piece: its rows end there.
  if (result.own && result.line == faulted_line_) return true;
  if (!result.messages.empty()) {
    std::fwrite(result.messages.data(), 1, result.messages.size(), stderr);
    std::fflush(stderr);
  }
  out_.Write(result.rows.text());
  // The block writer writes a megabyte at a time; rows are not held back
  // while the next lines are awaited.
  if (result.flush) out_.Flush();
  if (result.faulted && result.own) faulted_line_ = result.line;
  if (result.failed) some_failed_ = true;
  return out_.error() == 0;
}

}  // namespace

std::vector<std::string> LostPhaseWarnings(const OrbitElements& el, const EpochRun& run) {
  std::vector<std::string> warnings;
  if (el.period == 0) return warnings;
  auto check = [&](Real epoch) {
    Real periods = std::fabs((epoch - el.periastron) / el.period);
    if (!(periods > kMeaninglessPhase) || std::isinf(periods)) return;
    warnings.push_back(
        "the epoch " + ShortestRealText(epoch) + " lies " + ShortestRealText(periods) +
        " periods from the periastron, too many for its phase to mean anything; theta and "
        "rho there are noise");
  };
  if (run.single) {
    check(run.at);
  } else {
    check(run.from);
    if (run.to != run.from) check(run.to);
  }
  return warnings;
}

bool ListHasErrors(LineReader& reader, const ElementsLayout& layout, HeldLines& held) {
  // Blank lines cost their place in `lines` too.
  auto full = [&] {
    return held.text.size() + held.lines.size() * sizeof(HeldLines::Line) >= kLookAheadBytes;
  };
  TextLine line;
  ElementsFileRow row;
  while (!full() && reader.Next(line)) {
    held.lines.push_back({held.text.size(), line.text.size(), line.number, line.too_long});
    held.text.append(line.text);
    if (line.too_long || IsBlankOrCommentLine(line.text)) continue;
    ParseElementsRow(line.text, line.number, layout, row);
    if (row.problem.empty() && HasErrors(row.errors)) return true;
  }
  return full();
}

unsigned ListThreads() { return std::min(UsableCpuCount(), 32u); }

size_t ListWindow(unsigned threads) { return threads + (threads + 1) / 2 + 2; }

int WriteElementsList(LineReader& reader, const ElementsListRun& run, BlockWriter& out) {
  // Lines of up to 1 MiB are copied on every thread: blocks that large are
  // mapped and given back when freed, not kept in each thread's heap.
  mallopt(M_MMAP_THRESHOLD, 256 << 10);
  ListPipeline pipeline(reader, run, out);
  StreamInOrder<ListLines, ListRows>(
      run.threads, ListWindow(run.threads),
      [&](ListLines& piece) { return pipeline.Produce(piece); },
      [&](const ListLines& piece, ListRows& result) { pipeline.Compute(piece, result); },
      [&](ListRows& result) { return pipeline.Deliver(result); });
  if (out.error() != 0) return kExitCannotWrite;
  bool failed = pipeline.some_failed();
  if (!reader.problem().empty()) {
    std::fprintf(stderr, "%s%s\n", kProgram, reader.problem().c_str());
    failed = true;
  }
  return failed ? kExitSomeRowsFailed : kExitOk;
}
