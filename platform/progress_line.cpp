#include "platform/progress_line.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

bool ProgressLine::IsTerminal() { return isatty(STDERR_FILENO) == 1; }

// The line is rewritten a few times a second at most (by default), so that
// a terminal over a slow link, or a log of the terminal, gets few lines.
ProgressLine::ProgressLine(std::string title, double delay_seconds, bool terminal, double repaint_seconds)
    : title_(std::move(title)),
      start_(std::chrono::steady_clock::now()),
      last_(start_),
      delay_(std::max(delay_seconds, 0.0)),
      repaint_(std::max(repaint_seconds, 0.0)),
      terminal_(terminal) {}

ProgressLine::~ProgressLine() { Erase(); }

void ProgressLine::Update(double fraction, const std::string& text) {
  if (!terminal_) return;
  std::lock_guard<std::mutex> lock(mutex_);
  fraction_ = std::max(fraction_, std::clamp(fraction, 0.0, 1.0));
  const auto now = std::chrono::steady_clock::now();
  if (now - start_ < delay_) return;
  if (shown_ && now - last_ < repaint_) return;
  last_ = now;
  shown_ = true;
  // \r and erase to the end: the line is redrawn where it stands.
  std::fprintf(stderr, "\r%s: %3.0f%% %s\033[K", title_.c_str(), 100 * fraction_, text.c_str());
  std::fflush(stderr);
}

void ProgressLine::Erase() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!shown_) return;
  std::fputs("\r\033[K", stderr);
  std::fflush(stderr);
  shown_ = false;
}

std::function<void(double, const std::string&)> ProgressLine::Callback(double from, double to) {
  if (!terminal_) return nullptr;
  return [this, from, to](double fraction, const std::string& text) {
    Update(from + (to - from) * std::clamp(fraction, 0.0, 1.0), text);
  };
}
