// The catalogue through the real binary: orbitplot catalog, ephemeris and
// plot with --orb6, the whole catalogue at one epoch, the Sirius check
// against the catalogue's published ephemeris, and the refusals.
#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "support.h"

namespace {

const std::string kDataDir = std::string(ORBITPLOT_SOURCE_DIR) + "/tests/data/orb6/";
const std::string k2009 = kDataDir + "orb6orbits-2009.txt";
const std::string k2024 = kDataDir + "orb6-formatted-2024.txt";

std::string Rounded(double value, int decimals) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
  return buf;
}

// --- orbitplot catalog ------------------------------------------------------------------------

TEST(CatalogCommand, ListsTheOrbitsOfAStarAndMarksTheOneTaken) {
  RunResult r = RunOrbitplotBinary({"catalog", "--orb6", k2024, "--star", "STT 547"}, "");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "WDS         discoverer        HD       HIP        P (years)  a (arcsec)          e  grade  reference  chosen  missing\n"
            "00057+4549  STT 547AB         38       473         1550.637     11.7613     0.4973      4  Pop1996b\n"
            "00057+4549  STT 547AB         38       473            553.5        6.39       0.19      4  Pko2020b   *\n"
            "00057+4549  STT 547AF         38       473            83037       205.1       0.81      5  Kiy2001\n"
            "\n"
            "3 orbits match 'STT 547'; * the one --star takes.\n");
}

TEST(CatalogCommand, CsvInYearsAndArcsecondsWhateverTheUnits) {
  RunResult r = RunOrbitplotBinary({"catalog", "--orb6", k2024, "--star", "HIP 473", "--csv"}, "");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out,
            "wds,discoverer,hd,hip,period_y,axis_arcsec,eccentricity,grade,reference,missing,chosen\n"
            "00057+4549,STT 547AB,38,473,1550.637,11.7613,0.4973,4,Pop1996b,,0\n"
            "00057+4549,STT 547AB,38,473,553.5,6.39,0.19,4,Pko2020b,,1\n"
            "00057+4549,STT 547AF,38,473,83037,205.1,0.81,5,Kiy2001,,0\n");
  // P in days (10.658451 / 365.25) and a in milliarcseconds, converted; a
  // name with a comma quoted.
  RunResult days = RunOrbitplotBinary({"catalog", "--orb6", k2024, "--star", "HIP 179", "--csv"}, "");
  EXPECT_EQ(SplitLines(days.out).at(1),
            "00023-1324,\"GAA 22Aa,Ab\",224974,179,0.029181248459958932,0.002073,0.3391,2,GaA2023,,1");
}

