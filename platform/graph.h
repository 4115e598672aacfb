// The graphics layer the plot draws through: a small BGI-like interface over
// one 640 x 480 framebuffer of 16 colours, shown by a display backend, with an
// optional draw log of every call and a PNG picture of the final screen.
//
// The draw log has one line per call, integers in decimal, texts as JSON
// strings (JsonString in platform/drawlog.h: \" and \\ escaped, every byte
// outside 0x20..0x7e as \u00XX):
//   InitGraph driver=<d> mode=<m> maxx=<x> maxy=<y> xasp=<a> yasp=<b>
//   SetColor <c>
//   Line <x1> <y1> <x2> <y2> c=<colour>
//   Circle <x> <y> <r> c=<colour>
//   OutTextXY <x> <y> c=<colour> "<text>"
//   Delay <ms>
//   CloseGraph
// When no display starts, InitGraph logs driver=-2 mode=0, and a drawing
// call made without graphics ends the program before it is logged.
//
// The three files are written whole or not at all (platform/safe_file.h):
// the picture and the recording take their places when the stepping ends
// (StepsEnded), the draw log at CloseGraph. On any failure before that (a
// run-time error, a bad reply, Ctrl-Break, a signal, a write that fails)
// the cleanups abandon them, and what was there before stays; a normal end
// that comes early (the window closed: RunCleanupsFor(0)) puts the draw log
// and the recording so far in place.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/framebuffer.h"

class Display;

enum class DisplayChoice { kDetect, kWindow, kTerminal, kNone };

// What the command line asked of the graphics layer.
struct GraphOptions {
  DisplayChoice display = DisplayChoice::kDetect;
  std::string draw_log_path;    // empty: no draw log
  std::string screenshot_path;  // empty: no PNG
  std::string record_path;      // empty: no GIF recording
};

// Opens the files named in the options (so a path that cannot be written is
// reported before the dialogue: message on stderr, ExitProgram(4)) and keeps
// the options for InitGraph. Call before InitGraph; a second call first
// abandons what the first opened. A --record in a build without GIF support
// counts as a file that cannot be written.
void ConfigureGraphics(const GraphOptions& options);

// Driver and mode numbers InitGraph reports: VGA, VGAHI (640 x 480, 16 colours).
constexpr int16_t kDriverVga = 9;
constexpr int16_t kModeVgaHi = 2;
constexpr int16_t kDriverNotDetected = -2;

// Starts graphics: picks a display (as configured, or detect: window, then
// terminal, else none starts), clears the screen to colour 0, sets the drawing
// colour to 15. driver 0 means detect; afterwards it holds the driver chosen,
// or kDriverNotDetected when no display could start (graphics stay not
// initialized and the first drawing call ends the program with exit code 1).
// A display that was forced and cannot start: message, ExitProgram(1).
void InitGraph(int16_t& driver, int16_t& mode, const char* path);
// InitGraph on a display already open (InitGraph passes the one it chose,
// tests their own); nullptr leaves graphics not initialized.
void InitGraphOn(std::unique_ptr<Display> display, int16_t& driver, int16_t& mode);
void GetAspectRatio(uint16_t& xasp, uint16_t& yasp);  // 10000, 10000
int16_t GetMaxX();                                    // 639
int16_t GetMaxY();                                    // 479
void SetColor(int16_t colour);                        // 0..15; others are ignored
// The drawing calls, in the current colour, pixel coordinates from the top
// left (x right, y down), clipped at the screen's edges. Each is logged.
// A solid line one pixel wide, both end points included.
void Line(int16_t x1, int16_t y1, int16_t x2, int16_t y2);
// An outline centred at (x, y): horizontal radius `radius` pixels, vertical
// radius radius * XAsp div YAsp (the same here: square pixels); 0 is a point.
void Circle(int16_t x, int16_t y, uint16_t radius);
// The text in the 8 x 8 font, the top left of its first glyph at (x, y),
// glyphs 8 pixels apart; only the glyphs' set pixels are drawn, so the same
// text drawn again in colour 0 erases it.
void OutTextXY(int16_t x, int16_t y, std::string_view text);
// Presents one last time and gives the screen back. Does nothing when
// graphics are not open.
void CloseGraph();

// True between a successful InitGraph and CloseGraph.
bool GraphicsOpen();

// The stepping has ended: writes the PNG picture (and finishes the GIF) when
// asked for. A failed write: message on stderr, ExitProgram(4).
void StepsEnded();

// Called for the console's Delay (through its presenter) with the
// milliseconds waited: logs "Delay <ms>", records a GIF frame.
void NoteDelay(uint16_t ms);

// The framebuffer the graphics layer draws into.
const Framebuffer& Screen();

// Shows the framebuffer on the display now (at most about 60 times a second
// unless `force`), and handles its events.
void PresentScreen(bool force);
