// The terminal display: the framebuffer drawn into the terminal by libchafa,
// on the alternate screen with the cursor hidden. Sixel or kitty graphics
// where the terminal has them; Unicode symbols elsewhere, with the texts on
// the screen written over the picture as characters so that they stay
// readable at about four pixels a cell. Built as the module
// orbitplot-terminal.so (see platform/display_module.h).
#include <chafa.h>
#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/display.h"
#include "platform/display_module.h"
#include "platform/runerror.h"

extern char** environ;

namespace {

// The program that loaded the module, set by the factory.
const DisplayHost* host = nullptr;

constexpr int kWidth = Framebuffer::kWidth;
constexpr int kHeight = Framebuffer::kHeight;

// Alternate screen on, cursor hidden, screen cleared; and the way back.
constexpr const char* kEnterScreen = "\x1b[?1049h\x1b[?25l\x1b[0m\x1b[2J";
constexpr const char* kLeaveScreen = "\x1b[0m\x1b[?25h\x1b[?1049l";
// Kitty graphics: delete all images and free their data.
constexpr const char* kKittyDeleteImages = "\x1b_Ga=d,d=A\x1b\\";

// Set by the SIGWINCH handler; the next Present or PumpEvents redraws.
volatile sig_atomic_t terminal_resized = 0;

void NoteResize(int) { terminal_resized = 1; }

// Writes all of `bytes` to standard output, waiting when it is full.
void WriteOut(std::string_view bytes) {
  std::fflush(stdout);
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = write(STDOUT_FILENO, p, left);
    if (n > 0) {
      p += n;
      left -= static_cast<size_t>(n);
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      if (host->ending_signal_pending()) return;  // a terminal that takes nothing must not hold the end up
      if (errno == EAGAIN) {
        pollfd out = {STDOUT_FILENO, POLLOUT, 0};
        poll(&out, 1, 100);
      }
    } else {
      return;  // the terminal went away; nothing more can be shown
    }
  }
}

std::string CursorTo(int row, int col) {
  return "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(col + 1) + "H";
}

// The terminal's size in cells and, when it tells, in pixels.
struct TerminalSize {
  int cols = 80, rows = 24;
  int cell_width = 0, cell_height = 0;  // pixels a cell, 0 when unknown
};

TerminalSize QueryTerminalSize() {
  TerminalSize size;
  winsize ws = {};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
    size.cols = ws.ws_col;
    size.rows = ws.ws_row;
    if (ws.ws_xpixel > 0 && ws.ws_ypixel > 0) {
      size.cell_width = ws.ws_xpixel / ws.ws_col;
      size.cell_height = ws.ws_ypixel / ws.ws_row;
    }
  }
  return size;
}

// Where the picture goes on the terminal, in cells.
struct Placement {
  int col = 0, row = 0, cols = 1, rows = 1;
};

// The largest area of whole cells that keeps the 4:3 shape of the screen,
// centred, in `rows` rows at most. Cells are taken as twice as tall as wide
// unless the terminal says otherwise.
Placement FitPicture(const TerminalSize& size, int rows) {
  double cell_aspect = 2.0;  // height / width of one cell
  if (size.cell_width > 0 && size.cell_height > 0)
    cell_aspect = static_cast<double>(size.cell_height) / size.cell_width;
  double cols_per_row = (static_cast<double>(kWidth) / kHeight) * cell_aspect;
  Placement p;
  p.rows = rows;
  p.cols = static_cast<int>(p.rows * cols_per_row + 0.5);
  if (p.cols > size.cols) {
    p.cols = size.cols;
    p.rows = static_cast<int>(p.cols / cols_per_row + 0.5);
  }
  p.cols = std::clamp(p.cols, 1, size.cols);
  p.rows = std::clamp(p.rows, 1, rows);
  p.col = (size.cols - p.cols) / 2;
  p.row = (rows - p.rows) / 2;
  return p;
}

// A text on the screen as the graphics layer drew it.
struct ShownText {
  int x, y;
  std::string text;
  uint8_t colour;
};

// The SGR code of one of the 16 colours (VGA order to ANSI order).
int AnsiForeground(uint8_t colour) {
  static constexpr int kAnsi[16] = {30, 34, 32, 36, 31, 35, 33, 37,
                                    90, 94, 92, 96, 91, 95, 93, 97};
  return kAnsi[colour & 15];
}