// Every orbit, the bad lines on standard error with their reasons, the
// orbits without every element listed and counted: exit 0, and 5 with
// --strict.
TEST(CatalogCommand, TheWholeFileWithItsBadLines) {
  RunResult r = RunOrbitplotBinary({"catalog", "--orb6", k2009, "--csv"}, "");
  EXPECT_EQ(r.exit_code, 0);
  std::vector<std::string> rows = SplitLines(r.out);
  EXPECT_EQ(rows.size(), 1u + 2085u);
  EXPECT_EQ(CountLinesStartingWith(r.err, "orbitplot catalog: " + k2009 + ":"), 11);
  EXPECT_NE(r.err.find("orbitplot catalog: 9 orbits without every element (missing: the catalogue writes "
                       "'.'); listed, never taken\n"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(RunOrbitplotBinary({"catalog", "--orb6", k2009, "--csv", "--strict"}, "").exit_code, 5);
  EXPECT_NE(r.err.find(k2009 + ":239: 02130+0851 MCA 5 HIP1997d: the semimajor axis must be more "
                               "than 0, got -4.52; line skipped"),
            std::string::npos)
      << r.err;
  // One orbit marked for each pair.
  int sirius = 0;
  for (const std::string& row : rows) sirius += row.rfind("06451-1643,AGC 1AB,", 0) == 0 && row.back() == '1';
  EXPECT_EQ(sirius, 1);
}

// A catalogue line whose discoverer and reference hold terminal commands
// (clear the screen, retitle the window): the table shows them escaped, the
// CSV as its fields write them; no raw control byte reaches the output.
TEST(CatalogCommand, ControlBytesOfTheFileAreShownEscaped) {
  std::ifstream catalogue(k2009);
  std::string line;
  while (std::getline(catalogue, line) && line.find("STT 547AB") == std::string::npos) {
  }
  ASSERT_NE(line.find("Pop1996b"), std::string::npos);
  line.replace(line.find("STT 547AB"), 9, "\x1B[2J547AB");
  line.replace(line.find("Pop1996b"), 8, "\x1B]0;x\x07" "bb");
  const std::string path = WriteTempFile("commands.txt", line + "\n");
  const struct {
    bool csv;
    std::string row_has;
  } cases[] = {
      {false, "\\u001b[2J547AB"},
      {false, "\\u001b]0;x\\u0007bb  *"},
      {true, "\"\\u001b[2J547AB\""},
  };
  for (const auto& c : cases) {
    RunResult r = RunOrbitplotBinary(c.csv ? std::vector<std::string>{"catalog", "--orb6", path, "--csv"}
                                           : std::vector<std::string>{"catalog", "--orb6", path},
                                     "");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find(c.row_has), std::string::npos) << r.out;
    for (unsigned char byte : r.out) ASSERT_TRUE(byte >= 0x20 || byte == '\n') << int(byte) << " in\n" << r.out;
  }
}

// --- the Sirius check ------------------------------------------------------------------------

// The catalogue's published ephemeris for AGC 1 (BdH2017): 59.0, 11.256 at
// 2025.0 and 57.1, 11.163 at 2026.0, theta referred to the equinox of date.
// A file of 400,000 copies of one orbit line: every copy is an orbit of
// one pair, so the list waits for the pair's end to mark its choice. The
// rows wait in a spool, not in memory: the peak memory of each listing (a
// file, a star, standard input from a pipe) stays within a few MiB of that
// of the small catalogue (it was 328 MB). The peak is the child's maximum
// resident size, which counts the test's own at the fork: the test holds
// nothing large, and the runs go through sh with their output into a file.
// The sanitizers' quarantine of freed memory is kept small, so that it does
// not count as the program's.
TEST(CatalogCommand, MemoryDoesNotGrowWithTheFile) {
  std::ifstream catalogue(k2009);
  std::string line, orbit;
  while (std::getline(catalogue, line))
    if (line.find("STT 547AB") != std::string::npos) {
      orbit = line;
      break;
    }
  ASSERT_FALSE(orbit.empty());
  const std::string big = TempPath("repeated.txt"), out = TempPath("listed.txt");
  {
    std::ofstream file(big, std::ios::binary);
    for (int k = 0; k < 400000; ++k) file << orbit << '\n';
  }
  const std::string program = ORBITPLOT_BIN;
  auto run = [&](const std::string& command) {
    return RunProgramBinary("/bin/sh", {"-c", command + " > '" + out + "'"}, "", InputKind::kFile, 120,
                            {"ASAN_OPTIONS=quarantine_size_mb=4"});
  };
  RunResult small = run(program + " catalog --orb6 '" + k2009 + "'");
  ASSERT_EQ(small.exit_code, 0) << small.err;
  const struct {
    const char* name;
    std::string command;
  } cases[] = {
      {"the whole file", program + " catalog --orb6 '" + big + "'"},
      {"one star", program + " catalog --orb6 '" + big + "' --star 'STT 547'"},
      {"a pipe", "cat '" + big + "' | " + program + " catalog --orb6 - --csv"},
  };
  for (const auto& c : cases) {
    RunResult r = run(c.command);
    ASSERT_EQ(r.exit_code, 0) << c.name << ": " << r.err;
    EXPECT_LT(r.max_rss_kb, small.max_rss_kb + 24 * 1024)
        << c.name << ": " << r.max_rss_kb << " KiB against " << small.max_rss_kb << " KiB for the catalogue";
    // Every copy listed, the first of them chosen (all rank the same).
    std::ifstream listed(out);
    int rows = 0, chosen = 0, first_chosen = -1;
    while (std::getline(listed, line)) {
      if (line.rfind("00057+4549", 0) != 0) continue;
      if (line.back() == '*' || line.ends_with(",1")) {
        ++chosen;
        if (first_chosen < 0) first_chosen = rows;
      }
      ++rows;
    }
    EXPECT_EQ(rows, 400000) << c.name;
    EXPECT_EQ(chosen, 1) << c.name;
    EXPECT_EQ(first_chosen, 0) << c.name;
  }
  // 100 MB and 40 MB: not left behind even when the test fails.
  std::remove(big.c_str());
  std::remove(out.c_str());
}

TEST(Orb6Ephemeris, SiriusAsTheCataloguePublishesIt) {
  RunResult r = RunOrbitplotBinary({"ephemeris", "--orb6", k2024, "--star", "AGC 1", "--ref", "BdH2017",
                                    "--from", "2025", "--to", "2026", "--step", "1", "--csv"},
                                   "");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::vector<std::string> rows = SplitLines(r.out);
  ASSERT_EQ(rows.size(), 3u) << r.out;
  EXPECT_EQ(rows[0], "epoch,theta_deg,rho_arcsec,ecc_anomaly_deg");
  const struct {
    const char* epoch;
    const char* theta;
    const char* rho;
  } published[] = {{"2025", "59.0", "11.256"}, {"2026", "57.1", "11.163"}};
  for (size_t k = 0; k < 2; ++k) {
    std::vector<std::string> f = CsvFields(rows[k + 1]);
    EXPECT_EQ(f[0], published[k].epoch);
    EXPECT_EQ(Rounded(std::stod(f[1]), 1), published[k].theta) << rows[k + 1];
    EXPECT_EQ(Rounded(std::stod(f[2]), 3), published[k].rho) << rows[k + 1];
  }
  EXPECT_EQ(r.err, "orbitplot ephemeris: theta is referred to the equinox of each epoch (precessed "
                   "from each orbit's equinox, 2000 when the catalogue gives none)\n");
}

TEST(Orb6Ephemeris, TheTableSaysWhichOrbitAndWhichEquinox) {
  RunResult r = RunOrbitplotBinary({"ephemeris", "--orb6", k2024, "--star", "HD 48915", "--at", "2025"}, "");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::vector<std::string> lines = SplitLines(r.out);
  EXPECT_EQ(lines.at(1), "orbit                     AGC 1AB 06451-1643, BdH2017, grade 2, line 3321 of " + k2024);
  EXPECT_EQ(lines.at(2), "period                    50.1284 years");
  EXPECT_NE(r.out.find("theta is referred to the equinox of each epoch (precession from 2000, RA "
                       "101.2871667 deg, Dec -16.71611111 deg)"),
            std::string::npos)
      << r.out;
  RunResult plain = RunOrbitplotBinary(
      {"ephemeris", "--orb6", k2024, "--star", "HD 48915", "--at", "2025", "--no-precession"}, "");
  EXPECT_NE(plain.out.find("theta is referred to the equinox of the elements"), std::string::npos);
  // Without precession the table's theta is the model's own.
  EXPECT_NE(plain.out.find("2025       58.84890628       11.25625882"), std::string::npos) << plain.out;
}

// An orbit of an old equinox (1950 for Sirius in the 2009 copy): by default
// precessed from 1950, with --equinox 2000 as the catalogue's ephemerides
// are; a few tenths of a degree apart.
TEST(Orb6Ephemeris, OldEquinoxAgainstEquinox2000) {
  auto theta = [](std::vector<std::string> extra) {
    std::vector<std::string> args = {"ephemeris", "--orb6", k2009, "--star", "06451-1643", "--at", "2025", "--csv"};
    args.insert(args.end(), extra.begin(), extra.end());
    RunResult r = RunOrbitplotBinary(args, "");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return std::stod(CsvFields(SplitLines(r.out).at(1))[1]);
  };
  double own = theta({}), from2000 = theta({"--equinox", "2000"}), none = theta({"--no-precession"});
  EXPECT_NEAR(own - from2000, 0.00557 * std::sin(101.2885 * M_PI / 180) / std::cos(16.713 * M_PI / 180) * 50,
              1e-3);
  EXPECT_NEAR(own - none, 0.00557 * std::sin(101.2885 * M_PI / 180) / std::cos(16.713 * M_PI / 180) * 75,
              1e-3);
}

// --- the whole catalogue -----------------------------------------------------------------------

TEST(Orb6Ephemeris, TheWholeCatalogueAtOneEpochInFileOrder) {
  RunResult r = RunOrbitplotBinary({"ephemeris", "--orb6", k2024, "--at", "2025"}, "");
  EXPECT_EQ(r.exit_code, 0) << "bad lines are reported, and fail only a --strict run";
  std::vector<std::string> rows = SplitLines(r.out);
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows[0], "wds,discoverer,reference,epoch,theta_deg,rho_arcsec,ecc_anomaly_deg");
  // Every orbit but the 4 bad lines, the 560 of grade 8 or 9 and the 40
  // others without every element.
  EXPECT_EQ(rows.size(), 1u + 3794u - 4u - 560u - 40u);
  EXPECT_EQ(rows[1].substr(0, 36), "00003-4417,I 1477,Tok2023a,2025,192.");
  // The order of the file: that of the catalogue's own listing, less the
  // orbits of grade 8 and 9.
  RunResult listing = RunOrbitplotBinary({"catalog", "--orb6", k2024, "--csv"}, "");
  std::vector<std::string> in_file;
  for (const std::string& row : SplitLines(listing.out)) {
    std::vector<std::string> f = CsvFields(row);
    if (f.size() == 11 && f[7] != "8" && f[7] != "9" && f[9].empty() && f[0] != "wds")
      in_file.push_back(f[0] + "|" + f[1] + "|" + f[8]);
  }
  ASSERT_EQ(in_file.size(), rows.size() - 1);
  for (size_t k = 1; k < rows.size(); ++k) {
    std::vector<std::string> f = CsvFields(rows[k]);
    ASSERT_EQ(f.size(), 7u) << rows[k];
    ASSERT_EQ(f[0] + "|" + f[1] + "|" + f[2], in_file[k - 1]) << "row " << k;
  }
  EXPECT_NE(r.out.find("\n06451-1643,AGC 1AB,BdH2017,2025,58.991488257"), std::string::npos);
  // The 4 bad lines and the one formal error that is not a number.
  EXPECT_EQ(CountLinesStartingWith(r.err, "orbitplot ephemeris: " + k2024 + ":"), 5);
  EXPECT_NE(r.err.find("orbitplot ephemeris: " + k2024 + ":10842: 22479-5705 B 2059 Tok2020e: formal error "
                       "of eccentricity e: '--.' is not a number; taken as not known\n"),
            std::string::npos);
  EXPECT_NE(r.err.find("orbitplot ephemeris: 560 orbits of grade 8 or 9 left out: the catalogue gives no "
                       "theta and rho for them (--star computes one)"),
            std::string::npos);
  EXPECT_NE(r.err.find("orbitplot ephemeris: 40 orbits without every element left out: the catalogue writes "
                       "'.' for an element of each (orbitplot catalog lists what is missing)\n"),
            std::string::npos);
  EXPECT_EQ(RunOrbitplotBinary({"ephemeris", "--orb6", k2024, "--at", "2025", "--strict"}, "").exit_code, 5);
}

