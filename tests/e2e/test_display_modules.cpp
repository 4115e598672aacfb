// The window and terminal displays are modules loaded when a display is
// wanted: where the program looks for them, what it says when one is missing
// or broken, and that runs which show nothing never load them.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "platform/display.h"
#include "support.h"

namespace {

namespace fs = std::filesystem;

const char kModule[] = "orbitplot-window.so";

std::string Answers() {
  return AnswerLines({"10", "2000", "0.5", "1", "60", "30", "45", "1990", "0.5", "1991", "0", "n",
                      "Test Star", "1"});
}

// A desktop that SDL cannot reach: the window module, once loaded, fails
// inside SDL with a message of its own, at once and without a server.
std::vector<std::string> UnreachableDesktop(const std::string& runtime_dir) {
  return {"WAYLAND_DISPLAY=orbitplot-no-such-socket", "XDG_RUNTIME_DIR=" + runtime_dir};
}

enum class Copy { kNone, kReal, kBroken };

struct LayoutCase {
  const char* name;
  Copy beside_program;  // <dir>/bin/orbitplot-window.so
  Copy in_lib;          // <dir>/lib/orbitplot/orbitplot-window.so
  Copy elsewhere;       // the current directory and LD_LIBRARY_PATH
  // What the forced window's message says; each "{bin}" stands for the
  // program's directory.
  const char* says;
};

void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

void Place(Copy copy, const fs::path& dir) {
  if (copy == Copy::kNone) return;
  fs::create_directories(dir);
  if (copy == Copy::kReal)
    fs::copy_file(fs::path(ORBITPLOT_BIN).parent_path() / kModule, dir / kModule);
  else
    std::ofstream(dir / kModule) << "not a module\n";
}

// Runs in `dir` while in scope (each test runs in a process of its own).
class InDirectory {
 public:
  explicit InDirectory(const fs::path& dir) : saved_(fs::current_path()) { fs::current_path(dir); }
  ~InDirectory() { fs::current_path(saved_); }

 private:
  fs::path saved_;
};

class ModuleLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(ModuleLayout, DecidesWhatAForcedWindowSays) {
  const LayoutCase& c = GetParam();
  if (!WindowDisplayBuilt()) GTEST_SKIP() << "this build has no window display";
  fs::path root = TempPath("install");
  fs::path bin = root / "bin";
  fs::create_directories(bin);
  fs::copy_file(ORBITPLOT_BIN, bin / "orbitplot");
  Place(c.beside_program, bin);
  Place(c.in_lib, root / "lib" / "orbitplot");
  fs::path elsewhere = root / "elsewhere";
  fs::create_directories(elsewhere);
  Place(c.elsewhere, elsewhere);

