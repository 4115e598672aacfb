/*
 * Turns the argument list either into a call of the ephemeris command or into settings for the
 * interactive run. OrbitplotMain walks the words with one index, which TakeValue moves on when a
 * value is a word of its own, and gathers the settings in a local GraphOptions and RunOptions. The
 * first bad option returns through Usage, so nothing has been configured by then. Only when all
 * the words are accepted and the output paths are found to differ does ConfigureGraphics get its
 * options, and RunOrbitplot follows it.
 */
#include "app/cli.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "app/ephemeris_cmd.h"
#include "app/orbitplot.h"
#include "platform/console.h"
#include "platform/display.h"
#include "platform/graph.h"
#include "platform/runerror.h"

#ifndef ORBITPLOT_VERSION
// Used when the build does not define a version itself.
#define ORBITPLOT_VERSION "dev"
#endif

namespace {

// Written to standard output for --help and, after the problem, to standard error by Usage.
const char kUsage[] =
    "usage: orbitplot [options]            the interactive run: fourteen questions, then the plot\n"
    "       orbitplot ephemeris [options]  positions for a run of epochs (orbitplot ephemeris --help)\n"
    "\n"
    "options:\n"
    "  --display=window|terminal|none  where the plot is shown (default: a window when there is\n"
    "                                  a desktop, else this terminal)\n"
    "  --view=program|sky              program: theta 0 to the right, 90 up (default);\n"
    "                                  sky: north up, east left\n"
    "  --draw-log FILE                 write every graphics call to FILE, one line each\n"
    "  --screenshot FILE.png           write the screen as a PNG when the stepping ends\n"
    "  --record FILE.gif               record the animation as a GIF, one frame per pass\n"
    "  --help                          this text\n"
    "  --version                       version and the displays this build has\n";

// Writes the help or the version on standard output; a full disk or a
// closed output is said, not passed over.
int WriteInformation(const std::string& text) {
  std::fputs(text.c_str(), stdout);
  // Standard output is buffered, so a full disk may show only at the flush. ferror also catches a
  // write that failed earlier, inside fputs, when the flush itself has nothing left to complain
  // about.
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return kExitOk;
  std::fprintf(stderr, "orbitplot: cannot write the output: %s\n", std::strerror(errno));
  return kExitCannotWrite;
}

int Usage(const std::string& problem) {
  std::fprintf(stderr, "orbitplot: %s\n%s", problem.c_str(), kUsage);
  return kExitUsage;
}

// Matches "--name=value" or "--name value"; advances i past what it used.
bool TakeValue(const std::vector<std::string>& args, size_t& i, const std::string& name,
               std::string& value, bool& missing) {
  const std::string& arg = args[i];
  if (arg == name) {
    // The option did match, so the answer is true with `missing` set. With false the caller would
    // try the other names and end at "unknown option".
    if (i + 1 >= args.size()) {
      missing = true;
      return true;
    }
    // The next word is taken as it stands, even one that begins with dashes. Moving i here keeps
    // the caller's loop from reading the value again as an option.
    value = args[++i];
    return true;
  }
  // The size test comes first so that arg[name.size()] is a character of the word. For
  // "--view=sky" the name has 6 characters, arg[6] is '=' and the value starts at 7, "sky";
  // "--viewer=sky" has 'e' at 6 and does not match.
  if (arg.size() > name.size() && arg.compare(0, name.size(), name) == 0 &&
      arg[name.size()] == '=') {
    value = arg.substr(name.size() + 1);
    return true;
  }
  return false;
}

// The path a file not yet there would be made at: "." and ".." and links
// resolved, a link whose target does not exist yet followed too.
std::filesystem::path WhereItWouldBeWritten(const std::string& path) {
  namespace fs = std::filesystem;
  // The overloads that take an error code report failure here instead of throwing; the loop then
  // stops and the path reached so far is the answer.
  std::error_code error;
  fs::path at = fs::absolute(path, error);
  // The bound ends the walk when links keep leading to further links.
  for (int links = 0; links < 40; ++links) {
    // weakly_canonical resolves the part of the path that exists. A link with no target yet can be
    // left as the last component, which is why the loop goes on to read it by hand.
    at = fs::weakly_canonical(at, error).lexically_normal();
    if (error || !fs::is_symlink(fs::symlink_status(at, error))) break;
    fs::path target = fs::read_symlink(at, error);
    if (error) break;
    // A relative target counts from the directory of the link, not from the working directory:
    // /tmp/a.png linked to out/b.png gives /tmp/out/b.png.
    at = target.is_absolute() ? target : at.parent_path() / target;
  }
  return at;
}

// True when two paths name one file: the same inode for files that exist,
// else the same place to be written.
bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  // Inode numbers are unique only within one device, so both are compared. This also finds hard
  // links, whose paths differ. If either file cannot be examined, the paths decide.
  if (stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0)
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  return WhereItWouldBeWritten(a) == WhereItWouldBeWritten(b);
}