TEST(Orb6Ephemeris, TheWholeCatalogueFromStandardInputAndOfOneReference) {
  RunResult r = RunOrbitplotBinary({"ephemeris", "--orb6", "-", "--ref", "BdH2017", "--at", "2025"},
                                   ReadWholeFile(k2024), InputKind::kPipe);
  EXPECT_EQ(r.exit_code, 0);
  std::vector<std::string> rows = SplitLines(r.out);
  ASSERT_EQ(rows.size(), 2u) << r.out;
  EXPECT_EQ(rows[1].substr(0, 41), "06451-1643,AGC 1AB,BdH2017,2025,58.991488");
  EXPECT_NE(r.err.find("orbitplot ephemeris: standard input:1455: "), std::string::npos);
}

// An equinox column that is no year is reported with its line; 2000 is used.
TEST(Orb6Ephemeris, AJunkEquinoxIsReportedAnd2000Used) {
  std::vector<std::string> lines = SplitLines(ReadWholeFile(k2009));
  std::string text;
  for (size_t k = 0; k < 7; ++k) text += lines[k] + "\n";
  std::string sirius = lines[661];
  sirius.replace(223, 4, "4567");
  text += sirius + "\n";
  std::string path = TempPath("junk-equinox.txt");
  std::ofstream(path, std::ios::binary) << text;
  RunResult junk = RunOrbitplotBinary({"ephemeris", "--orb6", path, "--star", "agc1", "--at", "2025", "--csv"}, "");
  RunResult from2000 = RunOrbitplotBinary(
      {"ephemeris", "--orb6", k2009, "--star", "agc1", "--at", "2025", "--csv", "--equinox", "2000"}, "");
  EXPECT_EQ(junk.exit_code, 0) << junk.err;
  EXPECT_EQ(junk.out, from2000.out);
  EXPECT_NE(junk.err.find("orbitplot ephemeris: " + path + ":8: the equinox '4567' is not a year from 1800 to "),
            std::string::npos)
      << junk.err;
  EXPECT_NE(junk.err.find("; 2000 is used\n"), std::string::npos) << junk.err;
}

