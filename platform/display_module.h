// A display backend built as a module of its own (orbitplot-window.so with
// SDL2, orbitplot-terminal.so with libchafa), so that a run that shows
// nothing never has the dynamic loader bind those libraries and theirs.
//
// A module exports one factory under kDisplayFactorySymbol. What it uses of
// the program that loads it (the console's keys, the cleanups, the way out,
// the palette) comes in one table, DisplayHost, handed to the factory: the
// program exports no symbol to its modules.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/framebuffer.h"

class Console;
class Display;

// The program's routines a display module calls, each as documented where
// the program defines it (platform/runerror.h, platform/console.h).
struct DisplayHost {
  void (*exit_program)(int code);  // ExitProgram: does not return
  void (*run_cleanups)();
  void (*register_cleanup)(void (*cleanup)());
  void (*push_key)(Console& console, uint8_t byte);
  void (*push_break)(Console& console);
  bool (*ending_signal_pending)();
  void (*set_terminal_screen_in_use)(bool in_use);
  void (*draw_text)(Framebuffer& fb, int x, int y, std::string_view text, uint8_t colour);  // DrawText
  const std::array<Rgb, 16>* palette;  // kPalette
};

// The table of this program, for the modules it loads.
const DisplayHost& ProgramDisplayHost();

extern "C" {
// Opens the module's display with the program's `host` (which outlives
// it); nullptr with the reason in *why when it cannot start. The caller
// owns the display.
using DisplayFactory = Display* (*)(const DisplayHost* host, std::string* why);
// Each module's factory (defined in display_window.cpp, display_terminal.cpp).
Display* OrbitplotOpenDisplay(const DisplayHost* host, std::string* why);
}
static_assert(std::is_same_v<decltype(&OrbitplotOpenDisplay), DisplayFactory>);

inline constexpr const char kDisplayFactorySymbol[] = "OrbitplotOpenDisplay";