// Two output options naming one file would write over each other.
std::string OutputsThatCollide(const GraphOptions& graph) {
  const std::pair<const char*, const std::string*> outputs[] = {
      {"--draw-log", &graph.draw_log_path},
      {"--screenshot", &graph.screenshot_path},
      {"--record", &graph.record_path}};
  // j starts after i, so each pair is compared once and no output with itself.
  for (size_t i = 0; i < std::size(outputs); ++i)
    for (size_t j = i + 1; j < std::size(outputs); ++j) {
      const std::string& a = *outputs[i].second;
      const std::string& b = *outputs[j].second;
      // An empty path means the option was not given; two outputs left out do not collide.
      if (!a.empty() && !b.empty() && SameFile(a, b))
        return std::string(outputs[i].first) + " and " + outputs[j].first +
               " name the same file " + b;
    }
  return "";
}

}  // namespace

int OrbitplotMain(const std::vector<std::string>& args) {
  // Only the first word can select the command. The words after it are passed on without the name.
  if (!args.empty() && args[0] == "ephemeris")
    return RunEphemerisCommand(std::vector<std::string>(args.begin() + 1, args.end()));

  GraphOptions graph;
  RunOptions run;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    std::string value;
    bool missing = false;
    // Returns at once, so words after --help are not looked at, while a bad option before it has
    // already ended the run.
    if (arg == "--help" || arg == "-h") return WriteInformation(kUsage);
    if (arg == "--version")
      return WriteInformation(std::string("orbitplot ") + ORBITPLOT_VERSION + "\ndisplays: " +
                              BuiltDisplays() + "\n");
    if (TakeValue(args, i, "--display", value, missing)) {
      // Tested before `value`, which is still empty when the word is missing.
      if (missing) return Usage("--display needs a value: window, terminal or none");
      if (value == "window") graph.display = DisplayChoice::kWindow;
      else if (value == "terminal") graph.display = DisplayChoice::kTerminal;
      else if (value == "none") graph.display = DisplayChoice::kNone;
      else return Usage("unknown display '" + value + "': use window, terminal or none");
    } else if (TakeValue(args, i, "--view", value, missing)) {
      if (missing) return Usage("--view needs a value: program or sky");
      if (value == "program") run.view = PlotView::kProgram;
      else if (value == "sky") run.view = PlotView::kSky;
      else return Usage("unknown view '" + value + "': use program or sky");
    } else if (TakeValue(args, i, "--draw-log", value, missing)) {
      // "--draw-log=" arrives as an empty value. It is refused because an empty path stands for an
      // output not asked for.
      if (missing || value.empty()) return Usage("--draw-log needs a file name");
      graph.draw_log_path = value;
    } else if (TakeValue(args, i, "--screenshot", value, missing)) {
      if (missing || value.empty()) return Usage("--screenshot needs a file name");
      graph.screenshot_path = value;
    } else if (TakeValue(args, i, "--record", value, missing)) {
      if (missing || value.empty()) return Usage("--record needs a file name");
      graph.record_path = value;
    } else {
      return Usage("unknown option '" + arg + "'");
    }
  }

  // Waits until the loop is over, since the options may come in any order and a repeated one
  // replaces the earlier path.
  if (std::string collision = OutputsThatCollide(graph); !collision.empty()) return Usage(collision);

  ConfigureGraphics(graph);
  return RunOrbitplot(TheConsole(), run);
}
