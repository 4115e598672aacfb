// Elements lists streamed through `orbitplot ephemeris --elements`: the
// rows of a varied list as they were before streaming, rows in file order
// across many pieces and threads, lines longer than 1 MiB, endless input,
// and rows that come out while standard input is still open.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "app/sources/elements_file.h"
#include "app/output/ephemeris_format.h"
#include "orbit/sky_position.h"
#include "support.h"

namespace {

const std::string kGolden = std::string(ORBITPLOT_SOURCE_DIR) + "/tests/golden/";
const char kHeader[] = "name,period,periastron,eccentricity,axis,inclination,node,longitude\n";

std::vector<std::string> ArgsOf(const std::string& path) {
  std::vector<std::string> args;
  for (const std::string& line : SplitLines(ReadWholeFile(path)))
    if (!line.empty()) args.push_back(line);
  return args;
}

// tests/golden/elements_list.csv holds every kind of row a list may have
// (units, dates, positions, quoting, control bytes, a byte-order mark, the
// three line ends, comments, bad rows, warnings, a run-time fault). Its
// .out files were written by the reader that held the whole file before
// streaming came, and the streamed rows must be the same to the byte; the
// .err files list the reports in the order of the lines. Changed only by
// scripts/update_golden.sh.
TEST(ElementsListGolden, RowsAreThoseOfTheWholeFileReaderToTheByte) {
  const std::string list = kGolden + "elements_list.csv";
  for (const char* name : {"at", "range"}) {
    const std::string base = kGolden + "elements_list." + name;
    const std::vector<std::string> args = ArgsOf(base + ".args");
    const std::string expected_out = ReadWholeFile(base + ".out");
    ASSERT_FALSE(expected_out.empty()) << "missing " << base << ".out";
    RunResult piped = RunOrbitplotBinary(Join({"ephemeris", "--elements", "-"}, args),
                                         ReadWholeFile(list), InputKind::kPipe);
    EXPECT_EQ(piped.exit_code, 5) << name << ": " << piped.err;
    EXPECT_TRUE(piped.out == expected_out) << name << ": the rows differ from " << base << ".out:\n"
                                           << piped.out;
    EXPECT_EQ(piped.err, ReadWholeFile(base + ".err")) << name;
    RunResult from_file = RunOrbitplotBinary(Join({"ephemeris", "--elements", list}, args), "");
    EXPECT_EQ(from_file.exit_code, 5) << name;
    EXPECT_TRUE(from_file.out == expected_out)
        << name << ": the rows of the file differ from those of the pipe";
  }
}

// The rows the command should write for `text` at `epoch`, from the
// whole-text parser and the model one row at a time, and its reports of
// the rows that cannot be used.
void ExpectedRows(const std::string& text, Real epoch, const std::string& where, std::string& out,
                  std::string& err) {
  std::vector<ElementsFileRow> rows;
  std::string problem;
  long long line = 0;
  ASSERT_TRUE(ParseElementsText(text, rows, problem, line)) << problem;
  out = CsvHeader(EpochFormat::kYear, "name,");
  err.clear();
  for (const ElementsFileRow& row : rows) {
    if (!row.problem.empty()) {
      err += where + std::to_string(row.line) + ": " + row.problem + "; row skipped\n";
      continue;
    }
    Precession precession;
    precession.on = row.has_position;
    precession.ra = row.ra;
    precession.dec = row.dec;
    EphemerisRow computed;
    ASSERT_EQ(ComputeEphemerisRow(row.elements, precession, epoch, computed), 0) << row.line;
    out += CsvQuoted(row.name) + "," + CsvRowText(computed);
  }
}

TEST(ElementsListPieces, ManyPiecesOnManyThreadsComeOutInTheOrderOfTheFile) {
  // Enough rows for a few dozen pieces, with bad rows, blank lines,
  // comments, positions and all three line ends scattered through them.
  std::string text =
      "\xEF\xBB\xBF# generated\r\nname,period,periastron,eccentricity,axis,inclination,node,"
      "longitude,ra,dec\r\n";
  const char* ends[] = {"\n", "\r\n", "\r"};
  for (int k = 0; k < 60000; ++k) {
    const std::string n = std::to_string(k);
    if (k % 997 == 5) {
      text += "bad" + n + ",10,2000,1." + n + ",1,60,30,45,,";
    } else if (k % 1013 == 7) {
      text += "# comment " + n;
    } else if (k % 1009 == 3) {
      text += "  ";
    } else {
      text +=
          "o" + n + "," + std::to_string(5 + k % 11) + "," + std::to_string(1990 + k % 20) + ",0." +
          std::to_string(k % 97 + 1) + "," + std::to_string(1 + k % 5) + "," +
          std::to_string(k % 180) + "," + std::to_string(k % 360) + "," +
          std::to_string(k * 7 % 360) +
          (k % 3 == 0 ? "," + std::to_string(k % 360) + "," + std::to_string(k % 170 - 85) : ",,");
    }
    text += ends[k % 3];
  }
  const std::string path = TempPath("many.csv");
  std::ofstream(path, std::ios::binary) << text;
  std::string expected_out, expected_err;
  ExpectedRows(text, 2021.5, "orbitplot ephemeris: " + path + ":", expected_out, expected_err);
  RunResult r = RunOrbitplotBinary({"ephemeris", "--elements", path, "--at", "2021.5"}, "");
  EXPECT_EQ(r.exit_code, 5);
  EXPECT_EQ(r.out.size(), expected_out.size());
  EXPECT_TRUE(r.out == expected_out) << "the rows differ from those computed one by one";
  EXPECT_EQ(r.err, expected_err);
}

// A row padded with an ignored column to exactly `bytes` bytes.
std::string RowOfLength(const std::string& name, size_t bytes) {
  std::string row = name + ",10,2000,0.5,1,60,30,45,";
  row += std::string(bytes - row.size(), 'n');
  return row;
}

TEST(ElementsListLongLines, ALineOverOneMebibyteIsABadRowAndTheRowsAroundItAreKept) {
  const size_t mib = size_t{1} << 20;
  const std::string path = TempPath("long.csv");
  std::ofstream(path, std::ios::binary)
      << "name,period,periastron,eccentricity,axis,inclination,node,longitude,notes\r\n"
      << "before,10,2000,0.5,1,60,30,45,\r\n"
      << RowOfLength("longest", mib) << "\r\n"
      << RowOfLength("too long", mib + 1) << "\r\n"
      << "after,10,2000,0.5,1,60,30,45,\r\n";
  RunResult r = RunOrbitplotBinary({"ephemeris", "--elements", path, "--at", "2020"}, "");
  EXPECT_EQ(r.exit_code, 5);
  std::vector<std::string> lines = SplitLines(r.out);
  ASSERT_EQ(lines.size(), 4u) << r.out.substr(0, 400);
  EXPECT_EQ(lines[1].rfind("before,2020,", 0), 0u);
  EXPECT_EQ(lines[2].rfind("longest,2020,", 0), 0u);
  EXPECT_EQ(lines[3].rfind("after,2020,", 0), 0u);
  EXPECT_EQ(r.err,
            "orbitplot ephemeris: " + path + ":4: the line is longer than 1 MiB; row skipped\n");
}

TEST(ElementsListLongLines, EndlessInputEndsWithAClearMessage) {
  // /dev/zero is one line without an end: as the header it is refused
  // before any output.
  RunResult zero = RunOrbitplotBinary({"ephemeris", "--elements", "/dev/zero", "--at", "2020"}, "");
  EXPECT_EQ(zero.exit_code, 2);
  EXPECT_EQ(zero.out, "");
  EXPECT_EQ(zero.err,
            "orbitplot ephemeris: /dev/zero:1: the header row is longer than 1 MiB\n"
            "(orbitplot ephemeris --help lists the options)\n");
  // After a header and a row, on standard input: the row is written, the
  // endless line reported, and the reading stops.
  if (!ProgramInstalled("sh")) GTEST_SKIP() << "no sh";
  CommandResult after = Shell(
      "sh -c '(printf "
      "\"name,period,periastron,eccentricity,axis,inclination,node,longitude\\nA,10,2000,0.5,1,60,"
      "30,"
      "45\\n\"; cat /dev/zero) | " ORBITPLOT_BIN " ephemeris --elements - --at 2020 2>&1'");
  EXPECT_EQ(after.status, 5) << after.out;
  EXPECT_EQ(after.out.find("name,epoch,theta_deg,rho_arcsec,ecc_anomaly_deg\nA,2020,"), 0u)
      << after.out;
  EXPECT_NE(
      after.out.find(
          "orbitplot ephemeris: standard input:3: the line is longer than 1 MiB; row skipped\n"),
      std::string::npos)
      << after.out;
  EXPECT_NE(
      after.out.find(
          "orbitplot ephemeris: standard input:3: a line of more than 64 MiB with no end; the "
          "rest of the file is not read\n"),
      std::string::npos)
      << after.out;
}

TEST(ElementsListStandardInput, EachRowComesOutWhileTheInputIsStillOpen) {
  LiveRun run({"ephemeris", "--elements", "-", "--at", "2020"});
  run.Send(std::string(kHeader) + "A,10,2000,0.5,1,60,30,45\r");
  const std::string& first = run.ReadLines(2);
  EXPECT_EQ(std::count(first.begin(), first.end(), '\n'), 2)
      << "the first row did not come out: " << first;
  // The LF of the CR LF comes with the next row and ends no line of its own.
  run.Send("\nB,20,2001,0.1,2,60,30,45\n");
  const std::string& second = run.ReadLines(3);
  EXPECT_EQ(std::count(second.begin(), second.end(), '\n'), 3)
      << "the second row did not come out: " << second;
  run.CloseInput();
  std::string all = run.ReadLines(100);
  EXPECT_EQ(run.Wait(), 0);
  RunResult whole = RunOrbitplotBinary(
      {"ephemeris", "--elements", "-", "--at", "2020"},
      std::string(kHeader) + "A,10,2000,0.5,1,60,30,45\r\nB,20,2001,0.1,2,60,30,45\n",
      InputKind::kPipe);
  EXPECT_EQ(all, whole.out);
}

// --- element errors -------------------------------------------------------------------------

const char kErrorsHeader[] =
    "name,period,periastron,eccentricity,axis,inclination,node,longitude,period_err,"
    "periastron_err,eccentricity_err,axis_err,inclination_err,node_err,longitude_err\n";
const char kPlainRow[] = ",10,2000,0.5,1,60,30,45,,,,,,,\n";
const char kRowWithErrors[] = ",10,2000,0.5,1,60,30,45,0.1,0.01,0.001,0.01,0.5,0.5,0.5\n";

// Whether the output of a list has the spread's columns, and the rows.
bool HasSpreadColumns(const std::string& out) {
  return out.rfind("# theta and rho uncertainties", 0) == 0 &&
         SplitLines(out)[1].find(",theta_sigma_deg,") != std::string::npos;
}

TEST(ElementsListErrors, ARowWithErrorsAfterManyWithoutStillGivesTheListItsSpread) {
  // The spread's columns must be in the header before the first row comes
  // out, though the first row with errors comes late: its lines are read
  // ahead, the rows before it get empty spread fields.
  std::string text = kErrorsHeader;
  for (int k = 0; k < 3000; ++k) text += "plain" + std::to_string(k) + kPlainRow;
  text += std::string("late") + kRowWithErrors;
  RunResult r = RunOrbitplotBinary({"ephemeris", "--elements", "-", "--at", "2020"}, text,
                                   InputKind::kPipe);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  ASSERT_TRUE(HasSpreadColumns(r.out)) << r.out.substr(0, 300);
  std::vector<std::string> lines = SplitLines(r.out);
  ASSERT_EQ(lines.size(), 3003u);
  EXPECT_EQ(lines[2].substr(lines[2].size() - 6), ",,,,,,") << lines[2];
  EXPECT_EQ(lines[3001].rfind("plain2999,", 0), 0u);
  EXPECT_EQ(lines[3002].rfind("late,2020,", 0), 0u);
  EXPECT_NE(lines[3002].substr(lines[3002].size() - 6), ",,,,,,") << lines[3002];

  // Error columns that stay blank to the end: no spread, as without them.
  std::string blank = kErrorsHeader;
  for (int k = 0; k < 3000; ++k) blank += "plain" + std::to_string(k) + kPlainRow;
  RunResult none = RunOrbitplotBinary({"ephemeris", "--elements", "-", "--at", "2020"}, blank,
                                      InputKind::kPipe);
  ASSERT_EQ(none.exit_code, 0) << none.err;
  EXPECT_EQ(none.out.rfind("name,epoch,theta_deg,rho_arcsec,ecc_anomaly_deg\nplain0,", 0), 0u)
      << none.out.substr(0, 300);
}

TEST(ElementsListErrors, TheReadingAheadIsBoundedAndTheHeaderThenDecides) {
  // More than the 4 MiB read ahead of rows without errors: the header's
  // error columns stand, so the rows come out (with empty spread fields)
  // before the end of the list is known.
  std::string text = kErrorsHeader;
  size_t plain_rows = 0;
  while (text.size() < (size_t{5} << 20)) {
    text += "p" + std::to_string(plain_rows++) + kPlainRow;
  }
  const std::string path = TempPath("long-blank-errors.csv");
  std::ofstream(path, std::ios::binary) << text;
  RunResult r = RunOrbitplotBinary({"ephemeris", "--elements", path, "--at", "2020"}, "");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(HasSpreadColumns(r.out)) << r.out.substr(0, 300);
  EXPECT_EQ(SplitLines(r.out).size(), plain_rows + 2);
}

}  // namespace
