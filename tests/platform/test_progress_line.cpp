// The progress line on standard error: nothing unless on a terminal and past
// its delay; then the line rewritten in place, and erased at the end.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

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

// The part shown never goes back: an estimate that grows (the sampler's
// steps needed as its τ grows) holds the line where it was, the text still
// new, until the work catches up; so does a part said before the delay.
TEST(ProgressLine, ThePartShownNeverGoesBack) {
  struct Said {
    double fraction;
    const char* shown;
  };
  struct Case {
    const char* name;
    double delay;
    std::vector<Said> said;  // "" where nothing is shown yet
  };
  const Case cases[] = {
      {"an estimate that grows", 0, {{0.5, " 50%"}, {0.84, " 84%"}, {0.8, " 84%"}, {0.83, " 84%"}, {0.9, " 90%"}}},
      {"a fall to nothing", 0, {{0.3, " 30%"}, {0, " 30%"}, {-1, " 30%"}, {1, "100%"}, {0.2, "100%"}}},
      {"what was said before the delay", 0.3, {{0.6, ""}, {0.1, ""}, {0.2, " 60%"}}},
  };
  for (const Case& c : cases) {
    CapturedStderr captured;
    std::string expected;
    {
      ProgressLine line("orbitplot sample", c.delay, true, 0);
      for (size_t k = 0; k < c.said.size(); ++k) {
        if (c.delay > 0 && k + 1 == c.said.size()) std::this_thread::sleep_for(std::chrono::duration<double>(c.delay));
        const std::string text = "step " + std::to_string(k);
        line.Update(c.said[k].fraction, text);
        if (*c.said[k].shown) expected += std::string("\rorbitplot sample: ") + c.said[k].shown + " " + text + "\033[K";
      }
    }
    EXPECT_EQ(captured.Text(), expected + "\r\033[K") << c.name;
  }
  // Across the parts of a command: the sampler's part goes on from the
  // search's end even when its first estimate is low.
  CapturedStderr captured;
  {
    ProgressLine line("orbitplot sample", 0, true, 0);
    line.Callback(0, 0.2)(1, "searching");
    line.Callback(0.2, 1)(0.5, "sampling");
    line.Callback(0.2, 1)(0.25, "sampling");
  }
  EXPECT_EQ(captured.Text(),
            "\rorbitplot sample:  20% searching\033[K"
            "\rorbitplot sample:  60% sampling\033[K"
            "\rorbitplot sample:  60% sampling\033[K"
            "\r\033[K");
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