// Bytes a terminal cannot show as one narrow character become '?'.
std::string PrintableText(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126) c = '?';
  return out;
}

// Blanks the set pixels of a text's glyphs, where it is drawn as characters.
void RemoveGlyphs(Framebuffer& picture, const ShownText& t) { host->draw_text(picture, t.x, t.y, t.text, 0); }

void ToRgb(const Framebuffer& picture, std::vector<uint8_t>& rgb) {
  rgb.resize(static_cast<size_t>(kWidth) * kHeight * 3);
  const uint8_t* index = picture.Data();
  for (size_t i = 0; i < static_cast<size_t>(kWidth) * kHeight; ++i) {
    const Rgb& c = (*host->palette)[index[i] & 15];
    rgb[i * 3] = c.r;
    rgb[i * 3 + 1] = c.g;
    rgb[i * 3 + 2] = c.b;
  }
}

// Chafa looks at a cell as 8 x 8 samples.
constexpr int kCellSamples = 8;

// Perceived brightness of each of the 16 colours.
const std::array<int, 16>& Brightness() {
  static const std::array<int, 16> table = [] {
    std::array<int, 16> t{};
    for (int i = 0; i < 16; ++i) t[i] = 299 * (*host->palette)[i].r + 587 * (*host->palette)[i].g + 114 * (*host->palette)[i].b;
    return t;
  }();
  return table;
}

// The picture resampled to width x height, each sample the brightest pixel
// of the area it covers: a one-pixel line or a small circle on black stays
// visible however far the picture shrinks, where averaging would fade it.
void BrightestSamples(const Framebuffer& picture, int width, int height, std::vector<uint8_t>& rgb) {
  rgb.resize(static_cast<size_t>(width) * height * 3);
  const std::array<int, 16>& brightness = Brightness();
  for (int ty = 0; ty < height; ++ty) {
    int y0 = ty * kHeight / height;
    int y1 = std::max(y0 + 1, (ty + 1) * kHeight / height);
    for (int tx = 0; tx < width; ++tx) {
      int x0 = tx * kWidth / width;
      int x1 = std::max(x0 + 1, (tx + 1) * kWidth / width);
      uint8_t best = 0;
      for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
          uint8_t c = picture.At(x, y);
          if (brightness[c] > brightness[best]) best = c;
        }
      const Rgb& c = (*host->palette)[best];
      size_t i = (static_cast<size_t>(ty) * width + tx) * 3;
      rgb[i] = c.r;
      rgb[i + 1] = c.g;
      rgb[i + 2] = c.b;
    }
  }
}

// Whether the user's locale (LC_ALL, else LC_CTYPE, else LANG) is UTF-8:
// Unicode symbols would show as garbage on a terminal set up otherwise.
bool LocaleIsUtf8() {
  const char* value = nullptr;
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    value = std::getenv(name);
    if (value && *value) break;
  }
  if (!value) return false;
  std::string lower(value);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower.find("utf-8") != std::string::npos || lower.find("utf8") != std::string::npos;
}

enum class Graphics { kSymbols, kSixels, kKitty };

constexpr std::chrono::milliseconds kMinDrawGap(16);
constexpr int kIdleShare = 3;

class TerminalDisplay;
TerminalDisplay* open_terminal = nullptr;

class TerminalDisplay : public Display {
 public:
  ~TerminalDisplay() override { Close(); }

  void Open() {
    DetectTerminal();
    size_ = QueryTerminalSize();
    InstallResizeHandler();
    host->set_terminal_screen_in_use(true);
    WriteOut(kEnterScreen);
    screen_open_ = true;
    open_terminal = this;
    static bool cleanup_registered = false;
    if (!cleanup_registered) host->register_cleanup(&CloseOpenTerminal);
    cleanup_registered = true;
  }

  const char* Name() const override { return "terminal"; }

  // Takes the frame and draws it when the terminal is due (see DrawIfDue);
  // a frame not drawn yet is drawn by a later Present or PumpEvents.
  void Present(const Framebuffer& fb) override {
    if (!screen_open_) return;
    NoticeResize();
    bool same = have_shown_ && !texts_changed_ &&
                std::memcmp(shown_.Data(), fb.Data(), kWidth * kHeight) == 0;
    if (!same) {
      shown_ = fb;
      have_shown_ = true;
      texts_changed_ = false;
      draw_pending_ = true;
    }
    DrawIfDue();
  }

