// The fit's search on a long record through the real binary: the progress it
// shows on a terminal once it runs long, erased before its table, and none
// on a pipe; the table on standard output clean of it.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "fit_data.h"
#include "support.h"

namespace {

// 100,000 rows of noise: the longest file the fit reads, and no orbit in it.
std::string NoiseFile() {
  std::string text = "epoch,theta,rho\n";
  char line[64];
  for (const Measurement& m : NoiseRecord(100000, 28)) {
    std::snprintf(line, sizeof line, "%.4f,%.2f,%.3f\n", m.epoch, m.theta, m.rho);
    text += line;
  }
  return WriteTempFile("noise.csv", text);
}

struct TerminalRun {
  int exit_code = -1;
  std::string terminal;  // what the program wrote to its terminal (standard error)
};

// Runs the program on one CPU with standard error (and input) on a
// pseudo-terminal and standard output into `out_path`.
TerminalRun RunWithStderrOnTerminal(const std::vector<std::string>& args, const std::string& out_path) {
  TerminalRun run;
  winsize size = {};
  size.ws_col = 120;
  size.ws_row = 40;
  int master = -1;
  pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid < 0) return run;
  if (pid == 0) {
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
      cpu_set_t all;
      if (sched_getaffinity(0, sizeof all, &all) == 0 && CPU_ISSET(cpu, &all)) {
        CPU_SET(cpu, &one);
        break;
      }
    }
    sched_setaffinity(0, sizeof one, &one);
    int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || dup2(out, STDOUT_FILENO) < 0) _exit(126);
    close(out);
    std::vector<char*> argv = {const_cast<char*>(ORBITPLOT_BIN)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    char* envp[] = {const_cast<char*>("PATH=/usr/bin:/bin"), const_cast<char*>("HOME=/tmp"),
                    const_cast<char*>("LANG=C.UTF-8"), const_cast<char*>("TERM=xterm"), nullptr};
    execve(argv[0], argv.data(), envp);
    _exit(127);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(300);
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p = {master, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char buf[4096];
    ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) break;  // the program has closed the terminal: it has ended
    run.terminal.append(buf, static_cast<size_t>(n));
  }
  int status = 0;
  if (waitpid(pid, &status, WNOHANG) != pid) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  close(master);
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

TEST(FitProgress, ALongSearchShowsItsProgressOnATerminalOnly) {
#ifdef ORBITPLOT_SANITIZED
  GTEST_SKIP() << "a run of several seconds by design; the progress line's own test runs here";
#endif
  const std::string noise = NoiseFile();
  const std::string out = TempPath("noise-fit.txt");
  // A short range of periods: the refinements on all the rows, bounded by
  // their limit of work, are the long part. On one CPU it runs past the
  // line's delay.
  const std::vector<std::string> args = {"fit", "--observations", noise, "--allow-flip", "--period-range", "30:60"};
  RunResult piped;
  std::thread beside([&] { piped = RunOrbitplotBinary(args, "", InputKind::kFile, 300); });
  TerminalRun run = RunWithStderrOnTerminal(args, out);
  beside.join();
  ASSERT_TRUE(run.exit_code == 0 || run.exit_code == 6) << run.terminal;
  const size_t line = run.terminal.find("\rorbitplot fit: ");
  ASSERT_NE(line, std::string::npos) << run.terminal;
  EXPECT_NE(run.terminal.find("% refining the best on all 100000 measurements\033[K", line), std::string::npos)
      << run.terminal;
  // Erased at the end: whatever follows starts a clean line.
  const size_t erased = run.terminal.rfind("\r\033[K");
  ASSERT_NE(erased, std::string::npos);
  EXPECT_EQ(run.terminal.find('%', erased), std::string::npos) << run.terminal.substr(erased);
  const std::string table = ReadWholeFile(out);
  EXPECT_NE(table.find("100000 measurements"), std::string::npos) << table.substr(0, 2000);
  EXPECT_EQ(table.find('\033'), std::string::npos);

  // On a pipe: no line of progress, and the same fit.
  EXPECT_EQ(piped.exit_code, run.exit_code) << piped.err;
  EXPECT_EQ(piped.err.find('\r'), std::string::npos) << piped.err;
  EXPECT_EQ(piped.err.find('%'), std::string::npos) << piped.err;
  EXPECT_EQ(piped.out, table);
}

}  // namespace
