// OpenWindowDisplay and OpenTerminalDisplay: each checks what its display
// needs that costs nothing to check, then loads the display's module and
// calls its factory. Modules come only from the program's own directory and
// from <that directory>/../lib/orbitplot (the installed layout), never from
// the current directory or a search path, and stay loaded until the end.
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/console.h"
#include "platform/display.h"
#include "platform/display_module.h"
#include "platform/program_module.h"
#include "platform/runerror.h"

const DisplayHost& ProgramDisplayHost() {
  static const DisplayHost host = {
      [](int code) { ExitProgram(code); },
      &RunCleanups,
      &RegisterCleanup,
      [](Console& console, uint8_t byte) { console.PushKey(byte); },
      [](Console& console) { console.PushBreak(); },
      &EndingSignalPending,
      &SetTerminalScreenInUse,
      &DrawText,
      &kPalette,
  };
  return host;
}

namespace {

// The factory of module `file`; nullptr with *why when it cannot be had.
DisplayFactory LoadFactory(const std::string& file, std::string* why) {
  return reinterpret_cast<DisplayFactory>(ProgramModuleSymbol(file, kDisplayFactorySymbol, why));
}

std::unique_ptr<Display> OpenFromModule(const char* file, std::string* why) {
  std::string reason;
  DisplayFactory factory = LoadFactory(file, &reason);
  std::unique_ptr<Display> display;
  if (factory != nullptr) display.reset(factory(&ProgramDisplayHost(), &reason));
  if (display == nullptr && why != nullptr) *why = reason;
  return display;
}

}  // namespace

#ifdef ORBITPLOT_HAVE_SDL2

std::unique_ptr<Display> OpenWindowDisplay(std::string* why) {
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
    if (why) *why = "no graphical session (neither DISPLAY nor WAYLAND_DISPLAY is set)";
    return nullptr;
  }
  return OpenFromModule("orbitplot-window.so", why);
}

bool WindowDisplayBuilt() { return true; }

#else

std::unique_ptr<Display> OpenWindowDisplay(std::string* why) {
  if (why) *why = "this build has no window display";
  return nullptr;
}

bool WindowDisplayBuilt() { return false; }

#endif

#ifdef ORBITPLOT_HAVE_CHAFA

std::unique_ptr<Display> OpenTerminalDisplay(std::string* why) {
  if (!isatty(STDOUT_FILENO)) {
    if (why) *why = "standard output is not a terminal";
    return nullptr;
  }
  return OpenFromModule("orbitplot-terminal.so", why);
}

bool TerminalDisplayBuilt() { return true; }

#else

std::unique_ptr<Display> OpenTerminalDisplay(std::string* why) {
  if (why) *why = "this build has no terminal display";
  return nullptr;
}

bool TerminalDisplayBuilt() { return false; }

#endif
