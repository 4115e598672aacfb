// The line source under the observations reader: line ends of every kind,
// a CR LF split between two reads, lines too long to keep, the last line
// without an end, files that cannot be read, and standard input.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/line_source.h"
#include "support.h"

namespace {

struct Lines {
  std::vector<std::string> text;
  std::vector<int> numbers;
  std::vector<int> overlong;
  std::string problem;
};

Lines ReadAll(LineSource& source) {
  Lines lines;
  std::string_view line;
  bool overlong;
  while (source.Next(line, overlong)) {
    lines.text.emplace_back(line);
    lines.numbers.push_back(source.LineNumber());
    if (overlong) lines.overlong.push_back(source.LineNumber());
  }
  lines.problem = source.Problem();
  return lines;
}

Lines ReadText(const std::string& text) {
  std::string path = TempPath("lines.txt");
  std::ofstream(path, std::ios::binary) << text;
  LineSource source;
  std::string problem;
  EXPECT_TRUE(source.Open(path, problem)) << problem;
  return ReadAll(source);
}

TEST(LineSource, LineEndsOfEveryKind) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"empty", "", {}},
      {"LF", "a\nb\n", {"a", "b"}},
      {"CR LF", "a\r\nb\r\n", {"a", "b"}},
      {"CR alone", "a\rb\r", {"a", "b"}},
      {"mixed, blank lines kept", "a\r\n\nb\r\rc\n", {"a", "", "b", "", "c"}},
      {"no end on the last line", "a\nb", {"a", "b"}},
      {"a lone line end", "\n", {""}},
      {"LF CR is two ends", "a\n\rb", {"a", "", "b"}},
  };
  for (const Case& c : cases) {
    Lines got = ReadText(c.text);
    EXPECT_EQ(got.text, c.lines) << c.name;
    for (size_t k = 0; k < got.numbers.size(); ++k)
      EXPECT_EQ(got.numbers[k], static_cast<int>(k + 1)) << c.name;
    EXPECT_TRUE(got.overlong.empty()) << c.name;
  }
}

// The first read fills the buffer of 1 MiB exactly: a CR last in it is
// the first half of a CR LF, not a line end of its own.
TEST(LineSource, CrLfAcrossTwoReads) {
  const size_t block = 1 << 20;
  std::string first(block - 1, 'x');
  Lines got = ReadText(first + "\r\nafter\n");
  ASSERT_EQ(got.text.size(), 2u);
  EXPECT_EQ(got.text[0], first);
  EXPECT_EQ(got.text[1], "after");
  EXPECT_EQ(got.numbers[1], 2);
}

TEST(LineSource, LinesTooLongAreSaidAndSkipped) {
  std::string huge(LineSource::kMaxLine + 10, 'y');
  Lines got = ReadText("a\n" + huge + "\nb\n" + huge);
  ASSERT_EQ(got.text.size(), 4u);
  EXPECT_EQ(got.text[0], "a");
  EXPECT_EQ(got.text[1], "") << "an overlong line is not kept";
  EXPECT_EQ(got.text[2], "b");
  EXPECT_EQ(got.overlong, (std::vector<int>{2, 4}));
  // Just at the limit it is kept.
  std::string longest(LineSource::kMaxLine, 'z');
  Lines kept = ReadText(longest + "\n");
  ASSERT_EQ(kept.text.size(), 1u);
  EXPECT_EQ(kept.text[0].size(), LineSource::kMaxLine);
  EXPECT_TRUE(kept.overlong.empty());
}

TEST(LineSource, FilesThatCannotBeRead) {
  LineSource missing;
  std::string problem;
  std::string path = TempPath("none.txt");
  EXPECT_FALSE(missing.Open(path, problem));
  EXPECT_EQ(problem, "cannot read " + path + ": No such file or directory");

  LineSource directory;
  ASSERT_TRUE(directory.Open("/", problem));
  Lines got = ReadAll(directory);
  EXPECT_TRUE(got.text.empty());
  EXPECT_TRUE(directory.Failed());
  EXPECT_EQ(got.problem, "cannot read /: Is a directory");
}

// Standard input as a pipe written a few bytes at a time.
TEST(LineSource, StandardInputInSmallWrites) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  int saved = dup(0);
  dup2(fds[0], 0);
  close(fds[0]);
  std::thread writer([fd = fds[1]] {
    const std::string text = "one\r\ntwo\rthree\nfour";
    for (size_t k = 0; k < text.size(); k += 3) {
      ssize_t n = write(fd, text.data() + k, std::min<size_t>(3, text.size() - k));
      (void)n;
      usleep(1000);
    }
    close(fd);
  });
  LineSource source;
  std::string problem;
  ASSERT_TRUE(source.Open("-", problem));
  Lines got = ReadAll(source);
  writer.join();
  dup2(saved, 0);
  close(saved);
  EXPECT_EQ(got.text, (std::vector<std::string>{"one", "two", "three", "four"}));
}

}  // namespace
