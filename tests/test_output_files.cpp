// The files of --draw-log, --screenshot and --record through the real
// binary: each is written whole or not at all. A disk that fills up, a run
// that is killed or two runs writing one path never leave a broken
// destination, and an existing file survives a failed run byte for byte.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/gif_recorder.h"
#include "support.h"

namespace {

struct Output {
  const char* option;
  const char* extension;
};

std::vector<Output> Outputs() {
  std::vector<Output> outputs = {{"--draw-log", ".log"}, {"--screenshot", ".png"}};
  if (GifRecordingBuilt()) outputs.push_back({"--record", ".gif"});
  return outputs;
}

// Five passes without a delay: a draw log of about 2 KiB, a picture and a
// recording larger than 1 KiB.
std::string ShortRun() {
  return AnswerLines({"10", "2000", "0.5", "1", "60", "30", "45", "1990", "0.25", "1991", "0", "n",
                      "Test Star", "1"});
}

const char kOlderFile[] = "an older file 17\n";

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

mode_t ModeOf(const std::string& path) {
  struct stat status = {};
  stat(path.c_str(), &status);
  return status.st_mode & 07777;
}

off_t SizeOf(const std::string& path) {
  struct stat status = {};
  return stat(path.c_str(), &status) == 0 ? status.st_size : 0;
}

// What a finished file of each kind looks like at its ends.
void ExpectWhole(const Output& output, const std::string& path) {
  std::string bytes = ReadWholeFile(path);
  std::string option = output.option;
  ASSERT_FALSE(bytes.empty()) << option;
  if (option == "--draw-log") {
    EXPECT_EQ(SplitLines(bytes).back(), "CloseGraph") << bytes;
  } else if (option == "--screenshot") {
    int width = 0, height = 0;
    EXPECT_FALSE(DecodePngRgb(path, &width, &height).empty()) << "the picture does not decode";
  } else {
    EXPECT_EQ(bytes.substr(0, 6), "GIF89a");
    EXPECT_EQ(bytes.back(), '\x3B') << "the recording has no trailer";
  }
}

// A write past RLIMIT_FSIZE fails with EFBIG as a write to a full disk
// fails with ENOSPC: exit code 4 and the reason, the destination as it was
// (or not made), and no temporary left behind.
TEST(OutputFiles, AWriteThatFailsLeavesTheDestinationAsItWas) {
  ChildSetup small_disk;
  small_disk.file_size_limit = 1024;
  for (const Output& output : Outputs()) {
    for (bool existing : {true, false}) {
      std::string path = TempPath(std::string("out") + output.extension);
      if (existing) WriteFile(path, kOlderFile);
      std::string what = std::string(output.option) + (existing ? " over a file" : " new");
      RunResult run =
          RunOrbitplotBinary(small_disk, {"--display=none", output.option, path}, ShortRun());
      EXPECT_EQ(run.exit_code, 4) << what << "\n" << run.err;
      EXPECT_EQ(run.err.rfind("orbitplot: cannot write " + path + ": ", 0), 0u) << what << ": " << run.err;
      if (std::string(output.option) != "--record")
        EXPECT_EQ(run.err, "orbitplot: cannot write " + path + ": File too large\n") << what;
      if (existing)
        EXPECT_EQ(ReadWholeFile(path), kOlderFile) << what << ": the older file was changed";
      else
        EXPECT_FALSE(Exists(path)) << what << ": a broken file was left";
      EXPECT_EQ(TemporariesOf(path), std::vector<std::string>()) << what;
    }
  }
}

// Killed outright in the middle of the stepping, a run can leave at most a
// stray temporary: the destinations are as they were, or not there.
TEST(OutputFiles, AKilledRunLeavesTheDestinationsAsTheyWere) {
  std::string log = TempPath("run.log"), picture = TempPath("run.png"), gif = TempPath("run.gif");
  WriteFile(log, kOlderFile);
  std::vector<std::string> args = {"--display=none", "--draw-log", log, "--screenshot", picture};
  if (GifRecordingBuilt()) args.insert(args.end(), {"--record", gif});
  // 10 001 passes of 30 ms.
  BackgroundRun run(args, AnswerLines({"1", "0", "0.5", "1", "60", "30", "45", "0", "0.01", "100",
                                       "30", "n", "Test Star", "3"}));
  // Killed once the draw log has more than 8 KiB written, wherever it went.
  auto log_written = [&] {
    off_t most = SizeOf(log);
    for (const std::string& t : TemporariesOf(log)) most = std::max(most, SizeOf(t));
    return most > 8192;
  };
  ASSERT_TRUE(WaitUntil(log_written)) << "the run never got far enough";
  run.Signal(SIGKILL);
  RunResult ended = run.Wait();
  EXPECT_EQ(ended.signal, SIGKILL);

  EXPECT_EQ(ReadWholeFile(log), kOlderFile) << "the draw log was cut";
  EXPECT_FALSE(Exists(picture));
  EXPECT_FALSE(Exists(gif)) << "a cut recording was left, " << SizeOf(gif) << " bytes";
  for (const std::string& path : {log, picture, gif}) {
    std::vector<std::string> strays = TemporariesOf(path);
    EXPECT_LE(strays.size(), 1u) << path;
    for (const std::string& stray : strays) unlink(stray.c_str());
  }
}

// A new file gets the mode any new file gets under the umask (not the 0600
// of a private temporary); a file that is replaced keeps its own.
TEST(OutputFiles, ModesFollowTheUmaskAndAReplacedFileKeepsItsOwn) {
  for (const Output& output : Outputs()) {
    for (int mask : {022, 077, 002, 0}) {
      ChildSetup setup;
      setup.umask = mask;
      std::string path = TempPath(std::string("new") + output.extension);
      RunResult run = RunOrbitplotBinary(setup, {"--display=none", output.option, path}, ShortRun());
      ASSERT_EQ(run.exit_code, 0) << run.err;
      EXPECT_EQ(ModeOf(path), static_cast<mode_t>(0666 & ~mask))
          << output.option << " under umask 0" << std::oct << mask;
    }
    ChildSetup setup;
    setup.umask = 022;
    std::string path = TempPath(std::string("kept") + output.extension);
    WriteFile(path, kOlderFile);
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    RunResult run = RunOrbitplotBinary(setup, {"--display=none", output.option, path}, ShortRun());
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(ModeOf(path), 0640u) << output.option;
    ExpectWhole(output, path);
  }
}

// A link to a file stays a link, and the file it leads to is replaced; the
// temporary went next to the file, not next to the link.
TEST(OutputFiles, ALinkStaysALinkToTheNewFile) {
  for (const Output& output : Outputs()) {
    std::string target = TempPath(std::string("target") + output.extension);
    std::string link = TempPath(std::string("link") + output.extension);
    WriteFile(target, kOlderFile);
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    RunResult run = RunOrbitplotBinary({"--display=none", output.option, link}, ShortRun());
    ASSERT_EQ(run.exit_code, 0) << run.err;
    struct stat status = {};
    ASSERT_EQ(lstat(link.c_str(), &status), 0);
    EXPECT_TRUE(S_ISLNK(status.st_mode)) << output.option << ": the link was replaced";
    ExpectWhole(output, target);
    EXPECT_EQ(TemporariesOf(link), std::vector<std::string>());
    EXPECT_EQ(TemporariesOf(target), std::vector<std::string>());
  }
}

// A FIFO is written into as it is, never replaced by a file.
TEST(OutputFiles, AFifoIsWrittenIntoAndStaysAFifo) {
  for (const Output& output : Outputs()) {
    std::string fifo = TempPath(std::string("pipe") + output.extension);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string got;
    std::thread reader([&] { got = ReadWholeFile(fifo); });
    RunResult run = RunOrbitplotBinary({"--display=none", output.option, fifo}, ShortRun());
    reader.join();
    EXPECT_EQ(run.exit_code, 0) << output.option << "\n" << run.err;
    struct stat status = {};
    ASSERT_EQ(lstat(fifo.c_str(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode)) << output.option << ": the FIFO was replaced";
    std::string copy = TempPath(std::string("copy") + output.extension);
    WriteFile(copy, got);
    ExpectWhole(output, copy);
  }
}

}  // namespace
