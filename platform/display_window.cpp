// The window display: an SDL2 window that shows the framebuffer scaled by a
// whole factor, and feeds the keys typed into it to the console. Built as
// the module orbitplot-window.so (see platform/display_module.h).
#include <SDL.h>
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <string>

#include "platform/console.h"
#include "platform/display.h"
#include "platform/display_module.h"
#include "platform/runerror.h"

#if defined(__SANITIZE_ADDRESS__) && __has_include(<sanitizer/lsan_interface.h>)
#include <sanitizer/lsan_interface.h>
#define ORBITPLOT_LEAK_CHECKED 1
#endif

namespace {

// The program that loaded the module, set by the factory.
const DisplayHost* host = nullptr;

// SDL and the system libraries it loads (X11, D-Bus, input methods) keep
// allocations of their own until the process ends, some in libraries that
// are unloaded again: not ours to free, so the leak checker of a sanitizer
// build does not count what they allocate.
class LibraryAllocations {
 public:
#ifdef ORBITPLOT_LEAK_CHECKED
  LibraryAllocations() { __lsan_disable(); }
  ~LibraryAllocations() { __lsan_enable(); }
#else
  LibraryAllocations() {}
  ~LibraryAllocations() {}
#endif
  LibraryAllocations(const LibraryAllocations&) = delete;
  LibraryAllocations& operator=(const LibraryAllocations&) = delete;
};

constexpr int kLogicalWidth = Framebuffer::kWidth;
constexpr int kLogicalHeight = Framebuffer::kHeight;

// Byte codes the console's line input understands.
constexpr uint8_t kKeyBackspace = 8;
constexpr uint8_t kKeyTab = 9;
constexpr uint8_t kKeyEnter = 13;
constexpr uint8_t kKeyEscape = 27;
// A keystroke that stands for no character (the line input skips it).
constexpr uint8_t kKeyIgnored = 0;

// The largest whole factor by which 640 x 480 fits the usable part of the
// desktop (without panels and docks); at least 1.
int WholeScaleFactor() {
  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return 1;
  int factor = std::min(usable.w / kLogicalWidth, usable.h / kLogicalHeight);
  return std::max(factor, 1);
}

// The 16 colours as the texture's 32-bit ARGB pixels.
void FillPaletteArgb(uint32_t (&argb)[16]) {
  for (int i = 0; i < 16; ++i) {
    const Rgb& c = (*host->palette)[i];
    argb[i] = 0xFF000000u | (uint32_t{c.r} << 16) | (uint32_t{c.g} << 8) | c.b;
  }
}

// Arrow, editing and function keys: on a PC keyboard they are keystrokes
// too (a waiting key ends the stepping) that the line input ignores.
bool IsMovementOrFunctionKey(SDL_Scancode code) {
  return (code >= SDL_SCANCODE_F1 && code <= SDL_SCANCODE_F12) ||
         (code >= SDL_SCANCODE_INSERT && code <= SDL_SCANCODE_UP);
}

// The byte a non-text key puts in the console's input (printable
// characters come as text events instead); false for keys that put none
// (modifiers, letters and the like).
bool ByteForKey(const SDL_Keysym& key, uint8_t& byte) {
  switch (key.sym) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      byte = kKeyEnter;
      return true;
    case SDLK_BACKSPACE:
      byte = kKeyBackspace;
      return true;
    case SDLK_ESCAPE:
      byte = kKeyEscape;
      return true;
    case SDLK_TAB:
      byte = kKeyTab;
      return true;
    default:
      byte = kKeyIgnored;
      return IsMovementOrFunctionKey(key.scancode);
  }
}

// SDL's video drivers for the desktops the environment names.
const char* DesktopDrivers() {
  bool x11 = SDL_getenv("DISPLAY") != nullptr;
  bool wayland = SDL_getenv("WAYLAND_DISPLAY") != nullptr;
  if (x11 && wayland) return "x11,wayland";
  return wayland ? "wayland" : "x11";
}

// True when SDL runs on a window system, where a window can be seen.
bool OnADesktop() {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver) return false;
  std::string name = driver;
  return name == "x11" || name == "wayland";
}

bool IsCtrlC(const SDL_Keysym& key) {
  return key.sym == SDLK_c && (key.mod & KMOD_CTRL) != 0;
}

// Xlib ends the process by itself when the connection to the X server
// breaks (the desktop went away): the program's cleanups would not run and
// a terminal could stay in raw mode. This handler runs them first. It never
// returns, since Xlib would exit after it.
bool x_connection_lost = false;