  void PumpEvents(Console&) override {
    if (!screen_open_) return;
    NoticeResize();
    DrawIfDue();
  }

  void NoteText(int x, int y, std::string_view text, uint8_t colour) override {
    auto same = std::find_if(texts_.begin(), texts_.end(), [&](const ShownText& t) {
      return t.x == x && t.y == y && t.text == text;
    });
    if (colour == 0) {
      if (same != texts_.end()) texts_.erase(same);
    } else if (same != texts_.end()) {
      same->colour = colour;
    } else {
      texts_.push_back({x, y, std::string(text), colour});
    }
    texts_changed_ = true;
  }

  bool ProducesKeys() const override { return false; }
  bool OnTheTerminal() const override { return true; }

  void Close() override {
    if (screen_open_) {
      if (graphics_ == Graphics::kKitty) WriteOut(kKittyDeleteImages);
      WriteOut(kLeaveScreen);
      host->set_terminal_screen_in_use(false);
      screen_open_ = false;
    }
    if (resize_handler_installed_) {
      sigaction(SIGWINCH, &old_resize_action_, nullptr);
      resize_handler_installed_ = false;
    }
    FreeCanvas();
    if (term_info_) chafa_term_info_unref(term_info_);
    term_info_ = nullptr;
    if (open_terminal == this) open_terminal = nullptr;
  }

 private:
  static void CloseOpenTerminal() {
    if (open_terminal) open_terminal->Close();
  }

  // What the terminal can show, from chafa's database of terminals.
  void DetectTerminal() {
    utf8_ = LocaleIsUtf8();
    ChafaTermDb* db = chafa_term_db_get_default();
    term_info_ = chafa_term_db_detect(db, reinterpret_cast<gchar**>(environ));
    if (chafa_term_info_have_seq(term_info_, CHAFA_TERM_SEQ_BEGIN_KITTY_IMMEDIATE_IMAGE_V1))
      graphics_ = Graphics::kKitty;
    else if (chafa_term_info_have_seq(term_info_, CHAFA_TERM_SEQ_BEGIN_SIXELS))
      graphics_ = Graphics::kSixels;
    else
      graphics_ = Graphics::kSymbols;
    if (chafa_term_info_have_seq(term_info_, CHAFA_TERM_SEQ_SET_COLOR_FGBG_DIRECT))
      colours_ = CHAFA_CANVAS_MODE_TRUECOLOR;
    else if (chafa_term_info_have_seq(term_info_, CHAFA_TERM_SEQ_SET_COLOR_FGBG_256))
      colours_ = CHAFA_CANVAS_MODE_INDEXED_256;
    else
      colours_ = CHAFA_CANVAS_MODE_INDEXED_16;
  }

  void InstallResizeHandler() {
    struct sigaction action = {};
    action.sa_handler = NoteResize;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    resize_handler_installed_ = sigaction(SIGWINCH, &action, &old_resize_action_) == 0;
  }

  // After the terminal changed size: takes its new size, and the screen is
  // drawn anew from a blank one.
  void NoticeResize() {
    if (!terminal_resized) return;
    terminal_resized = 0;
    size_ = QueryTerminalSize();
    clear_pending_ = true;
    draw_pending_ = have_shown_;
  }

  // Drawing a frame costs the terminal (and chafa) milliseconds: frames are
  // drawn at most every kMinDrawGap, and the time between draws is at least
  // kIdleShare times the time the last one took, so that the stepping keeps
  // most of the time however slow the terminal is.
  void DrawIfDue() {
    if (!draw_pending_) return;
    auto now = std::chrono::steady_clock::now();
    if (now < next_draw_) return;
    Draw(clear_pending_);
    auto done = std::chrono::steady_clock::now();
    next_draw_ = done + std::max<std::chrono::steady_clock::duration>(kMinDrawGap,
                                                                        (done - now) * kIdleShare);
    draw_pending_ = false;
    clear_pending_ = false;
  }

