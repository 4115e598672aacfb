// Long runs of fit, fit --rv and sample through the real binary: the line of
// progress they show on a terminal once they run long, redrawn a few times a
// second, erased before their tables and notes, and none on a pipe or in a
// quick run; standard output clean of it.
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
#include "posterior_checks.h"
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
  double seconds = 0;    // from its start to its end
  // From its start to the first line of progress on the terminal; -1: none.
  double first_line = -1;
};

// Runs the program on one CPU with standard error (and input) on a
// pseudo-terminal and standard output into `out_path`.
TerminalRun RunWithStderrOnTerminal(const std::vector<std::string>& args, const std::string& out_path) {
  TerminalRun run;
  winsize size = {};
  size.ws_col = 120;
  size.ws_row = 40;
  int master = -1;
  const auto start = std::chrono::steady_clock::now();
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
    if (run.first_line < 0 && run.terminal.find("\rorbitplot ") != std::string::npos)
      run.first_line = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  int status = 0;
  if (waitpid(pid, &status, WNOHANG) != pid) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  close(master);
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// How many times `text` holds `part`.
size_t CountOf(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// The line of progress of a long run on a terminal: `title` ("orbitplot
// fit"), each of `stages` in it, its part never going back, no more than 4
// lines a second, erased at the end and before every note (each note starts
// a line of its own); standard output (in `out_path`) clean of it. The same command on a pipe, `piped`:
// the same exit code and output, no progress.
void ExpectProgressOnTheTerminalOnly(const TerminalRun& run, const RunResult& piped, const std::string& out_path,
                                     const std::string& title, const std::vector<std::string>& stages) {
  const std::string start = "\r" + title + ": ";
  const size_t line = run.terminal.find(start);
  ASSERT_NE(line, std::string::npos) << run.terminal;
  for (const std::string& stage : stages)
    EXPECT_NE(run.terminal.find(stage, line), std::string::npos) << stage << "\n" << run.terminal;
  const size_t lines = CountOf(run.terminal, start);
  EXPECT_LE(lines, 4 * run.seconds + 1) << lines << " lines in " << run.seconds << " s";
  // The part shown never goes back.
  std::vector<int> said;
  for (size_t at = line; at != std::string::npos; at = run.terminal.find(start, at + 1))
    said.push_back(std::stoi(run.terminal.substr(at + start.size(), 3)));
  for (size_t k = 1; k < said.size(); ++k) EXPECT_LE(said[k - 1], said[k]) << run.terminal;
  // Erased at the end: whatever follows starts a clean line.
  const size_t erased = run.terminal.rfind("\r\033[K");
  ASSERT_NE(erased, std::string::npos);
  EXPECT_EQ(run.terminal.find('%', erased), std::string::npos) << run.terminal.substr(erased);
  // A note is written only where no line of progress stands.
  for (size_t note = run.terminal.find(title + ": "); note != std::string::npos;
       note = run.terminal.find(title + ": ", note + 1)) {
    if (note > 0 && run.terminal[note - 1] == '\r') continue;  // a line of progress
    EXPECT_TRUE(note == 0 || (note >= 4 && run.terminal.compare(note - 4, 4, "\r\033[K") == 0) ||
                run.terminal.compare(note - 2, 2, "\r\n") == 0)
        << run.terminal.substr(note >= 40 ? note - 40 : 0, 120);
  }
  const std::string table = ReadWholeFile(out_path);
  EXPECT_EQ(table.find('\033'), std::string::npos);

  EXPECT_EQ(piped.exit_code, run.exit_code) << piped.err;
  EXPECT_EQ(piped.err.find('\r'), std::string::npos) << piped.err;
  EXPECT_EQ(piped.err.find('%'), std::string::npos) << piped.err;
  EXPECT_EQ(piped.out, table);
}

// `args` on a terminal (on one CPU) and on a pipe side by side.
TerminalRun RunOnTerminalAndPipe(const std::vector<std::string>& args, const std::string& out_path, RunResult& piped) {
  std::thread beside([&] { piped = RunOrbitplotBinary(args, "", InputKind::kFile, 300); });
  TerminalRun run = RunWithStderrOnTerminal(args, out_path);
  beside.join();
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
  const TerminalRun run = RunOnTerminalAndPipe(args, out, piped);
  ASSERT_TRUE(run.exit_code == 0 || run.exit_code == 6) << run.terminal;
  ExpectProgressOnTheTerminalOnly(run, piped, out, "orbitplot fit", {"% refining the best on all 100000 measurements\033[K"});
  const std::string table = ReadWholeFile(out);
  EXPECT_NE(table.find("100000 measurements"), std::string::npos) << table.substr(0, 2000);
}

// With velocities: the positions' search, then the velocities' own, on one
// line going forward.
TEST(FitProgress, TheSearchWithVelocitiesShowsItsProgressOnATerminalOnly) {
#ifdef ORBITPLOT_SANITIZED
  GTEST_SKIP() << "a run of several seconds by design; the progress line's own test runs here";
#endif
  const std::string hip = std::string(ORBITPLOT_SOURCE_DIR) + "/tests/data/combined/hip111170/";
  const std::string out = TempPath("hip111170-fit.txt");
  const std::vector<std::string> args = {"fit", "--observations", hip + "astrometry.csv", "--rv",
                                         hip + "HIP111170.in3"};
  RunResult piped;
  const TerminalRun run = RunOnTerminalAndPipe(args, out, piped);
  ASSERT_EQ(run.exit_code, 0) << run.terminal;
  ExpectProgressOnTheTerminalOnly(run, piped, out, "orbitplot fit", {"% the velocities' periodogram of "});
  EXPECT_NE(ReadWholeFile(out).find("\nK1 (primary) "), std::string::npos);
  // The positions' search comes first.
  const size_t velocities = run.terminal.find("% the velocities");
  EXPECT_EQ(run.terminal.find("% searching ", velocities), std::string::npos) << run.terminal;
}

// The sampler's progress on the same line as the fit's: a long run shows it
// past the delay, a quick one on a terminal shows nothing but its note.
TEST(SampleProgress, ALongRunShowsItsProgressOnATerminalOnly) {
#ifdef ORBITPLOT_SANITIZED
  GTEST_SKIP() << "a run of several seconds by design; the progress line's own test runs here";
#endif
  const std::string arc = WriteTempFile("progress-short-arc.csv", MeasurementsCsv(MakeMeasurements(LooseShortArcPlan(3))));
  const std::string note = "orbitplot sample: --method auto took ofti: the measurements cover 0.000712 of the best "
                           "fit's period\r\n";
  struct Case {
    const char* samples;
    bool long_run;
  };
  for (const Case& c : {Case{"400000", true}, Case{"300", false}}) {
    SCOPED_TRACE(c.samples);
    const std::string out = TempPath("progress-sample.txt");
    const std::vector<std::string> args = {"sample", "--observations", arc, "--samples", c.samples, "--seed", "7"};
    RunResult piped;
    const TerminalRun run = RunOnTerminalAndPipe(args, out, piped);
    ASSERT_EQ(run.exit_code, 0) << run.terminal;
    // Never before the delay, however loaded the machine.
    EXPECT_TRUE(run.first_line < 0 || run.first_line >= 2) << run.first_line << " s\n" << run.terminal;
    if (c.long_run) {
      ASSERT_GT(run.seconds, 2.5) << "too quick to show the line";
      ExpectProgressOnTheTerminalOnly(run, piped, out, "orbitplot sample", {" of 400000 orbits kept, "});
      EXPECT_NE(run.terminal.find(note), std::string::npos) << run.terminal;
    } else if (run.first_line < 0) {
      // Done before the delay (as it is but on a machine loaded beyond
      // measure): the note alone.
      EXPECT_EQ(run.terminal, note);
      EXPECT_EQ(piped.out, ReadWholeFile(out));
    }
  }
}

}  // namespace
