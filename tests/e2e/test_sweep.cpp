// A robustness sweep: element sets drawn at random with a fixed seed, the
// extremes included (e from 0 to 1 - 1e-12 and beyond 1, periods from -1e6 to
// 1e6 and 0, semimajor axes from 0 to 1e12, epochs far from the periastron
// epoch, any angles).
//
// Most of the volume runs in-process: the model directly (finite results in
// their ranges, no arithmetic fault inside the model's limits) and whole runs
// on the headless display. A few hundred runs go through the real binary,
// both the interactive run on piped answers and `orbitplot ephemeris`: each
// must end in time, with the exit code its elements call for and the message
// that goes with it, never by a signal.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <regex>
#include <string>
#include <vector>

#include "app/output/format.h"
#include "fuzz/harness.h"
#include "orbit/ephemeris.h"
#include "orbit/orbitutil.h"
#include "platform/console.h"
#include "app/output/exit_codes.h"
#include "support.h"

namespace {

// Reproducible draws (splitmix64): the same bits on every standard library.
class Draw {
 public:
  explicit Draw(uint64_t seed) : state_(seed) {}

  uint64_t Bits() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // [0, 1)
  double Unit() { return static_cast<double>(Bits() >> 11) * 0x1p-53; }
  double Uniform(double low, double high) { return low + (high - low) * Unit(); }
  // Spread evenly over the decades between low and high (both > 0).
  double Decades(double low, double high) {
    return std::pow(10.0, Uniform(std::log10(low), std::log10(high)));
  }
  double Sign() { return (Bits() & 1) ? 1.0 : -1.0; }
  int Below(int n) { return static_cast<int>(Bits() % static_cast<uint64_t>(n)); }
  template <typename T>
  T OneOf(std::initializer_list<T> values) {
    return values.begin()[Below(static_cast<int>(values.size()))];
  }

 private:
  uint64_t state_;
};

struct Elements {
  Real period, periastron, eccentricity, axis, inclination, node, longitude;
};

Real DrawEccentricity(Draw& d) {
  switch (d.Below(10)) {
    case 0: return 0;
    case 1: return 1 - 1e-12;
    case 2: return 1 - std::pow(10.0, -d.Uniform(1, 12));  // close to 1
    case 3: return d.Uniform(1, 10);                       // beyond 1
    case 4: return d.OneOf({1.0, -1e-9, -0.5, -1.0, 1e6});
    default: return d.Unit();
  }
}

Real DrawPeriod(Draw& d) {
  switch (d.Below(8)) {
    case 0: return 0;
    case 1: return d.Sign() * 1e6;
    case 2: return d.Sign() * d.Decades(1e-6, 1e6);
    case 3: return d.Uniform(-1e6, 1e6);
    default: return d.Decades(1, 1000);
  }
}

Real DrawAxis(Draw& d) {
  switch (d.Below(9)) {
    case 0: return 0;
    case 1: return 1e12;
    case 2: return d.Decades(1e-9, 1e12);
    case 3: return d.OneOf({2147483647.0, 2147483648.0, 0.1, 1.0, 1e-38});
    case 4: return -d.Decades(1e-6, 1e12);  // the dialogue takes it as typed
    default: return d.Uniform(0, 10);
  }
}

Real DrawAngle(Draw& d) {
  switch (d.Below(6)) {
    case 0: return d.OneOf({0.0, 90.0, 180.0, 270.0, 360.0, -90.0, -360.0});
    case 1: return d.Uniform(-1e6, 1e6);
    case 2: return d.Sign() * d.Decades(1e6, 1.7e38);  // up to what the dialogue takes
    default: return d.Uniform(-360, 720);
  }
}

Elements DrawElements(Draw& d) {
  Elements e;
  e.period = DrawPeriod(d);
  e.periastron = d.Below(4) == 0 ? d.Sign() * d.Decades(1e4, 1e12) : d.Uniform(1800, 2100);
  e.eccentricity = DrawEccentricity(d);
  e.axis = DrawAxis(d);
  e.inclination = DrawAngle(d);
  e.node = DrawAngle(d);
  e.longitude = DrawAngle(d);
  return e;
}

// An epoch near the periastron epoch, or far from it (up to 1e13 years).
Real DrawEpoch(Draw& d, const Elements& e) {
  if (d.Below(3) == 0) return e.periastron + d.Sign() * d.Decades(1e3, 1e13);
  Real span = std::isfinite(e.period) && e.period != 0 ? std::fabs(e.period) : 100;
  return e.periastron + d.Uniform(-3, 3) * std::fmin(span, 1e6);
}

bool WithinModel(const Elements& e) {
  return e.eccentricity >= 0 && e.eccentricity < 1 && e.period != 0 && e.axis >= 0;
}

std::string Text(Real value) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.17g", value);
  return buf;
}

