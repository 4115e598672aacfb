/*
 * Computes a companion's position at a run of epochs and prints the rows, for one orbit from the
 * options or for many from an elements file. The epochs are first walked once to count the rows
 * and note where each chunk starts; the work is then cut into pieces, formatted into buffers on
 * one or more threads and delivered in order to one writer. Epochs come from repeated addition of
 * the step, so a chunk must start from the walked value to give the same rows on any number of
 * threads. Arithmetic faults are read from sticky floating-point flags, which have to be cleared
 * before the work they are to judge.
 */
#include "app/ephemeris_cmd.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string_view>
#include <thread>

#include "app/elements_file.h"
#include "app/epochs.h"
#include "app/orbitplot.h"
#include "app/ordered_work.h"
#include "app/units.h"
#include "orbit/ephemeris.h"
#include "platform/runerror.h"

namespace {

// Places named in the run-time error report of this command.
constexpr uint32_t kPlaceEphemerisRow = 0x0008'0020;
// Marks a fault in the header's apparent eccentricity, as distinct from one in a row.
constexpr uint32_t kPlaceEphemerisHeader = 0x0008'0010;

// Rows computed as one piece of work: small enough to keep the memory of a
// window of pieces low, large enough that handing them out costs nothing.
constexpr long long kChunkRows = 16384;

// Orbits with fewer rows than this share their pieces.
constexpr long long kSharedPieceRows = 1024;

// Below this many rows one thread is faster than starting others.
constexpr long long kRowsWorthThreads = 100'000;

// The option names are repeated here by hand: a new option has to go into this text as well as
// into the lists below and the parsing.
const char kHelp[] =
    "usage: orbitplot ephemeris ELEMENTS EPOCHS [--csv]\n"
    "       orbitplot ephemeris --elements FILE.csv EPOCHS\n"
    "\n"
    "Positions of the companion: epoch, position angle theta (degrees), separation\n"
    "rho (arcseconds) and eccentric anomaly E (degrees), one row per epoch.\n"
    "\n"
    "elements (each as --name VALUE or --name=VALUE):\n"
    "  --period P         years; or with a unit: 3652.4d (days), 79.91y, 1.2c (centuries)\n"
    "  --periastron T     an epoch (below)\n"
    "  --eccentricity e   0 <= e < 1\n"
    "  --axis a           arcseconds; or with a unit: 17.5mas, 1.2arcsec, 0.5arcmin\n"
    "  --inclination i    degrees\n"
    "  --node N           position angle of the ascending node, degrees\n"
    "  --longitude w      longitude of periastron, degrees\n"
    "epochs:\n"
    "  --from T1 --to T2 --step S   T1, T1 + S, ... while <= T2; S in years, or 10d in days\n"
    "  --at T             one epoch\n"
    "  An epoch is a decimal (Besselian) year 2026.97, a Julian epoch J2026.97,\n"
    "  JD2461397.5, MJD61397.0, a UTC date 2026-12-22 or 2026-12-22T21:30[:SS], or now.\n"
    "  B = 1900.0 + (JD - 2415020.31352) / 365.242198781; a step in days counts 365.242198781 to the year,\n"
    "  a period in days 365.25.\n"
    "position angle:\n"
    "  --ra RA --dec DEC  refer theta to the equinox of each epoch (hh:mm:ss.s and\n"
    "                     +dd:mm:ss, or degrees); the elements' equinox is 2000 unless\n"
    "  --equinox T        says otherwise. Without them theta is referred to the\n"
    "                     equinox of the elements.\n"
    "output:\n"
    "  (default)          a table under a header that repeats the elements\n"
    "  --csv              epoch,theta_deg,rho_arcsec,ecc_anomaly_deg and the rows\n"
    "  --elements FILE    a CSV list of orbits, header row with the columns name,period,\n"
    "                     periastron,eccentricity,axis,inclination,node,longitude in any\n"
    "                     order (optional ra,dec; values may carry units; other columns\n"
    "                     are ignored); writes name,epoch,theta_deg,rho_arcsec,\n"
    "                     ecc_anomaly_deg. A bad row is reported on standard error with\n"
    "                     its line number and the others are still written (exit code 5).\n"
    "exit codes: 0 done, 2 bad option, 4 output cannot be written, 5 some rows of an\n"
    "elements file failed, 200/205/207 run-time error (207: eccentricity outside [0, 1)).\n";

// ---------------------------------------------------------------------------
// Options

const char* const kValueOptions[] = {"period", "periastron", "eccentricity", "axis",
                                     "inclination", "node", "longitude", "from",
                                     "to", "step", "at", "ra",
                                     "dec", "equinox", "elements"};
// The seven elements: each is required without --elements and refused with it.
const char* const kElementOptions[] = {"period", "periastron", "eccentricity", "axis",
                                       "inclination", "node", "longitude"};

// Only the full name matches; an abbreviation is an unknown option.
bool IsValueOption(const std::string& name) {
  for (const char* option : kValueOptions)
    if (name == option) return true;
  return false;
}

// Collects "--name value" and "--name=value" into `values`, and the flags.
bool CollectOptions(const std::vector<std::string>& args, std::map<std::string, std::string>& values,
                    EphemerisOptions& options, std::string& problem) {
  for (size_t k = 0; k < args.size(); ++k) {
    const std::string& arg = args[k];
    // rfind with position 0 tests for the prefix alone. A value such as -30 does not reach this
    // test, because its option has already consumed it.
    if (arg.rfind("--", 0) != 0) {
      problem = "unexpected argument '" + arg + "'";
      return false;
    }
    std::string name = arg.substr(2);
    std::string value;
    bool inline_value = false;
    // Splits at the first '=', so "--elements=a=b.csv" has the value "a=b.csv".
    size_t equals = name.find('=');
    if (equals != std::string::npos) {
      value = name.substr(equals + 1);
      name = name.substr(0, equals);
      inline_value = true;
    }
    if (name == "csv" || name == "help") {
      if (inline_value) {
        problem = "--" + name + " takes no value";
        return false;
      }
      (name == "csv" ? options.csv : options.help) = true;
      continue;
    }
    if (!IsValueOption(name)) {
      problem = "unknown option '" + arg + "'";
      return false;
    }
    if (!inline_value) {
      if (k + 1 >= args.size()) {
        problem = "--" + name + " needs a value";
        return false;
      }
      // The next word is taken whatever it looks like, which lets "--node -30" work; it also means
      // that "--at --csv" reads "--csv" as the epoch.
      value = args[++k];
    }
    // Both spellings end up under the same name, so "--at 2000 --at=2001" is caught here.
    if (values.count(name) != 0) {
      problem = "--" + name + " given twice";
      return false;
    }
    values[name] = value;
  }
  return true;
}

// `why` has to complete the sentence after "is", as the parsers' explanations do.
std::string Malformed(const std::string& name, const std::string& value, const std::string& why) {
  return "--" + name + ": '" + value + "' is " + why;
}

// Parses one option's value with `parse`, which explains a failure in `why`.
bool ParseOption(const std::map<std::string, std::string>& values, const std::string& name,
                 const std::function<bool(std::string_view, Real&, std::string&)>& parse,
                 Real& target, std::string& problem) {
  auto found = values.find(name);
  // An absent option counts as success and leaves the target's default, so options that are
  // required must be looked for before this is called.
  if (found == values.end()) return true;
  std::string why;
  if (!parse(found->second, target, why)) {
    problem = Malformed(name, found->second, why);
    return false;
  }
  return true;
}

bool ParsePlain(std::string_view text, Real& value, std::string& why) {
  if (ParseTrimmedReal(text, value)) return true;
  why = WhyNotAReal(text);
  return false;
}

bool ParseElementOptions(const std::map<std::string, std::string>& values, OrbitElements& elements,
                         std::string& problem) {
  // All seven are looked for before any is parsed, so a missing element is reported ahead of a
  // malformed one.
  for (const char* name : kElementOptions) {
    if (values.count(name) == 0) {
      problem = std::string("missing --") + name;
      return false;
    }
  }
  // The chain stops at the first failure, so `problem` describes the first bad value in this
  // order.
  return ParseOption(values, "period", ParsePeriod, elements.period, problem) &&
         ParseOption(values, "periastron", ParseEpoch, elements.periastron, problem) &&
         ParseOption(values, "eccentricity", ParsePlain, elements.eccentricity, problem) &&
         ParseOption(values, "axis", ParseAxis, elements.axis, problem) &&
         ParseOption(values, "inclination", ParsePlain, elements.inclination, problem) &&
         ParseOption(values, "node", ParsePlain, elements.node, problem) &&
         ParseOption(values, "longitude", ParsePlain, elements.longitude, problem);
}

bool ParseEpochOptions(const std::map<std::string, std::string>& values, EpochRun& run,
                       std::string& problem) {
  bool has_at = values.count("at") != 0;
  // Any one of the three makes it a range; the loop below then names the first that is missing.
  // With none of the four given, --from is reported, with --at as the alternative.
  bool has_range = values.count("from") || values.count("to") || values.count("step");
  if (has_at && has_range) {
    problem = "--at cannot be used with --from, --to or --step";
    return false;
  }
  if (has_at) {
    run.single = true;
    return ParseOption(values, "at", ParseEpoch, run.at, problem);
  }
  for (const char* name : {"from", "to", "step"}) {
    if (values.count(name) == 0) {
      problem = std::string("missing --") + name + " (or give one epoch with --at)";
      return false;
    }
  }
  return ParseOption(values, "from", ParseEpoch, run.from, problem) &&
         ParseOption(values, "to", ParseEpoch, run.to, problem) &&
         ParseOption(values, "step", ParseStep, run.step, problem);
}

bool ParsePrecessionOptions(const std::map<std::string, std::string>& values,
                            Precession& precession, std::string& problem) {
  bool has_ra = values.count("ra") != 0;
  bool has_dec = values.count("dec") != 0;
  if (has_ra != has_dec) {
    problem = has_ra ? "--ra needs --dec too" : "--dec needs --ra too";
    return false;
  }
  // With --elements the equinox is accepted without --ra and --dec, since the rows of the file may
  // bring their own positions.
  if (values.count("equinox") && !has_ra && values.count("elements") == 0) {
    problem = "--equinox needs --ra and --dec";
    return false;
  }
  // For an elements file this is false here, and OrbitsOf sets it anew for each orbit.
  precession.on = has_ra;
  return ParseOption(values, "ra", ParseRightAscension, precession.ra, problem) &&
         ParseOption(values, "dec", ParseDeclination, precession.dec, problem) &&
         ParseOption(values, "equinox", ParseEpoch, precession.equinox, problem);
}

// ---------------------------------------------------------------------------
// Output

// Writes everything to a file descriptor in large blocks.
class BlockWriter {
 public:
  // Reserving a whole block at the start spares the buffer from growing while rows are appended.
  explicit BlockWriter(int fd) : fd_(fd) { pending_.reserve(kBlock); }

