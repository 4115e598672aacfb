// Reading a whole file, or standard input for "-".
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <thread>

#include "platform/text_file.h"
#include "support.h"

namespace {

// Standard input is the read end of a pipe while in scope; Feed writes
// `text` from another thread, as a program upstream would, and closes the
// write end.
class PipedStdin : public ::testing::Test {
 protected:
  void SetUp() override {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    saved_ = ::dup(STDIN_FILENO);
    ASSERT_GE(saved_, 0);
    ASSERT_EQ(::dup2(ends[0], STDIN_FILENO), STDIN_FILENO);
    ::close(ends[0]);
    write_end_ = ends[1];
  }
  void TearDown() override {
    if (writer_.joinable()) writer_.join();
    if (write_end_ >= 0) ::close(write_end_);
    ::dup2(saved_, STDIN_FILENO);
    ::close(saved_);
  }
  void Feed(std::string text) {
    int fd = write_end_;
    write_end_ = -1;
    writer_ = std::thread([fd, text = std::move(text)] {
      for (size_t done = 0; done < text.size();) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
      }
      ::close(fd);
    });
  }

 private:
  int saved_ = -1;
  int write_end_ = -1;
  std::thread writer_;
};

TEST_F(PipedStdin, DashReadsStandardInputToItsEnd) {
  // More than a pipe holds, so that it comes in many reads; every byte
  // value, NUL and CR included, comes through unchanged.
  std::string sent;
  for (int k = 0; k < 300000; ++k) sent += static_cast<char>(k * 7 % 256);
  Feed(sent);
  std::string text, problem;
  ASSERT_TRUE(ReadTextFile("-", text, problem)) << problem;
  EXPECT_EQ(text.size(), sent.size());
  EXPECT_TRUE(text == sent) << "the bytes read differ from those sent";
  // Standard input stays open for whoever reads it next.
  EXPECT_NE(::fcntl(STDIN_FILENO, F_GETFD), -1);
}

TEST_F(PipedStdin, EmptyStandardInputIsAnEmptyText) {
  Feed("");
  std::string text = "left over", problem;
  ASSERT_TRUE(ReadTextFile("-", text, problem)) << problem;
  EXPECT_EQ(text, "");
}

TEST(ReadTextFile, ReadsAFileWhole) {
  const std::string sent("a,b\r\nc\0d\re\n", 12);
  const std::string path = TempPath("whole.csv");
  std::ofstream(path, std::ios::binary) << sent;
  std::string text, problem;
  ASSERT_TRUE(ReadTextFile(path, text, problem)) << problem;
  EXPECT_EQ(text, sent);
}

TEST(ReadTextFile, ProblemsNameTheFile) {
  const std::string absent = TempPath("absent.csv");
  const std::string directory = TempPath("dir");
  ASSERT_EQ(::mkdir(directory.c_str(), 0700), 0);
  struct Case {
    std::string path;
    std::string problem;
  };
  const Case cases[] = {
      {absent, "cannot read " + absent + ": No such file or directory"},
      {directory, "cannot read " + directory + ": Is a directory"},
      // A device that never ends stops at the cap instead of taking all
      // the memory.
      {"/dev/zero", "cannot read /dev/zero: larger than 256 MiB"},
  };
  for (const Case& c : cases) {
    std::string text, problem;
    EXPECT_FALSE(ReadTextFile(c.path, text, problem)) << c.path;
    EXPECT_EQ(problem, c.problem);
  }
}

}  // namespace