std::string Describe(const Elements& e, Real t) {
  return "P=" + Text(e.period) + " T=" + Text(e.periastron) + " e=" + Text(e.eccentricity) +
         " a=" + Text(e.axis) + " i=" + Text(e.inclination) + " node=" + Text(e.node) +
         " omega=" + Text(e.longitude) + " t=" + Text(t);
}

// Bytes as a C string literal would show them, for failure messages.
std::string Escaped(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c == '\n') {
      out += "\\n";
    } else if (c >= 32 && c < 127 && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    }
  }
  return out;
}

// --- the model, in-process --------------------------------------------------

// Inside the model's limits every position is finite and in range, and no
// arithmetic fault is raised; outside them the call must still return (the
// solver is bounded) and, in the sanitizer build, without undefined
// behaviour.
TEST(SweepModel, PositionsStayFiniteAndInRange) {
  Draw d(0x0E1A57u);
  int checked = 0, max_kepler_steps = 0;
  Real worst_rho_ratio = 0;
  for (int n = 0; n < 4000; ++n) {
    Elements e = DrawElements(d);
    for (int k = 0; k < 4; ++k) {
      Real t = DrawEpoch(d, e);
      Real rho = -1, theta = -1, ecc = -1;
      ClearArithmeticFaults();
      ApparentPosition(t, e.period, e.periastron, e.eccentricity, e.axis, e.inclination, e.node,
                       e.longitude, rho, theta, ecc);
      int fault = ArithmeticFaultCode();
      max_kepler_steps = std::max(max_kepler_steps, LastKeplerIterations());
      if (!WithinModel(e)) continue;
      ++checked;
      SCOPED_TRACE(Describe(e, t));
      ASSERT_EQ(fault, 0);
      ASSERT_TRUE(ecc >= 0 && ecc <= 360) << "E=" << Text(ecc);
      ASSERT_TRUE(theta >= 0 && theta <= 360) << "theta=" << Text(theta);
      ASSERT_TRUE(std::isfinite(rho) && rho >= 0) << "rho=" << Text(rho);
      // The separation on the sky never exceeds the apastron distance, but
      // for rounding.
      Real apastron = e.axis * (1 + e.eccentricity);
      if (apastron > 0) worst_rho_ratio = std::max(worst_rho_ratio, rho / apastron);
      ASSERT_LE(rho, apastron * (1 + 1e-9)) << "rho=" << Text(rho);
    }
  }
  RecordProperty("positions_checked", checked);
  RecordProperty("max_kepler_steps", max_kepler_steps);
  RecordProperty("worst_rho_over_apastron", Text(worst_rho_ratio));
}

// Mean anomalies the sweep met far before the periastron epoch (some 1e14
// periods and more): the reduction into one turn must still land in
// (0, 360]. The exact residues follow from the integers these Reals hold.
struct FarBackCase {
  const char* name;
  Real x;
  Real residue;
};

void PrintTo(const FarBackCase& c, std::ostream* os) { *os << c.name; }

class SweepFarBack : public ::testing::TestWithParam<FarBackCase> {};

TEST_P(SweepFarBack, ReductionLandsInOneTurn) {
  const FarBackCase& c = GetParam();
  Real got = PositiveMod(c.x, 360);
  EXPECT_NEAR(got, c.residue, 1e-6) << c.name << ": PositiveMod(" << Text(c.x) << ", 360) = " << Text(got);
}

