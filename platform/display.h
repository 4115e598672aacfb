// A display shows the framebuffer somewhere: a window, the terminal, nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/framebuffer.h"

class Console;

class Display {
 public:
  virtual ~Display() = default;
  // "window", "terminal" or "none".
  virtual const char* Name() const = 0;
  // Shows the framebuffer now.
  virtual void Present(const Framebuffer& fb) = 0;
  // Handles pending events; keys typed into the display go to
  // console.PushKey. Closing a window ends the program (ExitProgram(0)).
  virtual void PumpEvents(Console& console) = 0;
  // A text drawn at (x, y) in `colour` (0 erases it): the terminal display
  // writes visible texts as characters, since 8 x 8 glyphs turn into
  // smudges at its resolution. The graphics layer calls it from OutTextXY.
  virtual void NoteText(int x, int y, std::string_view text, uint8_t colour) {
    (void)x, (void)y, (void)text, (void)colour;
  }
  // True when keys can arrive through PumpEvents (a window).
  virtual bool ProducesKeys() const = 0;
  // False when the display shows nothing (none): nobody watches, so a
  // Delay is noted (draw log, GIF frame) but not waited.
  virtual bool Watched() const { return true; }
  // True when the picture is in the terminal the program runs in, whose
  // keyboard then belongs to it too (see Console::AttachDisplay).
  virtual bool OnTheTerminal() const { return false; }
  // Gives back the screen (window destroyed, terminal restored). Idempotent.
  virtual void Close() = 0;
};

// What the console's waits ask of the graphics layer: handed to the console
// with the display when graphics open (Console::AttachDisplay), so that the
// console reaches the screen through this seam alone.
class ScreenPresenter {
 public:
  virtual ~ScreenPresenter() = default;
  // Shows the framebuffer on the display (when due, at most about 60 times
  // a second, or now when `force`) and handles the display's events.
  virtual void Present(bool force) = 0;
  // The console waited `ms` milliseconds in a Delay (the draw log's line,
  // a frame of the recording).
  virtual void NoteDelay(uint16_t ms) = 0;
};

// Each returns nullptr and says why in *why when the display cannot start
// (not built in, no desktop, not a terminal, ...).
std::unique_ptr<Display> OpenNoneDisplay();
std::unique_ptr<Display> OpenWindowDisplay(std::string* why);
std::unique_ptr<Display> OpenTerminalDisplay(std::string* why);

// Whether this build has each backend (defined in its own file).
bool WindowDisplayBuilt();
bool TerminalDisplayBuilt();

// Which displays this build has, e.g. "window terminal none".
std::string BuiltDisplays();
