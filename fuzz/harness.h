// In-process drivers shared by the fuzz targets and their regression tests:
// the console's reads fed from a byte string (as piped input or as
// keystrokes), and the whole dialogue and run on the headless display.
//
// Each driver returns the exit code the program ended with (0 for reads that
// ran to their end) and the first invariant that failed; the fuzz targets
// turn a failed invariant into a crash that libFuzzer reports.
#pragma once

#include <cmath>
#include <cstdio>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/csv_text.h"
#include "app/sources/elements_file.h"
#include "app/commands/ephemeris_cmd.h"
#include "app/sources/orb6_source.h"
#include "catalog/orb6.h"
#include "catalog/orb6_select.h"
#include "app/run/orbitplot.h"
#include "orbit/residuals.h"
#include "orbit/uncertainty.h"
#include "catalog/observations.h"
#include "platform/console.h"
#include "platform/graph.h"
#include "app/output/exit_codes.h"

namespace fuzzing {

// A console io over a fixed byte string, with a virtual clock. When the bytes
// are used up it acts like a user who presses Enter now and then and never
// closes the input: a non-blocking read finds a line end on every
// kPollsBetweenKeys-th poll and nothing otherwise, so that a stepping that
// would go on for ages is still stopped by a key. A waiting read gets a line
// end at once, kWaitedKeys times, and then the end of input, so that a
// dialogue left short still ends.
class ScriptedIo : public ConsoleIo {
 public:
  static constexpr int kPollsBetweenKeys = 64;
  static constexpr int kWaitedKeys = 16;

  ScriptedIo(std::string_view bytes, bool terminal) : bytes_(bytes), terminal_(terminal) {}

  int Read(uint8_t* buf, int n, bool wait) override {
    if (n <= 0) return wait ? 0 : -1;
    clock_ms_ += 1;
    if (pos_ < bytes_.size()) return TakeScripted(buf, n);
    if (wait) {
      if (waited_keys_ >= kWaitedKeys) return 0;
      ++waited_keys_;
    } else if (++idle_polls_ % kPollsBetweenKeys != 0) {
      return -1;
    }
    buf[0] = terminal_ ? '\r' : '\n';
    return 1;
  }
  void WaitReadable(int ms) override { clock_ms_ += ms > 0 ? ms : 1; }
  void Write(std::string_view bytes) override { written_ += bytes.size(); }
  bool InputIsTerminal() const override { return terminal_; }
  bool OutputIsTerminal() const override { return terminal_; }
  void Sleep(int ms) override { clock_ms_ += ms > 0 ? ms : 1; }
  int64_t NowMs() override { return ++clock_ms_; }

  size_t BytesWritten() const { return written_; }

 private:
  // Keystrokes come a few at a time, as a terminal delivers them; piped
  // input in whatever the reader asks for.
  int TakeScripted(uint8_t* buf, int n) {
    size_t left = bytes_.size() - pos_;
    size_t want = static_cast<size_t>(n);
    if (terminal_ && want > 8) want = 8;
    size_t count = left < want ? left : want;
    for (size_t k = 0; k < count; ++k) buf[k] = static_cast<uint8_t>(bytes_[pos_ + k]);
    pos_ += count;
    return static_cast<int>(count);
  }