INSTANTIATE_TEST_SUITE_P(
    Found, SweepFarBack,
    ::testing::Values(FarBackCase{"minus_1e18", -1e18, 80},
                      FarBackCase{"minus_2_pow_60", -1152921504606846976.0, 224},
                      FarBackCase{"mean_anomaly_of_a_sweep_run", -9.6259259087282266e+17, 24},
                      FarBackCase{"first_seen_in_the_sweep", -1.1863578808811987e+17, 8}),
    [](const auto& info) { return std::string(info.param.name); });

// The node only turns the apparent orbit: the separation at an epoch is the
// same for a node angle of any size as for that angle brought into one turn.
// Found with node angles from about 1e16 degrees on, where the separation
// came out negative or beyond the apastron distance.
struct NodeCase {
  const char* name;
  Real node;
};

void PrintTo(const NodeCase& c, std::ostream* os) { *os << c.name; }

class SweepHugeNode : public ::testing::TestWithParam<NodeCase> {};

TEST_P(SweepHugeNode, SeparationDoesNotDependOnTheNode) {
  const NodeCase& c = GetParam();
  Real turn = std::fmod(c.node, 360);
  Real worst = 0, worst_epoch = 0;
  for (int k = 0; k < 400; ++k) {
    Real t = 2000 + k * 0.025;
    Real rho, theta, ecc, rho_turn;
    ApparentPosition(t, 10, 2000, 0.5, 1, 60, c.node, 45, rho, theta, ecc);
    ApparentPosition(t, 10, 2000, 0.5, 1, 60, turn, 45, rho_turn, theta, ecc);
    Real off = std::fabs(rho - rho_turn);
    if (!(off <= worst)) worst = off, worst_epoch = t;
  }
  EXPECT_LE(worst, 1e-9) << c.name << ": rho off by " << Text(worst) << " at t=" << Text(worst_epoch);
}

