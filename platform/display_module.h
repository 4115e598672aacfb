// A display backend built as a module of its own (orbitplot-window.so with
// SDL2, orbitplot-terminal.so with libchafa), so that a run that shows
// nothing never has the dynamic loader bind those libraries and theirs.
//
// A module exports one factory under kDisplayFactorySymbol. It is built from
// the same sources as the program and uses the program's own console,
// cleanups and framebuffer routines (the program exports its symbols to it).
#pragma once

#include <string>
#include <type_traits>

class Display;

extern "C" {
// Opens the module's display; nullptr with the reason in *why when it
// cannot start. The caller owns the display.
using DisplayFactory = Display* (*)(std::string* why);
// Each module's factory (defined in display_window.cpp, display_terminal.cpp).
Display* OrbitplotOpenDisplay(std::string* why);
}
static_assert(std::is_same_v<decltype(&OrbitplotOpenDisplay), DisplayFactory>);

inline constexpr const char kDisplayFactorySymbol[] = "OrbitplotOpenDisplay";