  std::string_view bytes_;
  size_t pos_ = 0;
  bool terminal_;
  int idle_polls_ = 0;
  int waited_keys_ = 0;
  int64_t clock_ms_ = 0;
  size_t written_ = 0;
};

// What one drive of the program came to: its exit code, and the first
// invariant that broke (nullptr when none did).
struct Outcome {
  int code = 0;
  const char* broken = nullptr;
};

// Codes a run may end with: normal end, graphics not started, usage, end of
// input in the dialogue, unwritable file, the run-time errors, Ctrl-Break.
inline bool IsDocumentedExitCode(int code) {
  switch (code) {
    case kExitOk:
    case kExitGraphicsNotInitialized:
    case kExitUsage:
    case kExitEndOfInput:
    case kExitCannotWrite:
    case kExitSomeRowsFailed:
    case kErrorInvalidNumber:
    case kErrorDivisionByZero:
    case kErrorFloatOverflow:
    case kErrorInvalidFloatOp:
    case kExitCtrlBreak:
      return true;
    default:
      return false;
  }
}

// One reply of each kind as the dialogue reads it, for questions `first`
// to `first` + 3: the read, the line skip, the check. The values read must
// keep their documented forms.
inline void ReadOneOfEach(Console& console, int first, Outcome& outcome) {
  constexpr uint32_t kPlace = 0x0001'0001;
  auto broke = [&outcome](const char* what) {
    if (!outcome.broken) outcome.broken = what;
  };
  console.SetQuestion(first);
  Real real = console.ReadReal();
  if (!std::isfinite(real) || std::fabs(real) > 1.7e38) broke("a real read beyond 1.7e38");
  if (console.PendingError() != 0 && real != 0) broke("a rejected real did not read as 0");
  console.SkipLine();
  console.Check(kPlace);

  console.SetQuestion(first + 1);
  int32_t whole = console.ReadWhole();
  if (console.PendingError() != 0 && whole != 0) broke("a rejected whole number did not read as 0");
  console.SkipLine();
  console.Check(kPlace);

  console.SetQuestion(first + 2);
  console.ReadChar();
  console.SkipLine();
  console.Check(kPlace);

  console.SetQuestion(first + 3);
  std::string text = console.ReadText(20);
  if (text.size() > 20) broke("a text read longer than 20 characters");
  if (text.find_first_of("\r\n") != std::string::npos) broke("a text read holds a line end");
  console.SkipLine();
  console.Check(kPlace);
}

// Feeds `bytes` to a console as piped input (terminal false) or keystrokes
// (terminal true) and runs the dialogue's kinds of read over them, twice,
// then the final line read.
inline Outcome RunConsoleReads(std::string_view bytes, bool terminal) {
  ScriptedIo io(bytes, terminal);
  Console console(io);
  Outcome outcome;
  try {
    ReadOneOfEach(console, 1, outcome);
    ReadOneOfEach(console, 5, outcome);
    console.SetQuestion(0);  // the final line read
    console.SkipLine();
    console.Check(0x0001'0002);
  } catch (const ProgramExit& exit) {
    outcome.code = exit.code;
  }
  RunCleanups();
  if (!IsDocumentedExitCode(outcome.code) && !outcome.broken)
    outcome.broken = "an undocumented exit code";
  return outcome;
}

// The whole program on `bytes` as piped answers (or as keystrokes, when
// `terminal`): dialogue, frame, stepping and final line read on the headless
// display, no files.
inline Outcome RunWholeProgram(std::string_view bytes, PlotView view = PlotView::kProgram,
                               bool terminal = false) {
  ScriptedIo io(bytes, terminal);
  Console console(io);
  SetTheConsole(&console);
  Outcome outcome;
  try {
    GraphOptions graph;
    graph.display = DisplayChoice::kNone;
    ConfigureGraphics(graph);
    RunOptions options;
    options.view = view;
    outcome.code = RunOrbitplot(console, options);
  } catch (const ProgramExit& exit) {
    outcome.code = exit.code;
  }
  RunCleanups();
  SetTheConsole(nullptr);
  if (GraphicsOpen()) outcome.broken = "graphics left open after the run";
  if (!IsDocumentedExitCode(outcome.code)) outcome.broken = "an undocumented exit code";
  return outcome;
}

// The ephemeris command's options from `bytes` split at line feeds, then the
// epochs they walk and the first rows. A parse either fails with a reason or
// gives finite elements; a row that raised no fault is a row of numbers.
inline Outcome RunEphemerisOptions(std::string_view bytes) {
  Outcome outcome;
  std::vector<std::string> args(1);
  for (char c : bytes) {
    if (args.size() > 64) break;
    if (c == '\n') args.emplace_back();
    else args.back() += c;
  }
  EphemerisOptions options;
  std::string problem;
  if (!ParseEphemerisOptions(args, options, problem)) {
    outcome.code = kExitUsage;
    if (problem.empty()) outcome.broken = "an option refused without a reason";
    return outcome;
  }
  if (options.help || !options.elements_file.empty()) return outcome;
  const OrbitElements& el = options.elements;
  for (Real v : {el.period, el.periastron, el.eccentricity, el.axis, el.inclination, el.node,
                 el.longitude})
    if (!std::isfinite(v)) outcome.broken = "an element parsed as infinite or not a number";
  long long rows = 0;
  std::vector<Real> starts;
  if (!WalkEpochs(options.epochs, 100000, 1000, rows, starts, problem)) {
    outcome.code = kExitUsage;
    return outcome;
  }
  if (rows < 0 || rows > 100000) outcome.broken = "more rows than the limit";
  if (!(el.eccentricity >= 0 && el.eccentricity < 1) || starts.empty()) return outcome;
  Real epoch = starts.front();
  for (long long k = 0; k < rows && k < 8; ++k) {
    EphemerisRow row;
    int fault = ComputeEphemerisRow(el, options.precession, epoch, row);
    if (fault != 0) {
      outcome.code = fault;
      break;
    }
    if (!(std::isfinite(row.theta) && std::isfinite(row.rho) && std::isfinite(row.ecc_anomaly)))
      outcome.broken = "a row without a fault holds a value that is not a number";
    epoch = epoch + options.epochs.step;
  }
  // The uncertainty of the first epoch, from at most 64 samples.
  for (Real error : AsVector(options.sampling.errors))
    if (!(error >= 0 && std::isfinite(error))) outcome.broken = "an element error below 0 or not finite";
  if (outcome.code == 0 && PlanDraws(options.sampling)) {
    SamplingPlan plan = options.sampling;
    if (plan.samples > 64) plan.samples = 64;
    SampleWork work;
    if (DrawSamples(el, plan, work, problem)) {
      ClearArithmeticFaults();
      PositionSpread spread = SpreadAt(options.precession, starts.front(), work);
      if (ArithmeticFaultCode() == 0 &&
          !(spread.theta_sigma >= 0 && spread.rho_sigma >= 0 && spread.theta_lo >= 0 &&
            spread.theta_lo < 360 && spread.theta_hi >= 0 && spread.theta_hi < 360 &&
            spread.rho_lo <= spread.rho_hi))
        outcome.broken = "a spread outside its ranges";
    } else if (problem.empty()) {
      outcome.broken = "samples refused without a reason";
    }
  }
  return outcome;
}

// The text of an elements file, parsed as the ephemeris command parses it. A
// text refused as a whole says why; each row either says why it cannot be
// used or holds finite elements of an ellipse and a name of at most 200
// characters, whose CSV field carries no raw control byte; rows come in
// the order of their lines.
inline Outcome RunElementsText(std::string_view bytes) {
  Outcome outcome;
  std::vector<ElementsFileRow> rows;
  std::string problem;
  long long problem_line = 0;
  if (!ParseElementsText(bytes, rows, problem, problem_line)) {
    outcome.code = kExitUsage;
    if (problem.empty()) outcome.broken = "a file refused without a reason";
    return outcome;
  }
  long long last_line = 0;
  for (const ElementsFileRow& row : rows) {
    if (row.line <= last_line) outcome.broken = "rows out of the order of their lines";
    last_line = row.line;
    if (!row.problem.empty()) {
      outcome.code = kExitSomeRowsFailed;
      continue;
    }
    const OrbitElements& el = row.elements;
    for (Real v : {el.period, el.periastron, el.eccentricity, el.axis, el.inclination, el.node,
                   el.longitude})
      if (!std::isfinite(v)) outcome.broken = "a row taken with an element that is not finite";
    if (!(el.eccentricity >= 0 && el.eccentricity < 1)) outcome.broken = "a row taken with e outside [0, 1)";
    for (Real error : AsVector(row.errors))
      if (!(error >= 0 && std::isfinite(error))) outcome.broken = "a row taken with an error below 0 or not finite";
    if (row.has_position && !(row.dec > -90 && row.dec < 90)) outcome.broken = "a declination at a pole taken";
    for (unsigned char c : CsvQuoted(row.name))
      if (c < 0x20 || c == 0x7f) outcome.broken = "a control byte written raw in a name";
  }
  return outcome;
}

// The text of an observations file, read as the residuals command reads it,
// once for every row and once for the rows of one star. A text refused as a
// whole says why; each measurement taken is finite, its separation, weight
// and errors not negative, its texts at most 200 characters without a raw
// control byte in their CSV fields; rows come in the order of their lines;
// its residual against an orbit is wrapped into (-180, 180] and a quadrant
// case has a residual to improve on.
inline Outcome RunObservationsText(std::string_view bytes) {
  Outcome outcome;
  auto broke = [&outcome](const char* what) {
    if (!outcome.broken) outcome.broken = what;
  };
  const OrbitElements orbit{10, 2000, 0.5, 1, 60, 30, 45};
  for (const char* star : {"", "A"}) {
    std::vector<Observation> rows;
    std::vector<std::string> problems;
    std::string file_problem;
    if (!ParseObservationsText(bytes, star, rows, problems, file_problem)) {
      outcome.code = kExitUsage;
      if (file_problem.empty()) broke("a file refused without a reason");
      continue;
    }
    if (!problems.empty()) outcome.code = kExitSomeRowsFailed;
    for (const std::string& problem : problems)
      if (problem.find(": ") == std::string::npos || problem.size() < problem.find(": ") + 3)
        broke("a row refused without a reason");
    int last_line = 0;
    for (const Observation& o : rows) {
      if (o.line <= last_line) broke("rows out of the order of their lines");
      last_line = o.line;
      if (!std::isfinite(o.epoch) || !std::isfinite(o.theta)) broke("an epoch or theta not finite");
      if (!(o.rho >= 0) || !std::isfinite(o.rho)) broke("a separation negative or not finite");
      if (!(o.weight >= 0) || !std::isfinite(o.weight)) broke("a weight negative or not finite");
      if ((o.theta_err && !(*o.theta_err >= 0 && std::isfinite(*o.theta_err))) ||
          (o.rho_err && !(*o.rho_err >= 0 && std::isfinite(*o.rho_err))))
        broke("an error negative or not finite");
      for (const std::string* text : {&o.name, &o.method, &o.reference}) {
        size_t characters = 0;
        for (unsigned char c : *text) characters += (c & 0xC0) != 0x80;
        if (characters > kMaxObservationText) broke("a text longer than 200 characters taken");
        for (unsigned char c : CsvQuoted(*text))
          if (c < 0x20 || c == 0x7f) broke("a control byte written raw in a text");
      }
      if (*star && !o.name.empty() && !SameStarName(o.name, star)) broke("a row of another star taken");
      ClearArithmeticFaults();
      Residual r = ResidualAt(orbit, Precession(), o.epoch, o.theta, o.rho);
      if (ArithmeticFaultCode() != 0) continue;  // an epoch the orbit cannot reach: reported as such
      if (!(r.dtheta > -180 && r.dtheta <= 180)) broke("dtheta outside (-180, 180]");
      if (r.quadrant && !(r.flipped_total < r.total)) broke("a quadrant case that fits no better");
    }
  }
  return outcome;
}

// The catalogue reader over bytes split at line feeds, as the file reader
// feeds it: every orbit it keeps must be computable (elements finite, e in
// [0, 1), known units, a place on the sky), lines in order, every bad line
// with a reason; and the choice of a star among them must be one of them.
inline Outcome RunOrb6Text(std::string_view bytes) {
  Outcome outcome;
  Orb6Parser parser;
  Orb6Query query;
  std::string problem;
  ReadOrb6Query("AGC 1", query, problem);
  Orb6Chooser chooser(query, "");
  int last_line = 0;
  auto check = [&](Orb6Parser::Result result) {
    if (result == Orb6Parser::Result::kBadLine) {
      outcome.code = kExitSomeRowsFailed;
      if (parser.bad_line().reason.empty()) outcome.broken = "a bad line without a reason";
      if (parser.bad_line().designation.empty()) outcome.broken = "a bad line without a designation";
      return;
    }
    if (result != Orb6Parser::Result::kOrbit) return;
    const Orb6Orbit& o = parser.orbit();
    if (o.line <= last_line) outcome.broken = "orbits out of the order of their lines";
    last_line = o.line;
    const OrbitElements el = Orb6Elements(o);
    // An orbit the catalogue gives without an element is kept, marked, and
    // never computed: NaN exactly where it says an element is missing.
    int not_known = 0;
    for (Real v : {el.period, el.periastron, el.eccentricity, el.axis, el.inclination, el.node,
                   el.longitude}) {
      not_known += std::isnan(v);
      if (!std::isfinite(v) && !std::isnan(v)) outcome.broken = "an orbit taken with an infinite element";
    }
    if ((not_known > 0) == Orb6Complete(o)) outcome.broken = "an orbit's missing elements misnamed";
    if (Orb6Complete(o)) {
      if (!(el.eccentricity >= 0 && el.eccentricity < 1)) outcome.broken = "an orbit taken with e outside [0, 1)";
      if (!(el.period > 0 && el.axis > 0)) outcome.broken = "an orbit taken with P or a not above 0";
    }
    if (!(o.ra >= 0 && o.ra < 360 && o.dec >= -90 && o.dec <= 90)) outcome.broken = "a place off the sky";
    if (o.grade < 0 || o.grade > 9) outcome.broken = "a grade outside 0 to 9";
    chooser.Offer(o);
    Orb6Query own;
    if (!ReadOrb6Query(Orb6Name(o), own, problem) && !Orb6Name(o).empty())
      outcome.broken = "a name the orbit has cannot be asked for";
    else if (!Orb6Name(o).empty() && !Orb6Matches(own, o))
      outcome.broken = "an orbit not found by its own name";
  };
  std::string_view rest = bytes;
  while (!rest.empty()) {
    size_t end = rest.find('\n');
    check(parser.Feed(rest.substr(0, end)));
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  check(parser.Finish());
  if (chooser.found() && !Orb6Matches(query, chooser.chosen())) outcome.broken = "a choice that does not match";
  return outcome;
}

// The streaming line reader: the first two bytes choose the size of each
// read (1 to 16 bytes) and the longest line (1 to 64 bytes), the rest is the
// text. Its lines must be those of TextLines on the whole text, each longer
// than the limit marked too long, and a stop for an endless line must come
// at a line that long.
inline Outcome RunLineReader(std::string_view bytes) {
  Outcome outcome;
  if (bytes.size() < 2) return outcome;
  LineReader::Limits limits;
  limits.block = static_cast<unsigned char>(bytes[0]) % 16 + 1;
  limits.max_line = static_cast<unsigned char>(bytes[1]) % 64 + 1;
  limits.endless_line = limits.max_line * 4;
  std::string_view text = bytes.substr(2);
  std::vector<std::string_view> expected = TextLines(text);
  LineReader reader(limits);
  reader.UseText(text, "text");
  TextLine line;
  size_t k = 0;
  while (reader.Next(line)) {
    if (k >= expected.size()) {
      outcome.broken = "more lines than the text holds";
      return outcome;
    }
    if (line.number != static_cast<long long>(k + 1)) outcome.broken = "lines numbered out of turn";
    if (line.too_long != (expected[k].size() > limits.max_line)) outcome.broken = "a line's length misjudged";
    if (!line.too_long && line.text != expected[k]) outcome.broken = "a line's text changed";
    ++k;
  }
  if (!reader.problem().empty()) {
    outcome.code = kExitSomeRowsFailed;
    if (k == 0 || expected[k - 1].size() <= limits.endless_line || reader.problem_line() != static_cast<long long>(k))
      outcome.broken = "the reading stopped at a line that ends";
  } else if (k != expected.size()) {
    outcome.broken = "lines lost at the end";
  }
  return outcome;
}

// For the fuzz targets: a broken invariant stops the process where the
// fuzzer sees it, with the reason on stderr.
inline void TrapIfBroken(const Outcome& outcome) {
  if (!outcome.broken) return;
  std::fprintf(stderr, "broken: %s (exit code %d)\n", outcome.broken, outcome.code);
  __builtin_trap();
}

}  // namespace fuzzing