INSTANTIATE_TEST_SUITE_P(Found, SweepHugeNode,
                         ::testing::Values(NodeCase{"node_1e16", 1e16}, NodeCase{"node_1e18", 1e18},
                                           NodeCase{"node_minus_1e30", -1e30},
                                           NodeCase{"node_1_7e38", 1.7e38}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SweepModel, ApparentEccentricityStaysWithinZeroAndOne) {
  Draw d(0xA99Eu);
  for (int n = 0; n < 20000; ++n) {
    Real e = d.Below(4) == 0 ? 1 - std::pow(10.0, -d.Uniform(1, 12)) : d.Unit();
    Real omega = DrawAngle(d), i = DrawAngle(d);
    ClearArithmeticFaults();
    Real app = ApparentEccentricity(e, omega, i);
    SCOPED_TRACE("e=" + Text(e) + " omega=" + Text(omega) + " i=" + Text(i));
    ASSERT_EQ(ArithmeticFaultCode(), 0);
    ASSERT_TRUE(app >= 0 && app <= 1 + 1e-12) << "AppEcc=" << Text(app);
  }
}

// The texts of a pass: at most 7 characters of digits, one point and a
// leading minus, for any finite value the stepping can meet.
TEST(SweepModel, StatusTextsKeepTheirForm) {
  Draw d(0x7E47u);
  const std::regex form("-?[0-9]*(\\.[0-9]*)?");
  for (int n = 0; n < 20000; ++n) {
    Real value = d.Sign() * (d.Below(2) ? d.Decades(1e-12, 1e300) : d.Uniform(0, 1000));
    for (int decimals : {1, 2, 3}) {
      std::string text = FormatFixed(value, decimals, 7);
      SCOPED_TRACE("value=" + Text(value) + " decimals=" + std::to_string(decimals));
      ASSERT_LE(text.size(), 7u) << text;
      ASSERT_FALSE(text.empty());
      ASSERT_TRUE(std::regex_match(text, form)) << text;
      ASSERT_EQ(text[0] == '-', value < 0) << text;
    }
  }
}

// --- answers for the interactive run ------------------------------------------

struct Script {
  std::string answers;
  int expected_code = 0;
  std::string what;  // for failure messages
};

// The code a run with these answers must end with: the eccentricity is
// checked right after the dialogue, the frame divides by a(1 + e) and
// truncates the axis to whole arcseconds, the first pass divides by the
// period (when the stepping is not stopped before it).
int ExpectedRunCode(const Elements& e, Real first, Real last, bool stepping) {
  if (!(e.eccentricity >= 0 && e.eccentricity < 1)) return kErrorInvalidFloatOp;
  if (e.axis * (1 + e.eccentricity) == 0) return kErrorDivisionByZero;
  // Whole arcseconds above 1, tenths otherwise, truncated to 32 bits.
  if (e.axis > 1 ? e.axis >= 2147483648.0 : !(10 * e.axis > -2147483648.0)) return kErrorInvalidFloatOp;
  if (stepping && first <= last && e.period == 0) return kErrorDivisionByZero;
  return kExitOk;
}

// First epoch, step and last epoch of a short stepping: a handful of passes,
// none, or a step that cannot move the epoch.
void DrawStepping(Draw& d, const Elements& e, Real& first, Real& step, Real& last) {
  first = DrawEpoch(d, e);
  int passes = d.Below(6);
  step = std::fmax(std::fabs(first) * 1e-12, d.Decades(1e-3, 10));
  switch (d.Below(8)) {
    case 0: step = 0; break;
    case 1: step = -step; break;
    case 2: step = std::fabs(first) * 1e-18 * d.Unit(); break;  // too small to move the epoch
    default: break;
  }
  last = first + (step > 0 ? step * passes : d.Uniform(-1, 1));
}

std::string DrawName(Draw& d) {
  std::string name;
  int length = d.Below(26);
  for (int k = 0; k < length; ++k) {
    int c = d.Below(10) == 0 ? 128 + d.Below(128) : 32 + d.Below(95);
    name += static_cast<char>(c);
  }
  return name;
}

// The values the dialogue reads from the replies: the first reply it rejects
// (its index), or -1 with the elements and epochs filled in.
int ReadBack(const std::vector<std::string>& replies, Elements& e, Real& first, Real& last) {
  Real values[14] = {};
  for (size_t q = 0; q < replies.size() && q < 14; ++q) {
    bool ok = true;
    if (q == 10) {
      int32_t whole;
      ok = ConvertWhole(replies[q], whole);
    } else if (q != 11 && q != 12) {
      ok = ConvertReal(replies[q], values[q]);
    }
    if (!ok) return static_cast<int>(q);
  }
  e = {values[0], values[1], values[2], values[3], values[4], values[5], values[6]};
  first = values[7];
  last = values[9];
  return -1;
}

// Fourteen answers for drawn elements. Now and then one reply is spoiled
// (not a number: 106) or the answers stop short (end of input: 3).
Script DrawScript(Draw& d, bool real_delays) {
  Elements e = DrawElements(d);
  Real first, step, last;
  DrawStepping(d, e, first, step, last);
  std::string delay = real_delays ? d.OneOf<std::string>({"-1", "70000", "$3E8", "0", "1"}) : "0";
  std::vector<std::string> replies = {Text(e.period),       Text(e.periastron), Text(e.eccentricity),
                                      Text(e.axis),         Text(e.inclination), Text(e.node),
                                      Text(e.longitude),    Text(first),        Text(step),
                                      Text(last),           delay,
                                      d.OneOf<std::string>({"y", "n", "Y", "", " y"}),
                                      DrawName(d),          Text(d.Uniform(-10, 200))};
  Script s;
  s.what = Describe(e, first) + " step=" + Text(step) + " last=" + Text(last);
  int spoil = d.Below(16);
  if (spoil == 0) {
    replies[static_cast<size_t>(d.OneOf({0, 2, 3, 8, 9, 10, 13}))] =
        d.OneOf<std::string>({"1,5", "abc", "1.5x", "1E64", "$G"});
  } else if (spoil == 1) {
    replies.resize(static_cast<size_t>(d.Below(14)));
  }
  int bad_reply = ReadBack(replies, e, first, last);
  // The eccentricity is checked as soon as it is answered.
  Real answered_eccentricity = 0;
  bool eccentricity_checked = replies.size() >= 3 && (bad_reply < 0 || bad_reply > 2) &&
                              ConvertReal(replies[2], answered_eccentricity);
  if (eccentricity_checked && !(answered_eccentricity >= 0 && answered_eccentricity < 1)) {
    s.expected_code = kErrorInvalidFloatOp;
  } else if (bad_reply >= 0) {
    s.expected_code = kErrorInvalidNumber;
  } else if (replies.size() < 14) {
    s.expected_code = kExitEndOfInput;
  } else {
    // A key typed ahead stops the stepping before the first pass.
    bool typed_ahead = d.Below(5) == 0;
    if (typed_ahead) replies.push_back("x");
    s.expected_code = ExpectedRunCode(e, first, last, !typed_ahead);
  }
  s.answers = AnswerLines(replies);
  s.what += "\n  answers: " + Escaped(s.answers);
  return s;
}

TEST(SweepRun, InProcessRunsEndWithTheCodeTheirElementsCallFor) {
  Draw d(0x50B17u);
  std::vector<std::string> failures;
  {
    QuietStdout quiet;
    for (int n = 0; n < 1500 && failures.size() < 10; ++n) {
      Script s = DrawScript(d, /*real_delays=*/true);
      PlotView view = n % 2 ? PlotView::kSky : PlotView::kProgram;
      fuzzing::Outcome outcome = fuzzing::RunWholeProgram(s.answers, view);
      if (outcome.broken || outcome.code != s.expected_code)
        failures.push_back("run " + std::to_string(n) + ": exit " + std::to_string(outcome.code) +
                           ", expected " + std::to_string(s.expected_code) +
                           (outcome.broken ? std::string(", ") + outcome.broken : "") + "\n  " +
                           s.what);
    }
  }
  for (const auto& f : failures) ADD_FAILURE() << f;
}

// --- the real binary ----------------------------------------------------------

constexpr double kRunSeconds = 30;

// The one line of a run-time error report.
bool HasReport(const std::string& out, int code) {
  char head[32];
  std::snprintf(head, sizeof head, "Runtime error %03d at ", code);
  static const std::regex line("Runtime error [0-9]{3} at [0-9A-F]{4}:[0-9A-F]{4}\\.");
  for (const auto& l : SplitLines(out))
    if (l.rfind(head, 0) == 0 && std::regex_match(l, line)) return true;
  return false;
}

// The message that goes with each way a run ends. The interactive run reports
// a run-time error on standard output; the ephemeris command, whose output is
// data, on standard error.
enum class ReportOn { kStdout, kStderr };

void ExpectMessageFor(const RunResult& r, const std::string& what,
                      ReportOn report_on = ReportOn::kStdout) {
  switch (r.exit_code) {
    case kErrorInvalidNumber:
    case kErrorDivisionByZero:
    case kErrorFloatOverflow:
    case kErrorInvalidFloatOp:
      EXPECT_TRUE(HasReport(report_on == ReportOn::kStdout ? r.out : r.err, r.exit_code))
          << what << "\nstdout:\n" << r.out << "\nstderr:\n" << r.err;
      if (report_on == ReportOn::kStderr) {
        EXPECT_EQ(r.out.find("Runtime error"), std::string::npos) << what;
      }
      break;
    case kExitOk:
      EXPECT_EQ(r.out.find("Runtime error"), std::string::npos) << what;
      break;
    default:  // usage, end of input and the like: a message on stderr
      EXPECT_FALSE(r.err.empty()) << what;
      break;
  }
}

constexpr int kShards = 8;

class SweepBinary : public ::testing::TestWithParam<int> {};

TEST_P(SweepBinary, HeadlessRunsEndWithTheirCodeAndMessage) {
  Draw d(0xB1Au + static_cast<uint64_t>(GetParam()));
  for (int n = 0; n < 25; ++n) {
    Script s = DrawScript(d, /*real_delays=*/false);
    std::string log = TempPath("draw.log");
    std::vector<std::string> args = {"--display=none", "--draw-log", log};
    if (n % 3 == 0) args.push_back("--view=sky");
    RunResult r = RunOrbitplotBinary(args, s.answers, n % 2 ? InputKind::kPipe : InputKind::kFile,
                                     kRunSeconds);
    std::string what = "run " + std::to_string(n) + ": " + s.what;
    ASSERT_FALSE(r.timed_out) << what;
    ASSERT_EQ(r.signal, 0) << what;
    EXPECT_EQ(r.exit_code, s.expected_code) << what << "\nstderr:\n" << r.err;
    ExpectMessageFor(r, what);
    if (r.exit_code == kExitOk) {
      EXPECT_EQ(CountLinesStartingWith(ReadWholeFile(log), "CloseGraph"), 1) << what;
    }
  }
}

// The command's own rules: a range written backwards or a step that cannot
// reach the last epoch is a usage error (2), then the eccentricity is checked (207), then the rows run;
// a period of 0 faults on the first row (200).
int ExpectedEphemerisCode(const Elements& e, Real from, Real step, Real to) {
  if (e.axis < 0) return kExitUsage;  // refused with the options
  if (to < from) return kExitUsage;    // a range written backwards, too
  if (from <= to && (!(step > 0) || from + step == from)) return kExitUsage;
  if (!(e.eccentricity >= 0 && e.eccentricity < 1)) return kErrorInvalidFloatOp;
  if (from <= to && e.period == 0) return kErrorDivisionByZero;
  return kExitOk;
}

TEST_P(SweepBinary, EphemerisRowsAreFiniteOrTheRunEndsWithItsCode) {
  Draw d(0xE9E3u + static_cast<uint64_t>(GetParam()));
  const std::regex csv_row("[^,]+,[^,]+,[^,]+,[^,]+");
  for (int n = 0; n < 20; ++n) {
    Elements e = DrawElements(d);
    Real from, step, to;
    DrawStepping(d, e, from, step, to);
    bool csv = n % 2 == 0;
    std::vector<std::string> args = {"ephemeris",
                                     "--period=" + Text(e.period),
                                     "--periastron=" + Text(e.periastron),
                                     "--eccentricity=" + Text(e.eccentricity),
                                     "--axis=" + Text(e.axis),
                                     "--inclination=" + Text(e.inclination),
                                     "--node=" + Text(e.node),
                                     "--longitude=" + Text(e.longitude),
                                     "--from=" + Text(from),
                                     "--to=" + Text(to),
                                     "--step=" + Text(step)};
    if (csv) args.push_back("--csv");
    RunResult r = RunOrbitplotBinary(args, "", InputKind::kFile, kRunSeconds);
    std::string what = "ephemeris " + std::to_string(n) + ": " + Describe(e, from) +
                       " step=" + Text(step) + " to=" + Text(to);
    ASSERT_FALSE(r.timed_out) << what;
    ASSERT_EQ(r.signal, 0) << what;
    EXPECT_EQ(r.exit_code, ExpectedEphemerisCode(e, from, step, to)) << what << "\nstderr:\n" << r.err;
    ExpectMessageFor(r, what, ReportOn::kStderr);
    if (r.exit_code != kExitOk || !csv) continue;
    // Every row: epoch, theta in [0, 360), E in [0, 360], all finite, and rho
    // never negative.
    std::vector<std::string> lines = SplitLines(r.out);
    for (size_t k = 1; k < lines.size(); ++k) {
      ASSERT_TRUE(std::regex_match(lines[k], csv_row)) << what << "\n" << lines[k];
      double epoch, theta, rho, ecc;
      ASSERT_EQ(std::sscanf(lines[k].c_str(), "%lf,%lf,%lf,%lf", &epoch, &theta, &rho, &ecc), 4)
          << what << "\n" << lines[k];
      EXPECT_TRUE(std::isfinite(epoch) && theta >= 0 && theta <= 360 && rho >= 0 &&
                  std::isfinite(rho) && ecc >= 0 && ecc <= 360)
          << what << "\n" << lines[k];
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Shards, SweepBinary, ::testing::Range(0, kShards));

}  // namespace