  // Shows shown_: the picture, then the texts as characters over it. Only
  // the rows that differ from what the terminal already shows are written.
  void Draw(bool clear_first) {
    // An image that reaches the last row would scroll the screen.
    int rows = graphics_ == Graphics::kSymbols ? size_.rows : std::max(size_.rows - 1, 1);
    Placement place = FitPicture(size_, rows);
    if (!canvas_ || clear_first || !SamePlacement(place, canvas_place_)) {
      MakeCanvas(place);
      clear_first = true;
    }
    if (clear_first) shown_rows_.clear();
    std::vector<ShownText> as_characters;
    if (graphics_ == Graphics::kSymbols) as_characters = texts_;
    std::string out = clear_first ? "\x1b[0m\x1b[2J" : "";
    Framebuffer picture = shown_;
    for (const ShownText& t : as_characters) RemoveGlyphs(picture, t);
    std::vector<std::string> rows_now = RenderPicture(place, picture);
    if (graphics_ == Graphics::kSymbols) {
      out += ChangedRows(place, rows_now);
    } else {
      // One image: all of it, from its top left cell. Kitty keeps every
      // image it was sent; the one before is deleted first.
      if (graphics_ == Graphics::kKitty) out += kKittyDeleteImages;
      out += CursorTo(place.row, place.col);
      for (const std::string& row : rows_now) out += row;
    }
    out += RenderTexts(place, picture, as_characters);
    out += "\x1b[0m";
    WriteOut(out);
  }

  static bool SamePlacement(const Placement& a, const Placement& b) {
    return a.col == b.col && a.row == b.row && a.cols == b.cols && a.rows == b.rows;
  }

  // The chafa canvas for one placement; kept from frame to frame, since
  // preparing the symbols costs more than drawing.
  void MakeCanvas(const Placement& place) {
    FreeCanvas();
    canvas_place_ = place;
    ChafaCanvasConfig* config = chafa_canvas_config_new();
    chafa_canvas_config_set_geometry(config, place.cols, place.rows);
    chafa_canvas_config_set_canvas_mode(config, colours_);
    chafa_canvas_config_set_preprocessing_enabled(config, FALSE);
    chafa_canvas_config_set_dither_mode(config, CHAFA_DITHER_MODE_NONE);
    ChafaSymbolMap* symbols = nullptr;
    if (graphics_ == Graphics::kSymbols) {
      symbols = chafa_symbol_map_new();
      if (utf8_) {
        chafa_symbol_map_add_by_tags(
            symbols, static_cast<ChafaSymbolTags>(CHAFA_SYMBOL_TAG_SPACE | CHAFA_SYMBOL_TAG_BLOCK |
                                                  CHAFA_SYMBOL_TAG_BORDER |
                                                  CHAFA_SYMBOL_TAG_DIAGONAL |
                                                  CHAFA_SYMBOL_TAG_BRAILLE));
        // The empty braille pattern would stand in for blanks.
        chafa_symbol_map_remove_by_range(symbols, 0x2800, 0x2800);
      } else {
        // Punctuation only: letters and digits in the picture would read
        // like the texts over it.
        chafa_symbol_map_add_by_tags(symbols, CHAFA_SYMBOL_TAG_ASCII);
        chafa_symbol_map_remove_by_tags(symbols, CHAFA_SYMBOL_TAG_ALNUM);
      }
      chafa_canvas_config_set_symbol_map(config, symbols);
    } else {
      chafa_canvas_config_set_pixel_mode(config, graphics_ == Graphics::kKitty
                                                     ? CHAFA_PIXEL_MODE_KITTY
                                                     : CHAFA_PIXEL_MODE_SIXELS);
      if (size_.cell_width > 0)
        chafa_canvas_config_set_cell_geometry(config, size_.cell_width, size_.cell_height);
    }
    canvas_ = chafa_canvas_new(config);
    if (symbols) chafa_symbol_map_unref(symbols);
    chafa_canvas_config_unref(config);
  }

  void FreeCanvas() {
    if (canvas_) chafa_canvas_unref(canvas_);
    canvas_ = nullptr;
  }

  // The framebuffer (less the texts written as characters) through chafa,
  // row by row as chafa prints them.
  std::vector<std::string> RenderPicture(const Placement& place, const Framebuffer& picture) {
    int width = kWidth, height = kHeight;
    if (graphics_ == Graphics::kSymbols) {
      width = place.cols * kCellSamples;
      height = place.rows * kCellSamples;
      BrightestSamples(picture, width, height, rgb_);
    } else {
      ToRgb(picture, rgb_);
    }
    chafa_canvas_draw_all_pixels(canvas_, CHAFA_PIXEL_RGB8, rgb_.data(), width, height, width * 3);
    GString* printed = chafa_canvas_print(canvas_, term_info_);
    std::vector<std::string> rows = SplitRows(std::string_view(printed->str, printed->len));
    g_string_free(printed, TRUE);
    return rows;
  }

