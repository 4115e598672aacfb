// Start-up: from spawning a program to the first byte it writes on a pipe,
// for commands that open no display, next to a plain C++ program that only
// writes a line. Each iteration is one spawn; the "median_ms" counter is the
// median of the iterations (the mean is skewed by the odd slow spawn).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace {

// No DISPLAY, no terminal: nothing may tempt the program into a display.
char kPath[] = "PATH=/usr/bin:/bin";
char kHome[] = "HOME=/tmp";
char* kEnvironment[] = {kPath, kHome, nullptr};

// Seconds from the spawn to the first byte on standard output (standard
// input is /dev/null); the child is waited for afterwards, untimed. A
// negative result: the program wrote nothing.
double SecondsToFirstOutput(const std::vector<std::string>& argv) {
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  auto start = std::chrono::steady_clock::now();
  pid_t pid;
  int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), kEnvironment);
  close(out[1]);
  posix_spawn_file_actions_destroy(&actions);
  double seconds = -1;
  if (spawned == 0) {
    pollfd readable = {out[0], POLLIN, 0};
    char byte;
    if (poll(&readable, 1, 10000) == 1 && read(out[0], &byte, 1) == 1)
      seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  close(out[0]);  // the rest of the output goes nowhere (SIGPIPE ends a chatty child)
  if (spawned == 0) {
    int status;
    waitpid(pid, &status, 0);
  }
  return seconds;
}

void MeasureStartUp(benchmark::State& state, const std::vector<std::string>& argv) {
  std::vector<double> samples;
  for (auto _ : state) {
    double seconds = SecondsToFirstOutput(argv);
    if (seconds < 0) {
      state.SkipWithError(("no output from " + argv[0]).c_str());
      return;
    }
    state.SetIterationTime(seconds);
    samples.push_back(seconds);
  }
  std::sort(samples.begin(), samples.end());
  state.counters["median_ms"] = samples[samples.size() / 2] * 1e3;
}

void BM_StartUpPlainProgram(benchmark::State& state) {
  MeasureStartUp(state, {ORBITPLOT_PLAIN_PROGRAM});
}

void BM_StartUpEphemeris(benchmark::State& state) {
  MeasureStartUp(state, {ORBITPLOT_BIN, "ephemeris", "--period", "50.1284", "--periastron",
                         "1994.5715", "--eccentricity", "0.59142", "--axis", "7.4957",
                         "--inclination", "136.336", "--node", "45.4", "--longitude", "149.161",
                         "--at", "2000"});
}

// The interactive run, headless, to its introduction.
void BM_StartUpDisplayNone(benchmark::State& state) {
  MeasureStartUp(state, {ORBITPLOT_BIN, "--display=none"});
}

BENCHMARK(BM_StartUpPlainProgram)->UseManualTime()->Iterations(101)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartUpEphemeris)->UseManualTime()->Iterations(101)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartUpDisplayNone)->UseManualTime()->Iterations(101)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
