// The streaming line reader: line ends as an editor counts them wherever the
// reads cut the text, too-long lines reported and skipped, endless input
// stopped, pipes read as the lines arrive.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/line_reader.h"
#include "support.h"

namespace {

// Every line of `reader` as "NUMBER:text" or "NUMBER:too long", then
// "stop: problem" when the reading stopped on one.
std::vector<std::string> Drain(LineReader& reader) {
  std::vector<std::string> seen;
  TextLine line;
  long long last = 0;
  while (reader.Next(line)) {
    EXPECT_EQ(line.number, last + 1) << "lines are numbered one after another";
    last = line.number;
    seen.push_back(std::to_string(line.number) + ":" +
                   (line.too_long ? std::string("too long") : std::string(line.text)));
  }
  if (!reader.problem().empty()) seen.push_back("stop: " + reader.problem());
  return seen;
}

std::vector<std::string> LinesOf(std::string_view text, LineReader::Limits limits = {}) {
  LineReader reader(limits);
  reader.UseText(text, "t");
  return Drain(reader);
}

LineReader::Limits Blocks(size_t block) {
  LineReader::Limits limits;
  limits.block = block;
  return limits;
}

// Reads of 1, 2, 3 and 5 bytes put every line end, CR LF pairs and the
// byte-order mark included, across a boundary somewhere.
const size_t kBlockSizes[] = {1, 2, 3, 5, 7, size_t{1} << 20};

struct LinesCase {
  const char* name;
  std::string text;
  std::vector<std::string> lines;
};

TEST(LineReader, LineEndsAreCountedAsAnEditorCountsThemWhereverTheReadsCut) {
  const LinesCase cases[] = {
      {"mixed", "a\nb\r\nc\rd", {"1:a", "2:b", "3:c", "4:d"}},
      {"LF CR is two ends", "a\n\rb", {"1:a", "2:", "3:b"}},
      {"CR LF pairs", "\r\n\r\n", {"1:", "2:"}},
      {"CR CR", "x\r\r", {"1:x", "2:"}},
      {"CR CR LF", "x\r\r\ny", {"1:x", "2:", "3:y"}},
      {"an end last", "one\n", {"1:one"}},
      {"no end last", "one", {"1:one"}},
      {"empty", "", {}},
      {"one end", "\n", {"1:"}},
      {"NUL and other bytes kept",
       std::string("a\0b\t\x7f\xff\n", 7),
       {std::string("1:a\0b\t\x7f\xff", 8)}},
      {"the mark dropped", "\xEF\xBB\xBFname\r\nrow", {"1:name", "2:row"}},
      {"the mark alone", "\xEF\xBB\xBF", {}},
      {"the mark then an end", "\xEF\xBB\xBF\r\n", {"1:"}},
      {"half a mark is text", "\xEF\xBBx\n", {"1:\xEF\xBBx"}},
      {"a mark later is text",
       "a\n\xEF\xBB\xBF"
       "b",
       {"1:a",
        "2:\xEF\xBB\xBF"
        "b"}},
  };
  for (const LinesCase& c : cases)
    for (size_t block : kBlockSizes)
      EXPECT_EQ(LinesOf(c.text, Blocks(block)), c.lines) << c.name << ", reads of " << block;
}

TEST(LineReader, ATooLongLineIsReportedAndSkippedAndTheLinesAroundItKept) {
  LineReader::Limits limits;
  limits.max_line = 4;
  limits.endless_line = 100;
  const LinesCase cases[] = {
      {"within and beyond",
       "ab\nabcde\nxy\nabcd\r\nzzzzzzzzz",
       {"1:ab", "2:too long", "3:xy", "4:abcd", "5:too long"}},
      {"CR LF after a long line", "abcdefgh\r\nq", {"1:too long", "2:q"}},
      {"CR after a long line, LF CR",
       "abcdefgh\r\rq\n\rr",
       {"1:too long", "2:", "3:q", "4:", "5:r"}},
      {"long lines in a row",
       "abcde\nabcdef\n\nabcdefghijk",
       {"1:too long", "2:too long", "3:", "4:too long"}},
  };
  for (const LinesCase& c : cases)
    for (size_t block : {size_t{1}, size_t{2}, size_t{3}, size_t{64}}) {
      limits.block = block;
      EXPECT_EQ(LinesOf(c.text, limits), c.lines) << c.name << ", reads of " << block;
    }
  LineReader reader(limits);
  EXPECT_EQ(reader.TooLongText(), "the line is longer than 4 bytes");
}

TEST(LineReader, ALineWithNoEndInSightStopsTheReading) {
  LineReader::Limits limits;
  limits.max_line = 4;
  limits.endless_line = 20;
  limits.block = 3;
  EXPECT_EQ(
      LinesOf("ok\n" + std::string(30, 'x') + "\nlater\n", limits),
      (std::vector<std::string>{"1:ok", "2:too long",
                                "stop: t:2: a line of more than 20 bytes with no end; the rest of "
                                "the file is not read"}));
  // Just short of the limit the line ends and the reading goes on.
  EXPECT_EQ(LinesOf("ok\n" + std::string(19, 'x') + "\nlate\n", limits),
            (std::vector<std::string>{"1:ok", "2:too long", "3:late"}));
}

TEST(LineReader, OneMebibyteIsTakenOneByteMoreIsNot) {
  const size_t mib = size_t{1} << 20;
  const std::string path = TempPath("long-lines.txt");
  std::ofstream(path, std::ios::binary) << "before\n"
                                        << std::string(mib, 'a') << "\r\n"
                                        << "middle\r" << std::string(mib + 1, 'b') << "\n"
                                        << "after\n";
  LineReader reader;
  std::string problem;
  ASSERT_TRUE(reader.Open(path, problem)) << problem;
  std::vector<std::string> lines = Drain(reader);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "1:before");
  EXPECT_EQ(lines[1], "2:" + std::string(mib, 'a'));
  EXPECT_EQ(lines[2], "3:middle");
  EXPECT_EQ(lines[3], "4:too long");
  EXPECT_EQ(lines[4], "5:after");
  EXPECT_EQ(reader.TooLongText(), "the line is longer than 1 MiB");
}