  void Write(std::string_view text) {
    // What is pending goes out first when the new text does not fit, which keeps the output in
    // order.
    if (pending_.size() + text.size() > kBlock) Flush();
    // Text of a block or more skips the buffer. Anything pending has just been flushed, as the sum
    // was then above kBlock.
    if (text.size() >= kBlock) {
      WriteAll(text);
    } else {
      pending_.append(text);
    }
  }

  // False once a write has failed; `error` is its errno.
  bool Flush() {
    WriteAll(pending_);
    pending_.clear();
    return error_ == 0;
  }

  int error() const { return error_; }

 private:
  static constexpr size_t kBlock = 1 << 20;

  void WriteAll(std::string_view text) {
    // write may take only part of the text, so the loop goes on with the rest. Once error_ is set,
    // later calls write nothing.
    while (!text.empty() && error_ == 0) {
      ssize_t n = ::write(fd_, text.data(), text.size());
      // A signal interrupted the call before anything was written: it is simply tried again.
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        // A return of 0 sets no errno, so it is recorded as EIO; without that the loop would never
        // end.
        error_ = n < 0 ? errno : EIO;
        return;
      }
      text.remove_prefix(static_cast<size_t>(n));
    }
  }

  int fd_;
  // The first error is kept and not cleared, so callers may test it after several writes.
  int error_ = 0;
  std::string pending_;
};

