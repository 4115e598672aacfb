// A line of progress on standard error for work that may take long: shown
// only when standard error is a terminal and only once the work has run past
// a delay, so that quick runs, pipes and files see nothing; rewritten in
// place a few times a second at most, and erased when done. The part shown
// never goes back: an estimate of the work that grows as it goes (the
// sampler's steps needed) holds the line where it was until the work
// catches up.
#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <string>

class ProgressLine {
 public:
  // `title`: the program's name as its messages start ("orbitplot fit");
  // `delay_seconds` >= 0. `terminal`: whether to show anything at all
  // (by default: standard error is a terminal). `repaint_seconds` >= 0:
  // the least time between two rewrites of the line.
  explicit ProgressLine(std::string title, double delay_seconds = 2, bool terminal = IsTerminal(),
                        double repaint_seconds = 0.25);
  ~ProgressLine();
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // The part done (0..1) and what is being done; from any thread. The line
  // shows the largest part said so far.
  void Update(double fraction, const std::string& text);
  // Takes the line off the terminal, if it was shown.
  void Erase();
  // Update as a callback for the work, or for a part of it that runs from
  // `from` to `to` (0 <= from <= to <= 1) of the whole: its 0..1 is said
  // as that part. None off a terminal.
  std::function<void(double, const std::string&)> Callback(double from = 0, double to = 1);
  bool Shown() const { return shown_; }

 private:
  static bool IsTerminal();

  std::string title_;
  std::chrono::steady_clock::time_point start_, last_;
  std::chrono::duration<double> delay_, repaint_;
  bool terminal_;
  bool shown_ = false;
  double fraction_ = 0;  // the largest part said so far
  std::mutex mutex_;
};