// The catalogue is read by the reader of every list: a line over 1 MiB is a
// bad line of its own, and the orbits before and after it are still used.
TEST(Orb6Ephemeris, ALineOverOneMebibyteIsReportedAndTheOthersKept) {
  std::vector<std::string> lines = SplitLines(ReadWholeFile(k2009));
  std::string text;
  for (size_t k = 0; k < 7; ++k) text += lines[k] + "\n";
  text += lines[661] + "\n" + std::string((1 << 20) + 1, 'x') + "\n" + lines[662] + "\n";
  std::string path = TempPath("long-line.txt");
  std::ofstream(path, std::ios::binary) << text;
  RunResult r = RunOrbitplotBinary({"catalog", "--orb6", path, "--csv", "--strict"}, "");
  EXPECT_EQ(r.exit_code, 5) << r.err;
  EXPECT_EQ(SplitLines(r.out).size(), 1u + 2u) << r.out;
  EXPECT_NE(r.err.find(path + ":9: "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("longer than 1 MiB"), std::string::npos) << r.err;
}

// A grade 9 orbit is computed with --star, and every command that takes
// one orbit says so in the same words, with the catalogue's line.
TEST(Orb6Ephemeris, AnOrbitWithoutThetaRhoSaysSo) {
  const std::string observations = TempPath("ltt9831.csv");
  std::ofstream(observations) << "epoch,theta,rho\n2020.5,100,0.05\n";
  const std::vector<std::vector<std::string>> runs = {
      {"ephemeris", "--at", "2025"},
      {"residuals", "--observations", observations},
      {"chart", "--out", TempPath("ltt9831.svg")},
      {"plot", "--from", "2020", "--to", "2021", "--display=none"},
  };
  for (std::vector<std::string> args : runs) {
    args.insert(args.begin() + 1, {"--orb6", k2024, "--star", "LTT 9831"});
    RunResult r = RunOrbitplotBinary(args, "");
    EXPECT_EQ(r.exit_code, 0) << args[0] << ": " << r.err;
    EXPECT_NE(r.err.find(k2024 + ":3: LTT 9831 HIP1997d: grade 9 (astrometric orbit, its axis that of the "
                         "photocentre): the catalogue gives no theta and rho for it"),
              std::string::npos)
        << args[0] << ": " << r.err;
  }
}

// --- plot ----------------------------------------------------------------------------------

TEST(Orb6Plot, TheNameComesFromTheCatalogue) {
  std::string log = TempPath("run.log");
  RunResult r = RunOrbitplotBinary({"plot", "--orb6", k2024, "--star", "sirius b", "--from", "2000",
                                    "--to", "2001", "--display=none", "--draw-log", log},
                                   "");
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.err.find("no orbit of 'sirius b'"), std::string::npos) << r.err;
  r = RunOrbitplotBinary({"plot", "--orb6", k2024, "--star", "agc 1", "--from", "2000", "--to", "2001",
                          "--display=none", "--draw-log", log},
                         "");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(ReadWholeFile(log).find("\"AGC 1AB\""), std::string::npos);
  r = RunOrbitplotBinary({"plot", "--orb6", k2024, "--star", "agc 1", "--name", "Sirius", "--from", "2000",
                          "--to", "2001", "--display=none", "--draw-log", log},
                         "");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(ReadWholeFile(log).find("\"SIRIUS\""), std::string::npos);
}