enum class RowStyle { kCsv, kTable };

constexpr int kTableColumn = 16;

// Without a precision, to_chars writes the shortest text that reads back as the same value. The
// caller must leave 32 characters free at `out`.
char* AppendShortest(char* out, Real value) {
  return std::to_chars(out, out + 32, value).ptr;
}

// Right-aligned in a column, ten significant digits.
char* AppendTableField(char* out, Real value) {
  char field[32];
  char* end = std::to_chars(field, field + sizeof field, value, std::chars_format::general, 10).ptr;
  long width = end - field;
  // A field wider than the column gets no padding and is written in full, pushing the rest of its
  // row to the right rather than losing digits.
  for (long pad = kTableColumn - width; pad > 0; --pad) *out++ = ' ';
  std::memcpy(out, field, static_cast<size_t>(width));
  return out + width;
}

// Writes one row with its line end and returns the new end of the text. Nothing checks the space:
// the caller must provide kMaxRowText characters.
char* AppendRow(char* out, const EphemerisRow& row, RowStyle style) {
  if (style == RowStyle::kCsv) {
    out = AppendShortest(out, row.epoch);
    *out++ = ',';
    out = AppendShortest(out, row.theta);
    *out++ = ',';
    out = AppendShortest(out, row.rho);
    *out++ = ',';
    out = AppendShortest(out, row.ecc_anomaly);
  } else {
    out = AppendTableField(out, row.epoch);
    // The two blanks keep neighbouring fields apart even when one fills its column; TableHeader
    // uses the same spacing.
    for (Real value : {row.theta, row.rho, row.ecc_anomaly}) {
      *out++ = ' ';
      *out++ = ' ';
      out = AppendTableField(out, value);
    }
  }
  *out++ = '\n';
  return out;
}

