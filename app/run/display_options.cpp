/*
 * Declares the display options of a command and turns their texts into GraphOptions and a
 * PlotView. AddDisplayOptions ties each option to a member of DisplayWords; once the command line
 * is parsed, ReadDisplayOptions checks the words, then the file names, and last whether two
 * outputs would land in one file. It stops at the first mistake, and values read before it stay
 * set, so callers must go by the returned bool.
 */
#include "app/run/display_options.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace {

// The path a file not yet there would be made at: "." and ".." and links
// resolved, a link whose target does not exist yet followed too.
std::filesystem::path WhereItWouldBeWritten(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code error;
  fs::path at = fs::absolute(path, error);
  // The limit ends the walk when links point at each other in a circle.
  for (int links = 0; links < 40; ++links) {
    // Only the part of the path that exists is resolved here, so a link whose target is missing
    // stays in place as the last name. With out.png linked to /tmp/a.png, not yet made, the first
    // turn stops at out.png and follows it, and the second finds no link and ends at /tmp/a.png.
    at = fs::weakly_canonical(at, error).lexically_normal();
    if (error || !fs::is_symlink(fs::symlink_status(at, error))) break;
    fs::path target = fs::read_symlink(at, error);
    if (error) break;
    // A relative target counts from the directory of the link, not from the working directory.
    at = target.is_absolute() ? target : at.parent_path() / target;
  }
  return at;
}

// True when two paths name one file: the same inode for files that exist,
// else the same place to be written.
bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  // stat follows links, so a symbolic or hard link to an existing file matches that file under its
  // other name.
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
  // `j` starts after `i`, so a pair is compared once and a path never with itself.
  for (size_t i = 0; i < std::size(outputs); ++i)
    for (size_t j = i + 1; j < std::size(outputs); ++j) {
      const std::string& a = *outputs[i].second;
      const std::string& b = *outputs[j].second;
      // An empty path is an output not asked for; without this test two of them would count as the
      // same place.
      if (!a.empty() && !b.empty() && SameFile(a, b))
        return std::string(outputs[i].first) + " and " + outputs[j].first +
               " name the same file " + b;
    }
  return "";
}

bool EndsWithIgnoringCase(const std::string& text, const std::string& ending) {
  // Keeps the subtraction below from reaching before the start of `text`.
  if (text.size() < ending.size()) return false;
  return std::equal(ending.begin(), ending.end(), text.end() - static_cast<long>(ending.size()),
                    [](char a, char b) {
                      // tolower is defined for unsigned char values and EOF, so a negative plain
                      // char, as in a UTF-8 name, must be converted first.
                      return std::tolower(static_cast<unsigned char>(a)) ==
                             std::tolower(static_cast<unsigned char>(b));
                    });
}

// A file option: a name that is not empty, with the extension of what is
// written into it (empty: any).
bool ReadFileName(const TextOption& option, const char* extension, const char* kind,
                  std::string& path, std::string& problem) {
  if (!option.Given()) return true;
  if (option.text.empty()) {
    problem = option.Name() + " needs a file name";
    return false;
  }
  // An empty `extension` accepts any name. For ".png", "PLOT.PNG" passes and "plot.gif" is
  // refused.
  if (*extension != '\0' && !EndsWithIgnoringCase(option.text, extension)) {
    problem = option.Name() + ": '" + option.text + "' does not end in " + extension + " (it is written as a " +
              kind + " file)";
    return false;
  }
  path = option.text;
  return true;
}

}  // namespace

void AddDisplayOptions(CLI::App& command, DisplayWords& w) {
  AddTextOption(command, "--display", w.display, "WHERE",
                "window, terminal or none: where the plot is shown\n"
                "(default: a window on a desktop, else this terminal)");
  AddTextOption(command, "--view", w.view, "VIEW",
                "program: theta 0 to the right, 90 up (default);\nsky: north up, east left");
  AddTextOption(command, "--draw-log", w.draw_log, "FILE",
                "write every graphics call to FILE, one line each");
  AddTextOption(command, "--screenshot", w.screenshot, "FILE.png",
                "write the screen as a PNG when the stepping ends");
  AddTextOption(command, "--record", w.record, "FILE.gif",
                "record the animation as a GIF, one frame per pass");
}

bool ReadDisplayOptions(const DisplayWords& w, GraphOptions& graph, PlotView& view,
                        std::string& problem) {
  // An option not given leaves `graph` or `view` as the caller set it, which is how the defaults
  // survive.
  if (w.display.Given()) {
    if (IsWord(w.display.text, "window")) graph.display = DisplayChoice::kWindow;
    else if (IsWord(w.display.text, "terminal")) graph.display = DisplayChoice::kTerminal;
    else if (IsWord(w.display.text, "none")) graph.display = DisplayChoice::kNone;
    else {
      problem = "unknown display '" + w.display.text + "': use window, terminal or none";
      return false;
    }
  }
  if (w.view.Given()) {
    if (IsWord(w.view.text, "program")) view = PlotView::kProgram;
    else if (IsWord(w.view.text, "sky")) view = PlotView::kSky;
    else {
      problem = "unknown view '" + w.view.text + "': use program or sky";
      return false;
    }
  }
  if (!ReadFileName(w.draw_log, "", "", graph.draw_log_path, problem) ||
      !ReadFileName(w.screenshot, ".png", "PNG", graph.screenshot_path, problem) ||
      !ReadFileName(w.record, ".gif", "GIF", graph.record_path, problem))
    return false;
  // Needs all three paths, so it comes after the reads; when nothing collides it also leaves
  // `problem` empty.
  problem = OutputsThatCollide(graph);
  return problem.empty();
}