  // Chafa separates rows by line feeds; the console may have the terminal
  // in raw mode, so each row is placed by a cursor move instead.
  static std::vector<std::string> SplitRows(std::string_view printed) {
    std::vector<std::string> rows;
    size_t start = 0;
    while (start < printed.size()) {
      size_t end = printed.find('\n', start);
      if (end == std::string_view::npos) end = printed.size();
      rows.emplace_back(printed.substr(start, end - start));
      start = end + 1;
    }
    return rows;
  }

  // The rows that changed, and those where texts stood last time (a text
  // that went away leaves its characters until its row is written again).
  std::string ChangedRows(const Placement& place, std::vector<std::string>& rows_now) {
    std::string out;
    for (size_t i = 0; i < rows_now.size(); ++i) {
      int row = place.row + static_cast<int>(i);
      bool same = i < shown_rows_.size() && shown_rows_[i] == rows_now[i];
      bool had_text = std::find(text_rows_.begin(), text_rows_.end(), row) != text_rows_.end();
      if (!same || had_text) out += CursorTo(row, place.col) + rows_now[i];
    }
    shown_rows_ = std::move(rows_now);
    return out;
  }

  // Each text at the cell over its glyphs. A text whose row is taken by an
  // earlier one that starts where it starts (a value under its label, when
  // a row of the terminal holds both rows of the frame, as at 80 x 24) goes
  // on that row after it: "YEAR 2011.00". Any other whose row is taken
  // moves to the nearest free row of the picture.
  //
  // A line of texts (those drawn at one y) that would hide strokes of the
  // picture in its row goes up a row when the row above is blank under all
  // of it: the scale bar under its label, which one row of the terminal
  // holds both of at 80 x 24, shows whole under "7.00 arc seconds".
  std::string RenderTexts(const Placement& place, const Framebuffer& picture,
                          const std::vector<ShownText>& texts) {
    struct Cells {
      std::string text;
      int col, want, length;
      bool lifted = false;
    };
    std::vector<Cells> cells(texts.size());
    for (size_t i = 0; i < texts.size(); ++i) {
      const ShownText& t = texts[i];
      Cells& c = cells[i];
      c.text = OnScreenPart(t);
      int x = std::max(t.x, 0);
      c.col = place.col + x * place.cols / kWidth;
      // The row that holds the middle of the glyphs.
      c.want = place.row + std::clamp(t.y + 4, 0, kHeight - 1) * place.rows / kHeight;
      if (c.col < size_.cols)
        c.text.resize(std::min<size_t>(c.text.size(), static_cast<size_t>(size_.cols - c.col)));
      c.length = static_cast<int>(c.text.size());
    }
    for (size_t i = 0; i < texts.size(); ++i) {
      bool hides = false, room_above = true;
      for (size_t j = 0; j < texts.size(); ++j) {
        if (texts[j].y != texts[i].y || cells[j].want != cells[i].want || cells[j].text.empty()) continue;
        hides = hides || StrokesUnder(picture, place, cells[j].want, cells[j].col, cells[j].length);
        room_above = room_above && cells[j].want > place.row &&
                     !StrokesUnder(picture, place, cells[j].want - 1, cells[j].col, cells[j].length);
      }
      if (hides && room_above) cells[i].lifted = true;
    }
    std::vector<std::vector<bool>> taken(size_.rows, std::vector<bool>(size_.cols, false));
    std::vector<PlacedText> placed;
    std::string out;
    text_rows_.clear();
    for (size_t i = 0; i < texts.size(); ++i) {
      const ShownText& t = texts[i];
      std::string text = cells[i].text;
      if (text.empty()) continue;
      int col = cells[i].col;
      int want = cells[i].want - (cells[i].lifted ? 1 : 0);
      if (col >= size_.cols) continue;
      int length = cells[i].length;
      std::string colour = "\x1b[40;" + std::to_string(AnsiForeground(t.colour)) + "m";
      if (!CellsFree(taken, want, col, length)) {
        if (PlacedText* label = LabelAt(placed, t.x, want)) {
          std::string value = text.substr(std::min(text.find_first_not_of(' '), text.size()));
          int start = label->end;  // a blank, then the value
          int end = start + 1 + static_cast<int>(value.size());
          if (!value.empty() && end <= size_.cols && CellsFree(taken, want, start, end - start)) {
            for (int c = start; c < end; ++c) taken[want][c] = true;
            label->end = end;
            out += CursorTo(want, start) + colour + " " + value + "\x1b[0m";
            continue;
          }
        }
      }
      int row = FreeRowNear(taken, place, want, col, length);
      if (row < 0) continue;
      for (int i = 0; i < length; ++i) taken[row][col + i] = true;
      text_rows_.push_back(row);
      placed.push_back({t.x, row, col + length});
      out += CursorTo(row, col) + colour + text + "\x1b[0m";
    }
    return out;
  }