// For a double the shortest text has at most 24 characters, so a CSV row needs no more than 4 * 24
// + 4 = 100 of these.
constexpr size_t kMaxRowText = 128;  // four fields of at most 32 characters

// ---------------------------------------------------------------------------
// Computing the rows, in pieces, on one or more threads

struct Orbit {
  OrbitElements elements;
  Precession precession;
  std::string prefix;  // written before every row: "name," or nothing
  int line = 0;        // in the elements file
  // Set before the work when the file's row cannot be used, or during delivery when a row faults;
  // either way no further rows of the orbit are written.
  bool failed = false;
};

// Rows of one or more orbits, worked as one item: either a stretch of the
// epochs of one orbit, or several whole orbits of few rows each (the rows of
// an elements file for one epoch), all with the same epochs.
struct Piece {
  // Index into the vector of orbits; the piece covers orbit_count consecutive ones, so no failed
  // orbit may lie among them when it is made.
  size_t first_orbit;
  size_t orbit_count;
  // Taken from the walk over the epochs, not computed as start + k * step, which could round
  // differently.
  Real first_epoch;
  long long rows;  // of each orbit
};

// A fault in a row: the rows of that orbit in the piece end before it.
struct RowFault {
  // Index into all the orbits, not a position within the piece.
  size_t orbit;
  int code;
  Real epoch;
};

// The text of one piece and the faults met in it. Capacity is kept apart from size so that the
// buffer can serve a later piece without a new allocation.
struct PieceResult {
  std::unique_ptr<char[]> buffer;
  size_t capacity = 0;
  size_t size = 0;
  std::vector<RowFault> faults;

  // A view into the buffer, good only until the result is used for another piece.
  std::string_view text() const { return {buffer.get(), size}; }
};

// ApparentPosition at `epoch` with the precession correction; faults are
// left in the floating-point flags for the caller to test.
void PositionAt(const OrbitElements& el, const Precession& precession, Real epoch,
                EphemerisRow& row) {
  Real rho, theta, ecc_anomaly;
  ApparentPosition(epoch, el.period, el.periastron, el.eccentricity, el.axis, el.inclination,
                   el.node, el.longitude, rho, theta, ecc_anomaly);
  if (precession.on) {
    // fmod keeps the sign of its first argument: a sum of 370 becomes 10, while -10 stays -10 and
    // is brought to 350 by the next line.
    theta = std::fmod(
        theta + PositionAnglePrecession(precession.ra, precession.dec, epoch - precession.equinox),
        360.0);
    if (theta < 0) theta += 360;
    if (theta >= 360) theta = 0;  // -1e-17 + 360 rounds to 360
  }
  // The row has theta before rho, the other way round from ApparentPosition's results.
  row = {epoch, theta, rho, ecc_anomaly};
}

// The rows of one orbit, each tested for a fault: they end before the first
// row that raises one, which is returned (code 0 for none).
char* OrbitRowsChecked(const Orbit& orbit, Real first_epoch, long long rows, Real step,
                       RowStyle style, char* out, int& fault, Real& fault_epoch) {
  Real epoch = first_epoch;
  fault = 0;
  for (long long k = 0; k < rows; ++k) {
    EphemerisRow row;
    // Clears and tests the flags for this row alone, which is what tells the faulty row from its
    // neighbours.
    fault = ComputeEphemerisRow(orbit.elements, orbit.precession, epoch, row);
    if (fault != 0) {
      fault_epoch = epoch;
      break;
    }
    std::memcpy(out, orbit.prefix.data(), orbit.prefix.size());
    out = AppendRow(out + orbit.prefix.size(), row, style);
    // The same additions as in ComputePiece, so both passes visit exactly the same epochs.
    epoch = epoch + step;
  }
  return out;
}

