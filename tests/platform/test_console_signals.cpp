// Signals to the real binary while it waits for a reply on an open pipe:
// SIGINT is Ctrl-Break ("^C", exit code 255), SIGTERM and SIGHUP end it by
// the signal itself.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/gif_recorder.h"
#include "support.h"

namespace {

struct SignalOutcome {
  bool reached_prompt = false;
  std::string out;
  int exit_code = -1;
  int signal = 0;
};

// Reads what is there on `fd` within `ms` milliseconds; false at its end.
bool ReadSome(int fd, std::string& into, int ms) {
  pollfd p = {fd, POLLIN, 0};
  if (poll(&p, 1, ms) <= 0) return true;
  char buf[4096];
  ssize_t n = read(fd, buf, sizeof buf);
  if (n <= 0) return false;
  into.append(buf, static_cast<size_t>(n));
  return true;
}

// Runs the binary with `answers` written to a pipe that stays open, waits
// for `prompt` (and then for `ready`, when given), sends `sig` and collects
// the rest.
SignalOutcome SignalWhileWaiting(const std::string& answers, const std::string& prompt, int sig,
                                 const std::vector<std::string>& args = {},
                                 const std::function<bool()>& ready = nullptr) {
  SignalOutcome outcome;
  int in[2], out[2];
  if (pipe(in) != 0 || pipe(out) != 0) return outcome;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    for (int fd = 3; fd < 256; ++fd) close(fd);
    std::vector<char*> argv = {const_cast<char*>(ORBITPLOT_BIN), const_cast<char*>("--display=none")};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(ORBITPLOT_BIN, argv.data());
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  ssize_t written = write(in[1], answers.data(), answers.size());
  (void)written;

  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (outcome.out.find(prompt) == std::string::npos &&
         std::chrono::steady_clock::now() < deadline)
    if (!ReadSome(out[0], outcome.out, 100)) break;
  outcome.reached_prompt = outcome.out.find(prompt) != std::string::npos;
  while (ready && !ready() && std::chrono::steady_clock::now() < deadline)
    ReadSome(out[0], outcome.out, 20);
  kill(pid, sig);
  while (std::chrono::steady_clock::now() < deadline)
    if (!ReadSome(out[0], outcome.out, 100)) break;
  if (std::chrono::steady_clock::now() >= deadline) kill(pid, SIGKILL);

  close(in[1]);
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) outcome.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) outcome.signal = WTERMSIG(status);
  return outcome;
}

TEST(ConsoleSignals, InterruptIsCtrlBreakAtTheNextRead) {
  SignalOutcome o = SignalWhileWaiting("10\n", "What is the time of periastron", SIGINT);
  ASSERT_TRUE(o.reached_prompt) << o.out;
  EXPECT_EQ(o.exit_code, 255) << o.out;
  EXPECT_EQ(o.out.substr(o.out.size() - 3), "^C\n") << o.out;
  EXPECT_EQ(o.out.find("Runtime error"), std::string::npos);
}

TEST(ConsoleSignals, InterruptDuringTheFinalLineReadIsCtrlBreak) {
  std::string answers = AnswerLines({"10", "2000", "0.5", "1", "60", "30", "45", "1990", "0.25",
                                     "1991", "0", "n", "Test Star", "1"});
  SignalOutcome o = SignalWhileWaiting(answers, "displayed about the orbit\n", SIGINT);
  ASSERT_TRUE(o.reached_prompt) << o.out;
  EXPECT_EQ(o.exit_code, 255) << o.out;
  EXPECT_EQ(o.out.substr(o.out.size() - 3), "^C\n") << o.out;
}

class FatalSignal : public ::testing::TestWithParam<int> {};

TEST_P(FatalSignal, EndsTheRunByTheSignal) {
  SignalOutcome o = SignalWhileWaiting("10\n", "What is the time of periastron", GetParam());
  ASSERT_TRUE(o.reached_prompt) << o.out;
  EXPECT_EQ(o.signal, GetParam());
}

// Stopped in the middle of the stepping, the run leaves its files as they
// were: none of them is complete, so an older draw log stays byte for byte,
// no picture or recording is made, and no temporary is left behind.
TEST_P(FatalSignal, DuringTheSteppingLeavesTheFilesAsTheyWere) {
  std::string log = TempPath("run.log"), picture = TempPath("run.png"), gif = TempPath("run.gif");
  const std::string older = "an older draw log\n";
  std::ofstream(log, std::ios::binary) << older;
  std::vector<std::string> args = {"--draw-log", log, "--screenshot", picture};
  if (GifRecordingBuilt()) args.insert(args.end(), {"--record", gif});
  // A million passes of 100 ms: nobody watches the none display, so the
  // delays are not waited, and the stepping still lasts seconds after the
  // signal has come.
  std::string answers = AnswerLines({"1", "0", "0.5", "1", "60", "30", "45", "0", "0.01", "10000",
                                     "100", "n", "Test Star", "3"});
  SignalOutcome o = SignalWhileWaiting(answers, "What is the name of the star", GetParam(), args, [&] {
    for (const std::string& temporary : TemporariesOf(log))
      if (ReadWholeFile(temporary).find("Delay 100") != std::string::npos) return true;
    return false;
  });
  ASSERT_TRUE(o.reached_prompt) << o.out;
  EXPECT_EQ(o.signal, GetParam());

  EXPECT_EQ(ReadWholeFile(log), older) << "the draw log was changed";
  EXPECT_NE(access(picture.c_str(), F_OK), 0) << "an unfinished screenshot was left behind";
  EXPECT_NE(access(gif.c_str(), F_OK), 0) << "an unfinished recording was left behind";
  for (const std::string& path : {log, picture, gif})
    EXPECT_EQ(TemporariesOf(path), std::vector<std::string>()) << path;
}

INSTANTIATE_TEST_SUITE_P(ConsoleSignals, FatalSignal, ::testing::Values(SIGTERM, SIGHUP, SIGUSR1),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

}  // namespace
