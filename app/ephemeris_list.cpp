#include "app/ephemeris_list.h"

#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/csv_text.h"
#include "app/ordered_work.h"
#include "app/run_errors.h"
#include "app/uncertainty.h"
#include "app/units.h"
#include "platform/cpus.h"
#include "platform/runerror.h"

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
  size_t chunk = 0;  // the stretch of the epochs, for an orbit of many rows
};

// What a piece gives: its rows and its messages in the order of its lines.
struct ListRows {
  PieceResult rows;
  std::string messages;  // for standard error, each ended
  long long line = 0;    // the first line of the piece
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
        many_rows_(run.rows * run.row_cost >= kSharedPieceRows),
        lines_per_piece_(static_cast<size_t>(
            std::max(1LL, kPieceRows / std::max(1LL, run.rows * run.row_cost)))),
        format_{RowStyle::kCsv, run.epoch_format, run.sampling != nullptr} {}

  bool Produce(ListLines& piece);
  void Compute(const ListLines& piece, ListRows& out) const;
  bool Deliver(ListRows& result);
  bool some_failed() const { return some_failed_; }

 private:
  void Add(ListLines& piece, const TextLine& line) const;
  bool NextLine(TextLine& line);
  bool HasBufferedLine() const {
    return next_held_ < run_.held.lines.size() || reader_.HasBufferedLine();
  }
  std::string Where(long long line) const {
    return kProgram + reader_.name() + ":" + std::to_string(line) + ": ";
  }

  LineReader& reader_;
  const ElementsListRun& run_;
  BlockWriter& out_;
  const bool many_rows_;
  const size_t lines_per_piece_;
  const RowFormat format_;
  // Of the producer: the line whose chunks are being handed out.
  ListLines current_;
  size_t next_chunk_ = 0;
  size_t next_held_ = 0;  // of run_.held.lines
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
  piece.text.clear();
  piece.lines.clear();
  piece.chunk = 0;
  if (many_rows_ && next_chunk_ > 0 && next_chunk_ < run_.chunk_starts.size()) {
    piece.text = current_.text;
    piece.lines = current_.lines;
    piece.chunk = next_chunk_++;
    return true;
  }
  TextLine line;
  while (piece.lines.size() < lines_per_piece_ && piece.text.size() < kPieceText) {
    if (!NextLine(line)) break;
    bool data = line.too_long || !IsBlankOrCommentLine(line.text);
    if (data) Add(piece, line);
    if (data && many_rows_) {
      // One line, its chunks handed out by the calls after this one; a
      // too-long line has no rows to share.
      next_chunk_ = line.too_long ? 0 : 1;
      if (!line.too_long) {
        current_.text = piece.text;
        current_.lines = piece.lines;
      }
      return true;
    }
    if (!piece.lines.empty() && !HasBufferedLine()) break;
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
      orbit.sampling = std::move(plan);
    }
  }
  long long done = static_cast<long long>(piece.chunk) * run_.chunk_rows;
  Real first_epoch = run_.epochs.single          ? run_.epochs.at
                     : run_.chunk_starts.empty() ? run_.epochs.from
                                                 : run_.chunk_starts[piece.chunk];
  Piece rows{0, count, first_epoch,
             many_rows_ ? std::min(run_.chunk_rows, run_.rows - done) : run_.rows};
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
  if (many_rows_ && result.line == faulted_line_) return true;
  if (!result.messages.empty()) {
    std::fwrite(result.messages.data(), 1, result.messages.size(), stderr);
    std::fflush(stderr);
  }
  out_.Write(result.rows.text());
  out_.Flush();
  if (result.faulted) faulted_line_ = result.line;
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