// The flags are sticky, so one test after an orbit's rows tells whether any
// row faulted; only then are they done again row by row to find where.
void ComputePiece(const Piece& piece, const std::vector<Orbit>& orbits, Real step, RowStyle style,
                  PieceResult& result) {
  // An upper bound for the whole piece, since the append functions do not check for space. One
  // orbit with a prefix of 6 characters and 10 rows needs (6 + 128) * 10 = 1340.
  size_t needed = 0;
  for (size_t o = piece.first_orbit; o < piece.first_orbit + piece.orbit_count; ++o)
    needed += (orbits[o].prefix.size() + kMaxRowText) * static_cast<size_t>(piece.rows);
  // The buffer only grows, and its old contents are not carried over, as every piece is written
  // from the beginning.
  if (result.capacity < needed) {
    result.buffer.reset(new char[needed]);
    result.capacity = needed;
  }
  result.faults.clear();
  char* out = result.buffer.get();
  for (size_t o = piece.first_orbit; o < piece.first_orbit + piece.orbit_count; ++o) {
    const Orbit& orbit = orbits[o];
    char* orbit_begin = out;
    // Cleared for each orbit; otherwise a fault of one orbit would send all the later ones of the
    // piece through the slow pass.
    ClearArithmeticFaults();
    Real epoch = piece.first_epoch;
    for (long long k = 0; k < piece.rows; ++k) {
      EphemerisRow row;
      PositionAt(orbit.elements, orbit.precession, epoch, row);
      std::memcpy(out, orbit.prefix.data(), orbit.prefix.size());
      out = AppendRow(out + orbit.prefix.size(), row, style);
      epoch = epoch + step;
    }
    // The fast pass has already written rows for the faulty epochs. The second pass starts again
    // at orbit_begin and overwrites them, and `out` then ends after the last good row, where the
    // next orbit goes on.
    if (ArithmeticFaultCode() != 0) {
      int fault;
      Real fault_epoch = 0;
      out = OrbitRowsChecked(orbit, piece.first_epoch, piece.rows, step, style, orbit_begin, fault,
                             fault_epoch);
      // The second pass may find no fault: the addition that makes the next epoch can raise a flag
      // here, but lies outside the test of each row there.
      if (fault != 0) result.faults.push_back({o, fault, fault_epoch});
    }
  }
  result.size = static_cast<size_t>(out - result.buffer.get());
}

// Computes `pieces` and hands each result to `deliver` in order; `deliver`
// returns false to stop.
void ComputePieces(const std::vector<Piece>& pieces, const std::vector<Orbit>& orbits, Real step,
                   RowStyle style, unsigned threads,
                   const std::function<bool(const Piece&, PieceResult&)>& deliver) {
  ComputeInOrder<PieceResult>(
      pieces.size(), threads, static_cast<size_t>(threads) * 2,
      [&](size_t k, PieceResult& result) { ComputePiece(pieces[k], orbits, step, style, result); },
      [&](size_t k, PieceResult& result) { return deliver(pieces[k], result); });
}

// Pieces for every orbit not failed, in output order. Orbits of fewer rows
// than a piece holds share pieces, so that a list of many orbits for one
// epoch is not handed out an orbit at a time.
std::vector<Piece> MakePieces(const std::vector<Orbit>& orbits, const EpochRun& run,
                              long long rows, const std::vector<Real>& chunk_starts) {
  std::vector<Piece> pieces;
  // A run whose --from lies after its --to has no rows: no pieces are made, and only the header is
  // printed.
  if (rows <= 0) return pieces;
  if (rows < kSharedPieceRows) {
    // kSharedPieceRows is below kChunkRows, so a run this short has a single chunk and its first
    // start serves all the rows.
    Real epoch = run.single ? run.at : chunk_starts[0];
    // One epoch puts up to 1024 orbits in a piece; 300 epochs put 3, which is 900 rows. As rows is
    // below kSharedPieceRows, the result is at least 1.
    size_t per_piece = static_cast<size_t>(kSharedPieceRows / rows);
    for (size_t o = 0; o < orbits.size();) {
      if (orbits[o].failed) {
        ++o;
        continue;
      }
      size_t first = o, count = 0;
      // A piece is an unbroken range, so it ends at a failed orbit. Of five orbits with the third
      // failed, the pieces are orbits 0-1 and 3-4.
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
      // The last chunk takes what is left: 40000 rows make pieces of 16384, 16384 and 7232.
      long long done = static_cast<long long>(c) * kChunkRows;
      pieces.push_back({o, 1, run.single ? run.at : chunk_starts[c], std::min(kChunkRows, rows - done)});
    }
  }
  return pieces;
}

// hardware_concurrency may return 0 when the number is not known, which is taken as one thread.
// More than 64 are not used.
unsigned ThreadsFor(long long total_rows) {
  if (total_rows < kRowsWorthThreads) return 1;
  unsigned cores = std::thread::hardware_concurrency();
  return cores == 0 ? 1 : std::min(cores, 64u);
}

// Any code other than the two named is described as an invalid operation.
const char* FaultName(int code) {
  switch (code) {
    case kErrorDivisionByZero: return "division by zero";
    case kErrorFloatOverflow: return "floating-point overflow";
    default: return "invalid floating-point operation";
  }
}

void ReportProblem(const std::string& problem) {
  std::fprintf(stderr, "orbitplot ephemeris: %s\n", problem.c_str());
}

// For faults in what the user typed or in the file as a whole: adds the hint to --help and gives
// the exit code to return.
int UsageProblem(const std::string& problem) {
  std::fprintf(stderr, "orbitplot ephemeris: %s\n(orbitplot ephemeris --help lists the options)\n",
               problem.c_str());
  return kExitUsage;
}