TEST(LineReader, DevZeroEndsWithAProblemOnItsFirstLine) {
  LineReader reader;
  std::string problem;
  ASSERT_TRUE(reader.Open("/dev/zero", problem)) << problem;
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Drain(reader),
            (std::vector<std::string>{"1:too long",
                                      "stop: /dev/zero:1: a line of more than 64 MiB with "
                                      "no end; the rest of the file is not read"}));
  EXPECT_EQ(reader.problem_line(), 1);
  // Not a timing test: a reader that never gave up would not get here.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
}

TEST(LineReader, FilesThatCannotBeReadAreNamed) {
  LineReader reader;
  std::string problem;
  const std::string absent = TempPath("absent.txt");
  EXPECT_FALSE(reader.Open(absent, problem));
  EXPECT_EQ(problem, "cannot read " + absent + ": No such file or directory");
  // A directory opens but cannot be read.
  const std::string folder = TempPath("a-folder");
  ::mkdir(folder.c_str(), 0700);
  ASSERT_TRUE(reader.Open(folder, problem)) << problem;
  EXPECT_EQ(Drain(reader),
            std::vector<std::string>{"stop: cannot read " + folder + ": Is a directory"});
  EXPECT_EQ(reader.problem_line(), 0);
}

TEST(LineReader, APipeIsReadAsItsLinesArrive) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  std::promise<void> first_line_seen;
  std::future<void> seen = first_line_seen.get_future();
  // The writer sends a line ended by CR alone and waits: a reader that
  // waited for the byte after the CR, or for a full read, would never hand
  // the line on. The wait is bounded so that such a fault fails the test
  // instead of hanging it.
  std::thread writer([&] {
    auto send = [&](const std::string& text) {
      EXPECT_EQ(::write(ends[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
    };
    send("one\r");
    bool in_time = seen.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    EXPECT_TRUE(in_time) << "the first line was not handed on before more input came";
    send("\ntwo\n");
    ::close(ends[1]);
  });
  LineReader reader;
  reader.UseFd(ends[0], "pipe");
  TextLine line;
  ASSERT_TRUE(reader.Next(line));
  EXPECT_EQ(line.text, "one");
  EXPECT_FALSE(reader.HasBufferedLine()) << "nothing more has come yet";
  first_line_seen.set_value();
  ASSERT_TRUE(reader.Next(line));
  EXPECT_EQ(line.text, "two");  // the LF after the CR ended no line of its own
  EXPECT_EQ(line.number, 2);
  EXPECT_FALSE(reader.Next(line));
  EXPECT_EQ(reader.problem(), "");
  writer.join();
  ::close(ends[0]);
}

TEST(LineReader, HasBufferedLineTellsWhetherNextWouldRead) {
  LineReader::Limits limits;
  limits.block = 4;
  LineReader reader(limits);
  reader.UseText("ab\ncdefg\n", "t");
  EXPECT_FALSE(reader.HasBufferedLine());  // nothing read yet
  TextLine line;
  ASSERT_TRUE(reader.Next(line));  // "ab\nc" held
  EXPECT_EQ(line.text, "ab");
  EXPECT_FALSE(reader.HasBufferedLine());  // "c" is part of a line
  ASSERT_TRUE(reader.Next(line));
  EXPECT_EQ(line.text, "cdefg");
  EXPECT_FALSE(reader.Next(line));
  EXPECT_TRUE(reader.HasBufferedLine());  // at the end Next returns at once
}

}  // namespace