  std::vector<std::string> env = UnreachableDesktop(root.string());
  env.push_back("LD_LIBRARY_PATH=" + elsewhere.string());
  InDirectory cwd(elsewhere);
  RunResult r = RunProgramBinary((bin / "orbitplot").string(), {"--display=window"}, Answers(),
                                 InputKind::kFile, 30, env);
  EXPECT_EQ(r.exit_code, 1) << r.err;
  std::string says = c.says;
  for (size_t at; (at = says.find("{bin}")) != std::string::npos;) says.replace(at, 5, bin.string());
  EXPECT_NE(r.err.find("orbitplot: cannot open the window display: " + says), std::string::npos)
      << r.err;
}

INSTANTIATE_TEST_SUITE_P(
    Places, ModuleLayout,
    ::testing::Values(
        LayoutCase{"missing", Copy::kNone, Copy::kNone, Copy::kNone,
                   "orbitplot-window.so is neither in {bin} nor in {bin}/../lib/orbitplot"},
        LayoutCase{"beside_the_program", Copy::kReal, Copy::kNone, Copy::kNone, "SDL cannot start"},
        LayoutCase{"installed_in_lib", Copy::kNone, Copy::kReal, Copy::kNone, "SDL cannot start"},
        LayoutCase{"beside_comes_first", Copy::kReal, Copy::kBroken, Copy::kNone,
                   "SDL cannot start"},
        LayoutCase{"broken_beside", Copy::kBroken, Copy::kNone, Copy::kNone,
                   "{bin}/orbitplot-window.so: "},
        LayoutCase{"broken_in_lib", Copy::kNone, Copy::kBroken, Copy::kNone,
                   "{bin}/../lib/orbitplot/orbitplot-window.so: "},
        LayoutCase{"broken_is_not_passed_over", Copy::kBroken, Copy::kReal, Copy::kNone,
                   "{bin}/orbitplot-window.so: "},
        LayoutCase{"not_from_the_current_directory_or_search_path", Copy::kNone, Copy::kNone,
                   Copy::kReal, "orbitplot-window.so is neither in"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- what a run loads ----------------------------------------------------------

struct LoadCase {
  const char* name;
  std::vector<std::string> args;
  bool with_answers;
  bool desktop;                     // WAYLAND_DISPLAY names one (SDL cannot reach it)
  std::vector<std::string> loaded;  // of the display and figure libraries
  const char* figure = nullptr;     // a figure drawn into a file of this extension
};

void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.name; }

class DisplayLibraries : public ::testing::TestWithParam<LoadCase> {};

// The dynamic loader names every object it maps (LD_DEBUG=files). The
// figure's drawing (cairo, fontconfig and their X11 libraries) is a module
// too, mapped only by a command that draws a figure.
TEST_P(DisplayLibraries, AreLoadedOnlyForADisplayThatNeedsThem) {
  const LoadCase& c = GetParam();
  if (!WindowDisplayBuilt() || !TerminalDisplayBuilt())
    GTEST_SKIP() << "this build lacks a display module";
  std::vector<std::string> env = {"LD_DEBUG=files"};
  if (c.desktop) {
    fs::path runtime = TempPath("runtime");
    fs::create_directories(runtime);
    for (const std::string& e : UnreachableDesktop(runtime.string())) env.push_back(e);
  }
  std::vector<std::string> args = c.args;
  if (c.figure != nullptr) {
    args.push_back("--out");
    args.push_back(TempPath(std::string("figure") + c.figure));
  }
  RunResult r = RunOrbitplotBinary(args, c.with_answers ? Answers() : "", InputKind::kFile, 30,
                                   env);
  ASSERT_NE(r.err.find("file="), std::string::npos) << "the loader said nothing: " << r.err;
  if (c.figure != nullptr) {
    EXPECT_EQ(r.exit_code, 0) << "the figure was not drawn";
  }
  for (std::string library : {"orbitplot-window.so", "libSDL2", "orbitplot-terminal.so", "libchafa",
                              "orbitplot-chart.so", "libcairo", "libfontconfig", "libX11"}) {
    bool expected = std::find(c.loaded.begin(), c.loaded.end(), library) != c.loaded.end();
    EXPECT_EQ(r.err.find(library) != std::string::npos, expected) << library;
  }
}

const std::vector<std::string> kEphemerisAt = {
    "ephemeris", "--period", "10", "--periastron", "2000", "--eccentricity", "0.5", "--axis", "1",
    "--inclination", "60", "--node", "30", "--longitude", "45", "--at", "2000"};

INSTANTIATE_TEST_SUITE_P(
    Runs, DisplayLibraries,
    ::testing::Values(
        LoadCase{"ephemeris", kEphemerisAt, false, true, {}},
        LoadCase{"headless_run", {"--display=none"}, true, true, {}},
        LoadCase{"version", {"--version"}, false, true, {}},
        // No desktop and output not a terminal: nothing to try.
        LoadCase{"detected_nothing", {}, true, false, {}},
        LoadCase{"detected_desktop", {}, true, true, {"orbitplot-window.so", "libSDL2", "libX11"}},
        LoadCase{"forced_window", {"--display=window"}, true, true,
                 {"orbitplot-window.so", "libSDL2", "libX11"}},
        LoadCase{"chart",
                 {"chart", "--period", "10", "--periastron", "2000", "--eccentricity", "0.5",
                  "--axis", "1", "--inclination", "60", "--node", "30", "--longitude", "45"},
                 false, false, {"orbitplot-chart.so", "libcairo", "libfontconfig", "libX11"}, ".png"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