int CannotWrite(int error) {
  // EPIPE means that the reader of the pipe has gone away. No message is printed for it, but the
  // exit code still tells that the output is incomplete.
  if (error != EPIPE) ReportProblem(std::string("cannot write the output: ") + std::strerror(error));
  return kExitCannotWrite;
}

// ---------------------------------------------------------------------------
// One orbit from the options

std::string TenDigits(Real value) {
  char buf[32];
  return std::string(buf, std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 10).ptr);
}

std::string TableHeader(const EphemerisOptions& options, Real apparent_eccentricity) {
  const OrbitElements& el = options.elements;
  std::string text;
  // Pads the label to 25 characters and a blank, so that the values line up. The value is printed
  // in its shortest exact form, not rounded as in the table.
  auto line = [&](const char* label, Real value, const char* unit) {
    char buf[160];
    std::snprintf(buf, sizeof buf, "%-25s %s%s\n", label, ShortestRealText(value).c_str(), unit);
    text += buf;
  };
  text += "Apparent orbit ephemeris\n";
  line("period", el.period, " years");
  line("periastron", el.periastron, " (Besselian year)");
  line("eccentricity", el.eccentricity, "");
  line("semimajor axis", el.axis, " arcsec");
  line("inclination", el.inclination, " deg");
  line("node", el.node, " deg");
  line("longitude of periastron", el.longitude, " deg");
  // The blanks are counted by hand: 21 characters and 5 blanks reach the same column as the lines
  // above.
  text += "apparent eccentricity     " + TenDigits(apparent_eccentricity) + "\n";
  if (options.precession.on) {
    text += "theta is referred to the equinox of each epoch (precession from " +
            TenDigits(options.precession.equinox) + ", RA " + TenDigits(options.precession.ra) +
            " deg, Dec " + TenDigits(options.precession.dec) + " deg)\n";
  } else {
    text += "theta is referred to the equinox of the elements\n";
  }
  text += "\n";
  const char* titles[] = {"epoch", "theta (deg)", "rho (arcsec)", "E (deg)"};
  char buf[128];
  // Widths and gaps repeat those of AppendRow's table style, and must change along with them.
  std::snprintf(buf, sizeof buf, "%*s  %*s  %*s  %*s\n", kTableColumn, titles[0], kTableColumn,
                titles[1], kTableColumn, titles[2], kTableColumn, titles[3]);
  text += buf;
  return text;
}

int RunOneOrbit(const EphemerisOptions& options, long long rows,
                const std::vector<Real>& chunk_starts) {
  // Tested before any other work, so a bad eccentricity is reported before any output.
  CheckEccentricity(options.elements.eccentricity);
  std::vector<Orbit> orbits(1);
  orbits[0].elements = options.elements;
  orbits[0].precession = options.precession;

  // The first row before anything is written, so that a fault (a period of
  // 0 faults on every row) leaves no header behind.
  if (rows > 0) {
    EphemerisRow first;
    Real epoch = options.epochs.single ? options.epochs.at : options.epochs.from;
    int fault = ComputeEphemerisRow(options.elements, options.precession, epoch, first);
    if (fault != 0) RunError(fault, kPlaceEphemerisRow);
  }

  BlockWriter out(STDOUT_FILENO);
  RowStyle style = options.csv ? RowStyle::kCsv : RowStyle::kTable;
  if (options.csv) {
    out.Write("epoch,theta_deg,rho_arcsec,ecc_anomaly_deg\n");
  } else {
    const OrbitElements& el = options.elements;
    // The flags may still carry something from earlier work, so they are cleared right before the
    // one computation they are to judge.
    ClearArithmeticFaults();
    Real apparent = ApparentEccentricity(el.eccentricity, el.longitude, el.inclination);
    if (int fault = ArithmeticFaultCode()) RunError(fault, kPlaceEphemerisHeader);
    out.Write(TableHeader(options, apparent));
  }

  int fault = 0;
  ComputePieces(MakePieces(orbits, options.epochs, rows, chunk_starts), orbits,
                options.epochs.step, style, ThreadsFor(rows),
                [&](const Piece&, PieceResult& result) {
                  out.Write(result.text());
                  // There is one orbit, and its rows end at the first fault, so a piece reports
                  // one fault at most.
                  if (!result.faults.empty()) fault = result.faults.front().code;
                  // Returning false stops the run: after a fault the rows of later pieces must not
                  // follow, and after a write error they would be lost.
                  return fault == 0 && out.error() == 0;
                });
  // Flushed before RunError, so that the rows ahead of the fault are out when it is reported. If
  // the flush fails, the write error is reported instead.
  bool written = out.Flush();
  if (fault != 0 && written) RunError(fault, kPlaceEphemerisRow);
  if (!written) return CannotWrite(out.error());
  return kExitOk;
}

