// The files of --draw-log, --screenshot and --record through the real
// binary: each is written whole or not at all. A disk that fills up, a run
// that fails or is killed, and two runs writing one path never leave a
// broken destination, and an existing file survives a failed run byte for
// byte.
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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
std::vector<std::string> ShortAnswers() {
  return {"10", "2000", "0.5", "1", "60", "30", "45", "1990", "0.25", "1991", "0", "n",
          "Test Star", "1"};
}
std::string ShortRun() { return AnswerLines(ShortAnswers()); }

// 10 001 passes of 30 ms: long enough to be stopped in the middle.
std::string LongRun() {
  return AnswerLines(
      {"1", "0", "0.5", "1", "60", "30", "45", "0", "0.01", "100", "30", "n", "Test Star", "3"});
}

const char kOlderFile[] = "an older file 17\n";

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// A headless run that names every output over an older file of its own:
// the arguments, and the files' paths in `paths`.
std::vector<std::string> OverOlderFiles(std::vector<std::string>& paths) {
  std::vector<std::string> args = {"--display=none"};
  paths.clear();
  for (const Output& output : Outputs()) {
    paths.push_back(TempPath(std::string("older") + output.extension));
    WriteBytes(paths.back(), kOlderFile);
    args.insert(args.end(), {output.option, paths.back()});
  }
  return args;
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

// A short account of a file that should have been the older one: its size
// and first bytes, not all of it.
std::string Describe(const std::string& path) {
  if (!Exists(path)) return "no file";
  std::string bytes = ReadWholeFile(path);
  return std::to_string(bytes.size()) + " bytes, starting " + testing::PrintToString(bytes.substr(0, 24));
}

void ExpectOlderFile(const std::string& path, const std::string& what) {
  EXPECT_TRUE(ReadWholeFile(path) == kOlderFile)
      << what << ": the older file was changed: " << Describe(path);
}

// What a finished file of each kind looks like at its ends.
void ExpectWhole(const Output& output, const std::string& path) {
  std::string bytes = ReadWholeFile(path);
  std::string option = output.option;
  ASSERT_FALSE(bytes.empty()) << option;
  if (option == "--draw-log") {
    EXPECT_EQ(SplitLines(bytes).back(), "CloseGraph") << option;
  } else if (option == "--screenshot") {
    int width = 0, height = 0;
    EXPECT_FALSE(DecodePngRgb(path, &width, &height).empty()) << "the picture does not decode";
  } else {
    EXPECT_EQ(bytes.substr(0, 6), "GIF89a");
    EXPECT_EQ(bytes.back(), '\x3B') << "the recording has no trailer";
  }
}

// --- A disk that fills up ----------------------------------------------------

// A tmpfs that is full, mounted in a mount namespace of this test process's
// own (so that nothing is left mounted when the process ends), or nothing
// where the test may not mount.
class FullDisk {
 public:
  FullDisk() : dir_(TempPath("disk")) {
    if (mkdir(dir_.c_str(), 0755) != 0 || !OwnMountNamespace()) return;
    if (mount("tmpfs", dir_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k") != 0) return;
    mounted_ = true;
  }
  ~FullDisk() {
    if (mounted_) umount2(dir_.c_str(), MNT_DETACH);
  }
  bool Mounted() const { return mounted_; }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  // Takes every free block.
  void Fill() const {
    std::ofstream filler(Path("filler"), std::ios::binary);
    std::string block(4096, 'x');
    for (int i = 0; i < 1000 && filler.write(block.data(), block.size()); ++i) {
    }
  }

 private:
  static bool OwnMountNamespace() {
    static bool own = unshare(CLONE_NEWNS) == 0 &&
                      mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    return own;
  }
  std::string dir_;
  bool mounted_ = false;
};

struct DiskCase {
  const char* name;
  bool tmpfs;  // else RLIMIT_FSIZE of 1 KiB: a write past it fails as on a full disk
};

class OutputOnAFullDisk : public testing::TestWithParam<DiskCase> {};

// Exit code 4 and the reason, naming the file; the destination as it was
// (or not made), and no temporary left behind.
TEST_P(OutputOnAFullDisk, LeavesTheDestinationAsItWas) {
  FullDisk disk;
  ChildSetup setup;
  std::string reason;
  if (GetParam().tmpfs) {
    if (!disk.Mounted()) GTEST_SKIP() << "no tmpfs may be mounted here; the file size limit stands in";
    reason = "No space left on device";
  } else {
    setup.file_size_limit = 1024;
    reason = "File too large";
  }
  int n = 0;
  for (const Output& output : Outputs()) {
    for (bool existing : {true, false}) {
      std::string name = "out" + std::to_string(++n) + output.extension;
      std::string path = GetParam().tmpfs ? disk.Path(name) : TempPath(name);
      if (existing) WriteBytes(path, kOlderFile);
      if (GetParam().tmpfs) disk.Fill();
      std::string what = std::string(output.option) + (existing ? " over a file" : " new");
      RunResult run = RunOrbitplotBinary(setup, {"--display=none", output.option, path}, ShortRun());
      EXPECT_EQ(run.exit_code, 4) << what << "\n" << run.err;
      EXPECT_EQ(run.err, "orbitplot: cannot write " + path + ": " + reason + "\n") << what;
      if (existing)
        ExpectOlderFile(path, what);
      else
        EXPECT_FALSE(Exists(path)) << what << ": a broken file was left: " << Describe(path);
      EXPECT_EQ(TemporariesOf(path), std::vector<std::string>()) << what;
      unlink(disk.Path("filler").c_str());
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Disks, OutputOnAFullDisk,
                         testing::Values(DiskCase{"tmpfs", true}, DiskCase{"file_size_limit", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Runs that fail ------------------------------------------------------------

// Every way a run can fail before its files are complete leaves all three
// older files as they were.
TEST(OutputFiles, AFailedRunLeavesExistingFilesByteForByte) {
  struct Case {
    const char* name;
    std::vector<std::string> answers;
    int exit_code;
  };
  const std::vector<std::string> all = ShortAnswers();
  std::vector<std::string> period_zero = all;
  period_zero[0] = "0";  // division by zero in the first pass, after the frame is drawn
  std::vector<std::string> bad_reply = all;
  bad_reply[3] = "one";  // the semimajor axis
  std::vector<std::string> cut_short(all.begin(), all.begin() + 5);
  std::vector<std::string> bad_eccentricity = all;
  bad_eccentricity[2] = "1.5";
  const Case cases[] = {
      {"run_time_error_in_the_stepping", period_zero, 200},
      {"reply_that_is_not_a_number", bad_reply, 106},
      {"eccentricity_out_of_range", bad_eccentricity, 207},
      {"input_ends_in_the_dialogue", cut_short, 3},
  };
  for (const Case& c : cases) {
    std::vector<std::string> paths;
    std::vector<std::string> args = OverOlderFiles(paths);
    RunResult run = RunOrbitplotBinary(args, AnswerLines(c.answers));
    EXPECT_EQ(run.exit_code, c.exit_code) << c.name << "\n" << run.out << run.err;
    for (const std::string& path : paths) {
      ExpectOlderFile(path, std::string(c.name) + " " + path);
      EXPECT_EQ(TemporariesOf(path), std::vector<std::string>()) << c.name;
    }
  }
}

// A run ended by Ctrl-Break, or by a signal (sent twice, the second ends it
// at once from the signal handler), leaves the older files of what was not
// complete as they were and removes its temporaries. Ctrl-Break in the
// stepping is a key that ends it: the picture and the recording are then
// complete and in place before the final line read takes the break.
TEST(OutputFiles, AnEndingSignalLeavesExistingFilesAndNoTemporary) {
  struct Case {
    const char* name;
    int sig;
    int times;
    bool in_the_stepping;  // else while the dialogue waits for a reply
    int exit_code;         // or -1: ended by the signal
    bool picture_and_recording_done;
  };
  const Case cases[] = {
      {"ctrl_break_in_the_dialogue", SIGINT, 1, false, 255, false},
      // Ctrl-Break that stops the stepping is a failure too: no picture, no recording.
      {"ctrl_break_in_the_stepping", SIGINT, 1, true, 255, false},
      {"sigterm_twice_in_the_stepping", SIGTERM, 2, true, -1, false},
      {"sighup_in_the_stepping", SIGHUP, 1, true, -1, false},
      {"sigterm_in_the_dialogue", SIGTERM, 1, false, -1, false},
  };
  const std::string long_run = LongRun();
  for (const Case& c : cases) {
    std::vector<std::string> paths;
    std::vector<std::string> args = OverOlderFiles(paths);
    // In the dialogue: the first three replies, then it waits for the fourth.
    std::string answers = c.in_the_stepping ? long_run : AnswerLines({"1", "0", "0.5"});
    BackgroundRun run(args, answers);
    // Going once the draw log is open (in the stepping: once something was
    // written to it), wherever that is.
    ASSERT_TRUE(WaitUntil([&] {
      for (const std::string& t : TemporariesOf(paths[0]))
        if (!c.in_the_stepping || SizeOf(t) > 0) return true;
      return ReadWholeFile(paths[0]) != kOlderFile && (!c.in_the_stepping || SizeOf(paths[0]) > 0);
    })) << c.name << ": the run never got going";
    if (!c.in_the_stepping) usleep(100000);  // at the fourth question
    for (int i = 0; i < c.times; ++i) run.Signal(c.sig);
    RunResult ended = run.Wait();
    if (c.exit_code >= 0)
      EXPECT_EQ(ended.exit_code, c.exit_code) << c.name << "\n" << ended.err;
    else
      EXPECT_EQ(ended.signal, c.sig) << c.name << "\n" << ended.err;
    for (size_t i = 0; i < paths.size(); ++i) {
      std::string what = std::string(c.name) + " " + paths[i];
      if (i > 0 && c.picture_and_recording_done)
        ExpectWhole(Outputs()[i], paths[i]);
      else
        ExpectOlderFile(paths[i], what);
      EXPECT_EQ(TemporariesOf(paths[i]), std::vector<std::string>()) << what;
    }
  }
}

// Killed outright in the middle of the stepping, a run can leave at most a
// stray temporary: the destinations are as they were, or not there.
TEST(OutputFiles, AKilledRunLeavesTheDestinationsAsTheyWere) {
  std::string log = TempPath("run.log"), picture = TempPath("run.png"), gif = TempPath("run.gif");
  WriteBytes(log, kOlderFile);
  std::vector<std::string> args = {"--display=none", "--draw-log", log, "--screenshot", picture};
  if (GifRecordingBuilt()) args.insert(args.end(), {"--record", gif});
  BackgroundRun run(args, LongRun());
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

  ExpectOlderFile(log, "the draw log");
  EXPECT_FALSE(Exists(picture)) << Describe(picture);
  EXPECT_FALSE(Exists(gif)) << "a cut recording was left: " << Describe(gif);
  for (const std::string& path : {log, picture, gif}) {
    std::vector<std::string> strays = TemporariesOf(path);
    EXPECT_LE(strays.size(), 1u) << path;
    for (const std::string& stray : strays) unlink(stray.c_str());
  }
}

// Two runs recording to one path at the same time each put a whole file in
// place; the last one stays, byte for byte what it would have been alone.
TEST(OutputFiles, TwoRunsRecordingToOnePathLeaveOneWholeFile) {
  if (!GifRecordingBuilt()) GTEST_SKIP() << "this build has no GIF recording";
  // 41 passes of 20 ms, of two stars: the recordings differ.
  auto answers = [](const char* star) {
    return AnswerLines({"10", "2000", "0.5", "1", "60", "30", "45", "1990", "0.025", "1991", "20",
                        "n", star, "1"});
  };
  const char* stars[] = {"Alpha", "Beta Two"};
  std::string alone[2];
  for (int i = 0; i < 2; ++i) {
    std::string path = TempPath(std::string("alone") + std::to_string(i) + ".gif");
    RunResult run = RunOrbitplotBinary({"--display=none", "--record", path}, answers(stars[i]));
    ASSERT_EQ(run.exit_code, 0) << run.err;
    alone[i] = ReadWholeFile(path);
  }
  ASSERT_NE(alone[0], alone[1]);

  std::string shared = TempPath("shared.gif");
  WriteBytes(shared, kOlderFile);
  RunResult runs[2];
  std::thread second([&] {
    runs[1] = RunOrbitplotBinary({"--display=none", "--record", shared}, answers(stars[1]),
                                 InputKind::kPipe);
  });
  runs[0] = RunOrbitplotBinary({"--display=none", "--record", shared}, answers(stars[0]),
                               InputKind::kPipe);
  second.join();
  for (const RunResult& run : runs) EXPECT_EQ(run.exit_code, 0) << run.err;
  std::string left = ReadWholeFile(shared);
  EXPECT_TRUE(left == alone[0] || left == alone[1])
      << "the recording is neither run's: " << Describe(shared);
  EXPECT_EQ(left.back(), '\x3B') << "the recording has no trailer";
  EXPECT_EQ(TemporariesOf(shared), std::vector<std::string>());
}

// --- What a file that is put in place is like --------------------------------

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
    WriteBytes(path, kOlderFile);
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
    WriteBytes(target, kOlderFile);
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

// In a sticky, world-writable directory (as /tmp) a link is followed only
// where the kernel follows one: owned by the one who writes, or by the
// directory's owner. Another user's link there, aimed at a file of ours,
// is refused (exit 4) and the file stays as it was. The links are given
// other owners with lchown, which takes root, as the suite runs here.
TEST(OutputFiles, AnotherUsersLinkInAStickyDirectoryIsNotFollowed) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a link another owner needs root";
  const uid_t other = 54321;
  const struct {
    const char* name;
    uid_t link_owner, directory_owner;
    bool followed;
  } cases[] = {
      {"another user's link", other, 0, false},
      {"our own link", 0, 0, true},
      {"the directory owner's link", other, other, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string sticky = TempPath("sticky");
    ASSERT_EQ(mkdir(sticky.c_str(), 0700), 0);
    ASSERT_EQ(chmod(sticky.c_str(), 01777), 0);
    ASSERT_EQ(chown(sticky.c_str(), c.directory_owner, 0), 0);
    const std::string ours = TempPath("ours.svg"), link = sticky + "/chart.svg";
    WriteBytes(ours, kOlderFile);
    ASSERT_EQ(chmod(ours.c_str(), 0600), 0);
    ASSERT_EQ(symlink(ours.c_str(), link.c_str()), 0);
    ASSERT_EQ(lchown(link.c_str(), c.link_owner, 0), 0);
    RunResult run = RunOrbitplotBinary({"chart", "--period", "50", "--periastron", "1994.5", "--eccentricity", "0.5",
                                        "--axis", "7", "--inclination", "136", "--node", "45", "--longitude", "149",
                                        "--out", link},
                                       "");
    if (c.followed) {
      EXPECT_EQ(run.exit_code, 0) << run.err;
      EXPECT_EQ(ReadWholeFile(ours).rfind("<?xml", 0), 0u);
    } else {
      EXPECT_EQ(run.exit_code, 4);
      EXPECT_EQ(run.err, "orbitplot chart: cannot write " + link +
                             ": it is a link of another user in a sticky, world-writable directory, which is "
                             "not followed\n");
      EXPECT_EQ(ReadWholeFile(ours), kOlderFile);
    }
    struct stat status = {};
    ASSERT_EQ(lstat(link.c_str(), &status), 0);
    EXPECT_TRUE(S_ISLNK(status.st_mode));
    EXPECT_EQ(TemporariesOf(ours), std::vector<std::string>());
    EXPECT_EQ(TemporariesOf(link), std::vector<std::string>());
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
    WriteBytes(copy, got);
    ExpectWhole(output, copy);
  }
}

}  // namespace