int OnXConnectionLost(void*) {
  x_connection_lost = true;
  std::fflush(stdout);
  std::fputs("orbitplot: the connection to the desktop was lost\n", stderr);
  host->run_cleanups();
  std::fflush(nullptr);
  _exit(kExitGraphicsNotInitialized);
}

// The leading fields of Xlib's XErrorEvent (its header is not included: its
// macros clash with ordinary names).
struct XErrorReport {
  int type;
  void* display;
  unsigned long resource;
  unsigned long serial;
  unsigned char error_code;
  unsigned char request_code;
  unsigned char minor_code;
};

// Xlib's own handler for a refused request (another program destroyed the
// window, say) prints the error and exits, again without the cleanups. This
// one notes the error; the next look at the window ends the run properly.
int x_request_error = 0;

int OnXRequestRefused(void*, XErrorReport* report) {
  if (x_request_error == 0) x_request_error = report->error_code == 0 ? -1 : report->error_code;
  return 0;
}

// Puts OnXConnectionLost and OnXRequestRefused in place while SDL runs on
// X11 (through the X library SDL has loaded), and the previous handlers back
// afterwards.
class XConnectionWatch {
 public:
  void Start() {
    if (x11_) return;
    x_request_error = 0;
    x11_ = dlopen("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
    if (!x11_) return;  // no X library: SDL cannot use X11 either
    set_io_handler_ = reinterpret_cast<SetIoHandler>(dlsym(x11_, "XSetIOErrorHandler"));
    if (set_io_handler_) previous_io_ = set_io_handler_(&OnXConnectionLost);
    set_handler_ = reinterpret_cast<SetHandler>(dlsym(x11_, "XSetErrorHandler"));
    if (set_handler_) previous_ = set_handler_(&OnXRequestRefused);
  }
  void Stop() {
    if (set_io_handler_ && !x_connection_lost) set_io_handler_(previous_io_);
    if (set_handler_) set_handler_(previous_);
    if (x11_) dlclose(x11_);
    x11_ = nullptr;
    set_io_handler_ = nullptr;
    previous_io_ = nullptr;
    set_handler_ = nullptr;
    previous_ = nullptr;
  }

 private:
  using IoHandler = int (*)(void*);
  using SetIoHandler = IoHandler (*)(IoHandler);
  using Handler = int (*)(void*, XErrorReport*);
  using SetHandler = Handler (*)(Handler);
  void* x11_ = nullptr;
  SetIoHandler set_io_handler_ = nullptr;
  IoHandler previous_io_ = nullptr;
  SetHandler set_handler_ = nullptr;
  Handler previous_ = nullptr;
};

class WindowDisplay;
// The open window, so that the exit cleanups can close it.
WindowDisplay* open_window = nullptr;

class WindowDisplay : public Display {
 public:
  ~WindowDisplay() override { Close(); }

  // Creates the window, renderer and texture; false with *why on failure.
  bool Open(std::string* why) {
    LibraryAllocations library;
    // The console owns SIGINT and SIGTERM; SDL must not turn them into quits.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
    // Only a desktop will do: without one SDL would fall back to a driver
    // that shows nothing (offscreen, the console's framebuffer).
    SDL_SetHint(SDL_HINT_VIDEODRIVER, DesktopDrivers());
    // Before SDL starts, so that SDL's own error handler passes errors on to
    // ours, and ours is still in place when SDL puts the earlier one back.
    x_watch_.Start();
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
      x_watch_.Stop();
      return Fail(why, "SDL cannot start");
    }
    sdl_started_ = true;
    if (!OnADesktop()) {
      const char* driver = SDL_GetCurrentVideoDriver();
      std::string what = std::string("no desktop to open a window on (SDL's video driver is ") +
                         (driver ? driver : "none") + ")";
      if (why) *why = what;
      Close();
      return false;
    }
    open_window = this;
    static bool cleanup_registered = false;
    if (!cleanup_registered) host->register_cleanup(&CloseOpenWindow);
    cleanup_registered = true;