// ---------------------------------------------------------------------------
// Many orbits from an elements file

// The orbits of the file's rows; a row that cannot be used is reported and
// marked failed.
std::vector<Orbit> OrbitsOf(const std::string& path, const std::vector<ElementsFileRow>& rows,
                            const Precession& common) {
  // One orbit for each row of the file, at the same index, failed rows included.
  std::vector<Orbit> orbits(rows.size());
  for (size_t k = 0; k < rows.size(); ++k) {
    const ElementsFileRow& row = rows[k];
    Orbit& orbit = orbits[k];
    orbit.line = row.line;
    if (!row.problem.empty()) {
      ReportProblem(path + ":" + std::to_string(row.line) + ": " + row.problem + "; row skipped");
      orbit.failed = true;
      continue;
    }
    orbit.elements = row.elements;
    // From the options comes the equinox; whether to correct and the position to use come from the
    // row.
    orbit.precession = common;
    orbit.precession.on = row.has_position;
    orbit.precession.ra = row.ra;
    orbit.precession.dec = row.dec;
    // Quoted once here, so that each output row only has to copy the finished text.
    orbit.prefix = CsvQuoted(row.name) + ",";
  }
  return orbits;
}

void ReportRowFault(const std::string& path, Orbit& orbit, int fault, Real epoch) {
  ReportProblem(path + ":" + std::to_string(orbit.line) + ": run-time error " +
                std::to_string(fault) + " (" + FaultName(fault) + ") at epoch " +
                ShortestRealText(epoch) + "; rows of this orbit from there on are missing");
  // ComputePiece does not read this flag, so setting it while other pieces are being computed does
  // not disturb them. Delivery reads it to drop later pieces, and the exit code depends on it.
  orbit.failed = true;
}

int RunElementsFile(const EphemerisOptions& options, long long rows,
                    const std::vector<Real>& chunk_starts) {
  std::vector<ElementsFileRow> file_rows;
  std::string problem;
  if (!ReadElementsFile(options.elements_file, file_rows, problem)) return UsageProblem(problem);
  std::vector<Orbit> orbits = OrbitsOf(options.elements_file, file_rows, options.precession);

  long long good = 0;
  // Rows already known to be unusable do not count towards the limit.
  for (const Orbit& orbit : orbits) good += orbit.failed ? 0 : 1;
  // Dividing the limit avoids an overflow in good * rows. With a limit of 10 and 3 orbits, 10 / 3
  // is 3: three epochs pass (9 rows) and four are refused (12).
  if (good > 0 && rows > kMaxEphemerisRows / good) {
    return UsageProblem(std::to_string(good) + " orbits of " + std::to_string(rows) +
                        " epochs each are more than " + std::to_string(kMaxEphemerisRows) +
                        " rows; use fewer epochs or split the file");
  }

  BlockWriter out(STDOUT_FILENO);
  out.Write("name,epoch,theta_deg,rho_arcsec,ecc_anomaly_deg\n");
  ComputePieces(MakePieces(orbits, options.epochs, rows, chunk_starts), orbits,
                options.epochs.step, RowStyle::kCsv, ThreadsFor(good * rows),
                [&](const Piece& piece, PieceResult& result) {
                  // A fault in an earlier piece of this orbit: its rows end there.
                  if (piece.orbit_count == 1 && orbits[piece.first_orbit].failed) return true;
                  // The text holds the good rows ahead of any fault, so it is written even when
                  // the piece reports one.
                  out.Write(result.text());
                  for (const RowFault& fault : result.faults)
                    ReportRowFault(options.elements_file, orbits[fault.orbit], fault.code, fault.epoch);
                  // Unlike with a single orbit, a fault does not stop the run; the other orbits
                  // are still written.
                  return out.error() == 0;
                });
  if (!out.Flush()) return CannotWrite(out.error());
  // Looked at only after delivery has ended, so that orbits that faulted on the way count as well
  // as rows that could not be read.
  for (const Orbit& orbit : orbits)
    if (orbit.failed) return kExitSomeRowsFailed;
  return kExitOk;
}

}  // namespace