// --- refusals ------------------------------------------------------------------------------

struct Refusal {
  const char* name;
  std::vector<std::string> args;
  std::string message;  // the first line of standard error
};

void PrintTo(const Refusal& c, std::ostream* os) { *os << c.name; }

class Orb6Refusals : public ::testing::TestWithParam<Refusal> {};

TEST_P(Orb6Refusals, ExitTwoWithAMessage) {
  const Refusal& c = GetParam();
  RunResult r = RunOrbitplotBinary(c.args, "");
  EXPECT_EQ(r.exit_code, 2) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(SplitLines(r.err).at(0), c.message);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Orb6Refusals,
    ::testing::Values(
        Refusal{"star_not_there", {"ephemeris", "--orb6", k2024, "--star", "AGC 2", "--at", "2025"},
                "orbitplot ephemeris: no orbit of 'AGC 2' in " + k2024 +
                    "; the nearest: AC 2AB (03184-0056), AGC 1AB (06451-1643), AGC 4 (12268-0011)"},
        Refusal{"catalog_star_not_there", {"catalog", "--orb6", k2024, "--star", "AGC 2"},
                "orbitplot catalog: no orbit of 'AGC 2' in " + k2024 +
                    "; the nearest: AC 2AB (03184-0056), AGC 1AB (06451-1643), AGC 4 (12268-0011)"},
        Refusal{"reference_not_there", {"ephemeris", "--orb6", k2024, "--star", "AGC 1", "--ref", "X", "--at", "2025"},
                "orbitplot ephemeris: no orbit of 'AGC 1' in " + k2024 +
                    " has the reference 'X'; its references: BdH2017"},
        Refusal{"file_missing", {"ephemeris", "--orb6", kDataDir + "none.txt", "--at", "2025"},
                "orbitplot ephemeris: cannot read " + kDataDir + "none.txt: No such file or directory"},
        Refusal{"not_a_catalogue", {"catalog", "--orb6", std::string(ORBITPLOT_SOURCE_DIR) + "/README.md"},
                "orbitplot catalog: " + std::string(ORBITPLOT_SOURCE_DIR) +
                    "/README.md: not an ORB6 file (no header row naming its fields, no orbit line)"},
        Refusal{"elements_with_the_catalogue", {"ephemeris", "--orb6", k2024, "--period", "10", "--at", "2025"},
                "orbitplot ephemeris: --period cannot be used with --orb6 (the catalogue gives the elements)"},
        Refusal{"place_with_the_catalogue",
                {"ephemeris", "--orb6", k2024, "--ra", "10", "--dec", "10", "--at", "2025"},
                "orbitplot ephemeris: --ra and --dec cannot be used with --orb6 (the catalogue gives each "
                "star's place)"},
        Refusal{"no_precession_and_equinox",
                {"ephemeris", "--orb6", k2024, "--no-precession", "--equinox", "2000", "--at", "2025"},
                "orbitplot ephemeris: --no-precession and --equinox cannot be used together"},
        Refusal{"no_precession_alone",
                {"ephemeris", "--period", "10", "--periastron", "2000", "--eccentricity", "0.5", "--axis",
                 "1", "--inclination", "60", "--node", "30", "--longitude", "45", "--at", "2025",
                 "--no-precession"},
                "orbitplot ephemeris: --no-precession needs --orb6 FILE (theta is in the frame of the "
                "elements unless --ra and --dec are given)"},
        Refusal{"bad_error_with_the_catalogue",
                {"ephemeris", "--orb6", k2024, "--star", "AGC 1", "--at", "2025", "--period-err", "-0.1"},
                "orbitplot ephemeris: --period-err: '-0.1' is negative; an error is 0 or more"},
        Refusal{"uncertainty_without_the_catalogue",
                {"ephemeris", "--period", "10", "--periastron", "2000", "--eccentricity", "0.5", "--axis",
                 "1", "--inclination", "60", "--node", "30", "--longitude", "45", "--at", "2025",
                 "--uncertainty"},
                "orbitplot ephemeris: --uncertainty needs --orb6 FILE (other elements are drawn whenever "
                "they have errors)"},
        Refusal{"too_many_positions_to_sample",
                {"ephemeris", "--orb6", k2024, "--at", "2025", "--samples", "1000000"},
                "orbitplot ephemeris: 1851 rows of 1000000 samples each are more than 1000000000 "
                "positions; use fewer epochs or --samples"},
        Refusal{"ref_alone", {"ephemeris", "--ref", "BdH2017", "--at", "2025"},
                "orbitplot ephemeris: --ref needs --orb6 FILE"},
        Refusal{"catalog_without_file", {"catalog", "--csv"}, "orbitplot catalog: missing --orb6 FILE"},
        Refusal{"plot_without_star", {"plot", "--orb6", k2024, "--display=none"},
                "orbitplot plot: --orb6 needs --star ID: the star of the catalogue to plot"},
        Refusal{"too_many_rows",
                {"ephemeris", "--orb6", k2024, "--from", "2000", "--to", "2100", "--step", "0.01"},
                "orbitplot ephemeris: 3190 orbits of 10000 epochs each are more than 10000000 rows; use "
                "fewer epochs, --star or --ref"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

// --- the catalogue that comes with the program --------------------------------------------------

namespace {

const std::string kBuiltIn =
    std::string(ORBITPLOT_BIN).substr(0, std::string(ORBITPLOT_BIN).rfind('/')) +
    "/share/orbitplot/orb6-formatted-2024.txt";

std::string NamingTheCopy(std::string text) {
  for (size_t at; (at = text.find(kBuiltIn)) != std::string::npos;) text.replace(at, kBuiltIn.size(), k2024);
  return text;
}

}  // namespace

// --star alone takes the 2024 copy installed next to the program: every
// command that reads the catalogue writes what it writes with --orb6 naming
// that copy, and says so where it names its file.
TEST(BuiltInCatalogue, IsTheDefaultOfEveryCommandGivenAStarAlone) {
  const std::string log = TempPath("builtin.log"), explicit_log = TempPath("explicit.log");
  struct Case {
    std::vector<std::string> args;
    std::string log;  // a draw log written, compared too
  };
  const Case cases[] = {
      {{"ephemeris", "--star", "AGC 1", "--from", "2020", "--to", "2030", "--step", "5"}, ""},
      {{"ephemeris", "--star", "HD 48915", "--at", "2026", "--csv"}, ""},
      {{"catalog", "--star", "STT 547"}, ""},
      {{"plot", "--star", "AGC 1", "--display=none", "--from", "2026", "--delay", "0", "--draw-log"}, log},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args, with_file = c.args;
    if (!c.log.empty()) {
      args.push_back(c.log);
      with_file.push_back(explicit_log);
    }
    with_file.insert(with_file.begin() + 1, {"--orb6", k2024});
    SCOPED_TRACE(with_file[0] + " " + with_file[3]);
    RunResult builtin = RunOrbitplotBinary(args, "");
    RunResult given = RunOrbitplotBinary(with_file, "");
    EXPECT_EQ(builtin.exit_code, 0) << builtin.err;
    EXPECT_EQ(builtin.exit_code, given.exit_code);
    EXPECT_FALSE(builtin.out.empty() && c.log.empty());
    EXPECT_EQ(NamingTheCopy(builtin.out), given.out);
    EXPECT_EQ(NamingTheCopy(builtin.err), given.err);
    if (!c.log.empty()) {
      EXPECT_FALSE(ReadWholeFile(c.log).empty());
      EXPECT_EQ(ReadWholeFile(c.log), ReadWholeFile(explicit_log));
    }
  }
  RunResult version = RunOrbitplotBinary({"--version"}, "");
  EXPECT_NE(version.out.find("catalogue: the 2024 copy of the Sixth Orbit Catalog "
                             "(orb6-formatted-2024.txt), " + kBuiltIn + "\n"),
            std::string::npos)
      << version.out;
}

// Another source of the elements keeps --star to itself: the catalogue is
// not taken behind the user's back.
TEST(BuiltInCatalogue, NotTakenWithAnotherSource) {
  RunResult r = RunOrbitplotBinary({"ephemeris", "--star", "AGC 1", "--period", "50", "--at", "2026"}, "");
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.err.find("--star needs --orb6 FILE or --elements FILE"), std::string::npos) << r.err;
}

// A program copied away from its data says where it looked.
TEST(BuiltInCatalogue, MissingIsSaidWithWhereItWasLookedFor) {
  const std::string dir = TempPath("alone");
  ASSERT_EQ(Shell("mkdir -p " + dir + " && cp " + ORBITPLOT_BIN + " " + dir + "/orbitplot").status, 0);
  RunResult r = RunProgramBinary(dir + "/orbitplot", {"ephemeris", "--star", "AGC 1", "--at", "2026"}, "");
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.err.find("--star needs --orb6 FILE or --elements FILE: the catalogue that comes with the "
                       "program is not installed (neither " + dir + "/share/orbitplot/orb6-formatted-2024.txt nor " +
                       dir + "/../share/orbitplot/orb6-formatted-2024.txt is there)"),
            std::string::npos)
      << r.err;
}

// --- stars by their names ------------------------------------------------------------------------

// A name reaches the catalogue's orbit through the names tables that come
// with the program; what cannot be found says what is near.
TEST(StarNames, ReachTheOrbitOrSayWhatIsNear) {
  struct Case {
    std::string star;
    int exit_code;
    std::string out;  // the row --star takes, or "" for a refusal
    std::string err;  // a line of standard error
  };
  const std::string file = kBuiltIn;
  const std::vector<Case> cases = {
      {"Sirius", 0, "06451-1643,AGC 1AB,48915,32349,50.1284,7.4957,0.59142,2,BdH2017,,1", ""},
      {"alf CMa", 0, "06451-1643,AGC 1AB,48915,32349,50.1284,7.4957,0.59142,2,BdH2017,,1", ""},
      {"alpha  cma", 0, "06451-1643,AGC 1AB,48915,32349,50.1284,7.4957,0.59142,2,BdH2017,,1", ""},
      {"70 Oph", 0, "18055+0230,STF2272AB,165341,88601,88.3983,4.55038,0.49803,1,Izm2019,,1", ""},
      {"eta CrB", 0, "15232+3017,STF1937AB,137107,75312,41.628747433264884,0.86226,0.27907,1,Mut2010b,,1", ""},
      {"Vega", 2, "",
       "orbitplot catalog: Vega is HIP 91262 (HD 172167), which has no orbit in " + file},
      {"Siruis", 2, "",
       "orbitplot catalog: no orbit of 'Siruis' in " + file + "; the nearest names: Sirius"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.star);
    RunResult r = RunOrbitplotBinary({"catalog", "--star", c.star, "--csv"}, "");
    EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
    if (!c.out.empty()) {
      std::vector<std::string> rows = SplitLines(r.out);
      EXPECT_NE(std::find(rows.begin(), rows.end(), c.out), rows.end()) << r.out;
    }
    if (!c.err.empty()) {
      EXPECT_EQ(SplitLines(r.err).at(0), c.err) << r.err;
    }
  }
}

// The name of a star of several pairs names them, and the picture of an
// orbit reached by a name is titled with it.
TEST(StarNames, AStarOfSeveralPairsListsThemAndThePlotShowsTheName) {
  RunResult r = RunOrbitplotBinary({"ephemeris", "--star", "alf Cen", "--at", "2026"}, "");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.err.find("orbitplot ephemeris: 'alf Cen' is a star of 2 pairs in the catalogue: RHD 1AB, "
                       "LDS 494AC (--star with the pair's designation takes another)\n"),
            std::string::npos)
      << r.err;
  const std::string log = TempPath("named.log");
  RunResult plot = RunOrbitplotBinary(
      {"plot", "--star", "Sirius", "--display=none", "--from", "2026", "--to", "2026", "--draw-log", log}, "");
  EXPECT_EQ(plot.exit_code, 0) << plot.err;
  EXPECT_NE(ReadWholeFile(log).find("c=15 \"SIRIUS\"\n"), std::string::npos);
}

