// The progress line on standard error: nothing unless on a terminal and past
// its delay; then the line rewritten in place, and erased at the end.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "platform/progress_line.h"
#include "support.h"

namespace {

// Standard error sent to a file while in scope; what was written.
class CapturedStderr {
 public:
  CapturedStderr() : path_(TempPath("progress-stderr")) {
    std::fflush(stderr);
    saved_ = dup(STDERR_FILENO);
    FILE* file = std::fopen(path_.c_str(), "w");
    dup2(fileno(file), STDERR_FILENO);
    std::fclose(file);
  }
  ~CapturedStderr() { Restore(); }
  std::string Text() {
    Restore();
    return ReadWholeFile(path_);
  }

 private:
  void Restore() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    dup2(saved_, STDERR_FILENO);
    close(saved_);
    saved_ = -1;
  }
  std::string path_;
  int saved_ = -1;
};

TEST(ProgressLine, ShownOnATerminalPastItsDelayAndErased) {
  CapturedStderr captured;
  {
    ProgressLine line("orbitplot fit", 0, true);
    ASSERT_TRUE(line.Callback());
    line.Callback()(0.5, "searching 10 periods");
    EXPECT_TRUE(line.Shown());
    // Later, beyond the repaint interval: the same line rewritten.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    line.Update(1.7, "refining");  // clamped to the whole
  }  // erased as it goes
  EXPECT_EQ(captured.Text(),
            "\rorbitplot fit:  50% searching 10 periods\033[K"
            "\rorbitplot fit: 100% refining\033[K"
            "\r\033[K");
}

// A part of the work said as its share of the whole: a command of two
// stages (a search, then a sampler) goes on from where the first ended.
TEST(ProgressLine, APartIsSaidWithinItsShareOfTheWhole) {
  struct Case {
    double from, to, fraction;
    const char* said;
  };
  const Case cases[] = {
      {0, 1, 0.25, " 25%"},  {0, 0.8, 1, " 80%"},   {0, 0.8, 0.5, " 40%"},
      {0.8, 1, 0, " 80%"},   {0.8, 1, 0.5, " 90%"}, {0.8, 1, 2, "100%"},
      {0.2, 1, -1, " 20%"},
  };
  for (const Case& c : cases) {
    CapturedStderr captured;
    {
      ProgressLine line("orbitplot sample", 0, true);
      line.Callback(c.from, c.to)(c.fraction, "sampling");
    }
    EXPECT_EQ(captured.Text(), std::string("\rorbitplot sample: ") + c.said + " sampling\033[K\r\033[K")
        << c.from << " to " << c.to << " at " << c.fraction;
  }
}

TEST(ProgressLine, NothingBeforeTheDelayOrOffATerminal) {
  CapturedStderr captured;
  {
    ProgressLine early("orbitplot fit", 60, true);
    early.Update(0.5, "searching");
    EXPECT_FALSE(early.Shown());
    early.Erase();
    ProgressLine piped("orbitplot fit", 0, false);
    EXPECT_FALSE(piped.Callback());
    piped.Update(0.5, "searching");
    EXPECT_FALSE(piped.Shown());
  }
  EXPECT_EQ(captured.Text(), "");
}

}  // namespace