bool ParseEphemerisOptions(const std::vector<std::string>& args, EphemerisOptions& options,
                           std::string& problem) {
  options = EphemerisOptions();
  // Looked for ahead of everything else, so --help is honoured even next to a bad or incomplete
  // option.
  for (const std::string& arg : args) {
    if (arg == "--help") {
      options.help = true;
      return true;
    }
  }
  std::map<std::string, std::string> values;
  if (!CollectOptions(args, values, options, problem)) return false;
  auto file = values.find("elements");
  if (file != values.end()) {
    if (file->second.empty()) {
      problem = "--elements needs a file name";
      return false;
    }
    options.elements_file = file->second;
    // The file gives the elements, so one on the command line as well is refused rather than
    // silently ignored.
    for (const char* name : kElementOptions) {
      if (values.count(name)) {
        problem = std::string("--") + name + " cannot be used with --elements (the file gives the elements)";
        return false;
      }
    }
    if (values.count("ra") || values.count("dec")) {
      problem = "--ra and --dec cannot be used with --elements (give ra and dec columns in the file)";
      return false;
    }
  } else if (!ParseElementOptions(values, options.elements, problem)) {
    return false;
  }
  // The epochs are parsed in both modes: with a file, all its orbits share one run of epochs.
  return ParseEpochOptions(values, options.epochs, problem) &&
         ParsePrecessionOptions(values, options.precession, problem);
}

bool WalkEpochs(const EpochRun& run, long long limit, long long chunk_rows, long long& rows,
                std::vector<Real>& chunk_starts, std::string& problem) {
  chunk_starts.clear();
  rows = 0;
  if (run.single) {
    rows = 1;
    chunk_starts.push_back(run.at);
    return true;
  }
  Real epoch = run.from;
  // Counting by the same additions as the row loops gives exactly the rows they will write, with
  // no rounding of (to - from) / step. From 2000 to 2001 by 0.5 gives 2000, 2000.5 and 2001: three
  // rows.
  while (epoch <= run.to) {
    // Tested before the row is counted, so a run of exactly `limit` rows is accepted.
    if (rows == limit) {
      problem = "more than " + std::to_string(limit) + " rows from " + ShortestRealText(run.from) +
                " to " + ShortestRealText(run.to) + " by " + ShortestRealText(run.step) +
                "; use a larger --step or a shorter span";
      return false;
    }
    // Notes the epochs of rows 0, chunk_rows, 2 * chunk_rows and so on.
    if (rows % chunk_rows == 0) chunk_starts.push_back(epoch);
    ++rows;
    Real next = epoch + run.step;
    // Catches steps that are zero, negative or NaN, and those too small to change the epoch:
    // adding 1e-14 to 2000 gives 2000 again in double precision.
    if (!(next > epoch)) {
      problem = "the step " + ShortestRealText(run.step) + " cannot move the epoch " +
                ShortestRealText(epoch) + " on towards " + ShortestRealText(run.to) +
                ", so the rows would never end";
      return false;
    }
    epoch = next;
  }
  return true;
}

// Returns 0 or the code of the fault. `row` is filled in either case, so the caller must test the
// code before using it.
int ComputeEphemerisRow(const OrbitElements& el, const Precession& precession, Real epoch,
                        EphemerisRow& row) {
  ClearArithmeticFaults();
  PositionAt(el, precession, epoch, row);
  return ArithmeticFaultCode();
}

// The text includes the line end.
std::string CsvRowText(const EphemerisRow& row) {
  char buf[kMaxRowText];
  return std::string(buf, AppendRow(buf, row, RowStyle::kCsv));
}

// Writes the rows without a header line, with the number of threads the caller names. Returns
// kExitUsage when the epochs cannot be walked, otherwise the fault that ended the rows, or 0.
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
  ComputePieces(MakePieces(orbits, run, rows, chunk_starts), orbits, run.step, RowStyle::kCsv,
                threads, [&](const Piece&, PieceResult& result) {
                  out.Write(result.text());
                  if (!result.faults.empty()) fault = result.faults.front().code;
                  // The fault ends the delivery, but its piece has already been written up to the
                  // faulty row.
                  return fault == 0;
                });
  out.Flush();
  return fault;
}

int RunEphemerisCommand(const std::vector<std::string>& args) {
  EphemerisOptions options;
  std::string problem;
  if (!ParseEphemerisOptions(args, options, problem)) return UsageProblem(problem);
  if (options.help) {
    std::fputs(kHelp, stdout);
    // The text may still sit in the stdio buffer, so a full disk or closed output shows only when
    // it is flushed.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) return CannotWrite(errno);
    return kExitOk;
  }
  long long rows;
  std::vector<Real> chunk_starts;
  // The epochs are walked before an elements file is opened, so a bad range is reported first. The
  // limit here is for one orbit; RunElementsFile applies it again to all orbits together.
  if (!WalkEpochs(options.epochs, kMaxEphemerisRows, kChunkRows, rows, chunk_starts, problem))
    return UsageProblem(problem);
  if (!options.elements_file.empty()) return RunElementsFile(options, rows, chunk_starts);
  return RunOneOrbit(options, rows, chunk_starts);
}