// --- orbits the catalogue gives without every element ----------------------------------------------

// Listed with what they lack, never taken by --star, refused by name when a
// pair has no other; the 2024 copy listed whole ends with exit code 0.
TEST(IncompleteOrbits, ListedMarkedAndRefusedByName) {
  RunResult listed = RunOrbitplotBinary({"catalog", "--orb6", k2024, "--csv"}, "");
  EXPECT_EQ(listed.exit_code, 0) << listed.err;
  std::vector<std::string> rows = SplitLines(listed.out);
  EXPECT_NE(std::find(rows.begin(), rows.end(),
                      "00335+4006,\"HO 3Aa1,Aa2\",2993,2643,0.27595,,0.1986,7,Tok2017a,"
                      "\"semimajor axis a, inclination i, node Omega\",0"),
            rows.end());
  EXPECT_NE(listed.err.find("orbitplot catalog: 46 orbits without every element (missing: the catalogue "
                            "writes '.'); listed, never taken\n"),
            std::string::npos)
      << listed.err;

  // The star's complete orbit is the one taken.
  RunResult star = RunOrbitplotBinary({"catalog", "--orb6", k2024, "--star", "HO 3"}, "");
  EXPECT_EQ(star.exit_code, 0) << star.err;
  EXPECT_NE(star.out.find("00335+4006  HO 3Aa1,Aa2       2993     2643         0.27595           .     0.1986"
                          "      7  Tok2017a           semimajor axis a, inclination i, node Omega\n"),
            std::string::npos)
      << star.out;
  EXPECT_NE(star.out.find("HO 3AB            2993     2643           70.34       0.393      0.331      3  "
                          "Tok2017a   *\n"),
            std::string::npos)
      << star.out;

  for (const char* command : {"ephemeris", "plot", "chart", "residuals"}) {
    SCOPED_TRACE(command);
    std::vector<std::string> args = {command, "--orb6", k2024, "--star", "HO 3Aa1,Aa2"};
    if (std::string(command) == "ephemeris") Join(args, {"--at", "2026"}).swap(args);
    if (std::string(command) == "plot") args.push_back("--display=none");
    if (std::string(command) == "chart") Join(args, {"--out", TempPath("incomplete.svg")}).swap(args);
    if (std::string(command) == "residuals")
      Join(args, {"--observations", WriteTempFile("one.csv", "epoch,theta,rho\n2020,10,0.1\n")}).swap(args);
    RunResult r = RunOrbitplotBinary(args, "");
    EXPECT_EQ(r.exit_code, 2) << r.err;
    EXPECT_NE(r.err.find("the catalogue gives no semimajor axis a, inclination i, node Omega for "
                         "HO 3Aa1,Aa2 Tok2017a ('.'): it cannot be computed"),
              std::string::npos)
        << r.err;
  }
}