  // Whether the picture has a set pixel under `length` cells from `col` in
  // `row` of the terminal.
  static bool StrokesUnder(const Framebuffer& picture, const Placement& place, int row, int col, int length) {
    int y0 = (row - place.row) * kHeight / place.rows, y1 = (row - place.row + 1) * kHeight / place.rows;
    int x0 = (col - place.col) * kWidth / place.cols, x1 = (col + length - place.col) * kWidth / place.cols;
    for (int y = std::max(y0, 0); y < std::min(y1, kHeight); ++y)
      for (int x = std::max(x0, 0); x < std::min(x1, kWidth); ++x)
        if (picture.At(x, y) != 0) return true;
    return false;
  }

  // A text written on the terminal: its x on the screen, its row, and the
  // column after its last character.
  struct PlacedText {
    int x, row, end;
  };

  static PlacedText* LabelAt(std::vector<PlacedText>& placed, int x, int row) {
    for (PlacedText& p : placed)
      if (p.x == x && p.row == row) return &p;
    return nullptr;
  }

  static bool CellsFree(const std::vector<std::vector<bool>>& taken, int row, int col, int length) {
    if (row < 0 || row >= static_cast<int>(taken.size())) return false;
    for (int i = 0; i < length; ++i)
      if (col + i >= static_cast<int>(taken[row].size()) || taken[row][col + i]) return false;
    return true;
  }

  // The characters of a text whose glyphs are on the screen (at least in
  // part; the graphics layer clips the rest), made printable.
  static std::string OnScreenPart(const ShownText& t) {
    if (t.y <= -8 || t.y >= kHeight || t.x >= kWidth) return "";
    size_t off_left = t.x < 0 ? static_cast<size_t>((-t.x) / 8) : 0;
    size_t on_screen = static_cast<size_t>((kWidth - std::max(t.x, 0) + 7) / 8);
    if (off_left >= t.text.size()) return "";
    return PrintableText(std::string_view(t.text).substr(off_left, on_screen));
  }

  static int FreeRowNear(const std::vector<std::vector<bool>>& taken, const Placement& place,
                         int want, int col, int length) {
    for (int distance = 0; distance < place.rows; ++distance) {
      for (int row : {want + distance, want - distance}) {
        if (row < place.row || row >= place.row + place.rows) continue;
        if (row >= static_cast<int>(taken.size())) continue;
        bool free = true;
        for (int i = 0; i < length && free; ++i) free = !taken[row][col + i];
        if (free) return row;
      }
    }
    return -1;
  }

  ChafaTermInfo* term_info_ = nullptr;
  Graphics graphics_ = Graphics::kSymbols;
  bool utf8_ = true;  // the terminal takes UTF-8 (else ASCII only)
  ChafaCanvasMode colours_ = CHAFA_CANVAS_MODE_TRUECOLOR;
  TerminalSize size_;
  bool screen_open_ = false;
  bool resize_handler_installed_ = false;
  struct sigaction old_resize_action_ = {};
  Framebuffer shown_;  // the latest frame, drawn or pending
  bool have_shown_ = false;
  bool draw_pending_ = false;
  bool clear_pending_ = false;
  std::chrono::steady_clock::time_point next_draw_;
  bool texts_changed_ = false;
  std::vector<ShownText> texts_;
  std::vector<uint8_t> rgb_;
  ChafaCanvas* canvas_ = nullptr;
  Placement canvas_place_;
  std::vector<std::string> shown_rows_;  // as the terminal shows them now
  std::vector<int> text_rows_;           // rows written over by texts
};

}  // namespace

// The loader has checked that standard output is a terminal.
extern "C" Display* OrbitplotOpenDisplay(const DisplayHost* program, std::string*) {
  host = program;
  auto terminal = std::make_unique<TerminalDisplay>();
  terminal->Open();
  return terminal.release();
}