    int factor = WholeScaleFactor();
    window_ = SDL_CreateWindow("orbitplot", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               kLogicalWidth * factor, kLogicalHeight * factor, SDL_WINDOW_SHOWN);
    if (!window_) return Fail(why, "SDL cannot open a window");
    // No vsync: presenting must not slow the stepping to the display's pace.
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
    if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer_) return Fail(why, "SDL cannot draw into the window");
    SDL_RenderSetLogicalSize(renderer_, kLogicalWidth, kLogicalHeight);
    SDL_RenderSetIntegerScale(renderer_, SDL_TRUE);
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                 kLogicalWidth, kLogicalHeight);
    if (!texture_) return Fail(why, "SDL cannot make a texture");
    FillPaletteArgb(palette_);
    SDL_StartTextInput();
    return true;
  }

  const char* Name() const override { return "window"; }

  void Present(const Framebuffer& fb) override {
    if (!renderer_) return;
    {
      LibraryAllocations library;
      CopyToTexture(fb);
      SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
      SDL_RenderClear(renderer_);
      SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
      SDL_RenderPresent(renderer_);
    }
    EndIfWindowFailed();
  }

  void PumpEvents(Console& console) override {
    if (!sdl_started_) return;
    SDL_Event event;
    while (NextEvent(event)) HandleEvent(event, console);
    EndIfWindowFailed();
  }

  bool ProducesKeys() const override { return true; }

  void Close() override {
    LibraryAllocations library;
    if (x_connection_lost) {
      // Nothing of the window can be reached any more.
      texture_ = nullptr;
      renderer_ = nullptr;
      window_ = nullptr;
      sdl_started_ = false;
    }
    if (texture_) SDL_DestroyTexture(texture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    texture_ = nullptr;
    renderer_ = nullptr;
    window_ = nullptr;
    if (sdl_started_) {
      SDL_StopTextInput();
      SDL_QuitSubSystem(SDL_INIT_VIDEO);
      SDL_Quit();
      // Only now: refusals of the requests above arrive as late as the
      // connection's close. The watch's hold on the X library keeps the
      // handlers' setters loaded until then.
      x_watch_.Stop();
      sdl_started_ = false;
    }
    if (open_window == this) open_window = nullptr;
  }

 private:
  static void CloseOpenWindow() {
    if (open_window) open_window->Close();
  }

  // The next pending event; events are handled outside, where a window
  // close may end the program.
  static bool NextEvent(SDL_Event& event) {
    LibraryAllocations library;
    return SDL_PollEvent(&event) != 0;
  }

  bool Fail(std::string* why, const char* what) {
    if (why) *why = std::string(what) + ": " + SDL_GetError();
    Close();
    return false;
  }

  // Colour indices to texture pixels, row by row at the texture's pitch.
  void CopyToTexture(const Framebuffer& fb) {
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(texture_, nullptr, &pixels, &pitch) != 0) return;
    const uint8_t* source = fb.Data();
    for (int y = 0; y < kLogicalHeight; ++y) {
      auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(pixels) + y * pitch);
      for (int x = 0; x < kLogicalWidth; ++x) row[x] = palette_[source[x] & 15];
      source += kLogicalWidth;
    }
    SDL_UnlockTexture(texture_);
  }

  // A request for the window was refused: it cannot be shown any more (most
  // often another program destroyed it), so the run ends like one whose
  // desktop went away.
  void EndIfWindowFailed() {
    if (x_request_error == 0 || window_failed_) return;
    window_failed_ = true;
    std::fflush(stdout);
    std::fprintf(stderr, "orbitplot: the window cannot be shown any more (X error %d)\n",
                 x_request_error);
    host->exit_program(kExitGraphicsNotInitialized);
  }

  void HandleEvent(const SDL_Event& event, Console& console) {
    switch (event.type) {
      case SDL_QUIT:
        // Closing the window ends the program; the cleanups restore the rest.
        host->exit_program(kExitOk);
        break;  // not reached: the program has ended
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) host->exit_program(kExitOk);
        break;
      case SDL_TEXTINPUT:
        for (const char* c = event.text.text; *c; ++c) host->push_key(console, static_cast<uint8_t>(*c));
        break;
      case SDL_KEYDOWN:
        if (IsCtrlC(event.key.keysym)) {
          host->push_break(console);
        } else if (uint8_t byte; ByteForKey(event.key.keysym, byte)) {
          host->push_key(console, byte);
        }
        break;
      default:
        break;
    }
  }

  bool sdl_started_ = false;
  bool window_failed_ = false;
  XConnectionWatch x_watch_;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  uint32_t palette_[16] = {};
};

}  // namespace

// The loader has checked that there is a graphical session.
extern "C" Display* OrbitplotOpenDisplay(const DisplayHost* program, std::string* why) {
  host = program;
  auto window = std::make_unique<WindowDisplay>();
  if (!window->Open(why)) return nullptr;
  return window.release();
}
