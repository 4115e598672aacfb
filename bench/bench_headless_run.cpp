// A whole `orbitplot plot` run with nothing shown: 51 passes of Sirius B
// with a delay of 100 ms each, from the spawn to the end of the program.
// Nobody watches a run without a display, so it should not wait the 5.1 s
// of its delays: the time is the program's own work.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

char kPath[] = "PATH=/usr/bin:/bin";
char kHome[] = "HOME=/tmp";
char* kEnvironment[] = {kPath, kHome, nullptr};

// Runs the program to its end, standard input /dev/null, output dropped;
// false when it could not start or did not end with exit code 0.
bool RunToTheEnd(const std::vector<std::string>& argv) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid;
  int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), kEnvironment);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return false;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// 2020 to 2026.25 by 0.125 years: 51 passes, the step exact in binary.
std::vector<std::string> SiriusPlot(const std::vector<std::string>& more) {
  std::vector<std::string> argv = {
      ORBITPLOT_BIN, "plot", "--period", "50.1284", "--periastron", "1994.5715",
      "--eccentricity", "0.59142", "--axis", "7.4957", "--inclination", "136.336",
      "--node", "45.400", "--longitude", "149.161", "--from", "2020", "--to", "2026.25",
      "--step", "0.125", "--delay", "100", "--display=none", "--view=sky"};
  argv.insert(argv.end(), more.begin(), more.end());
  return argv;
}

void MeasureRun(benchmark::State& state, const std::vector<std::string>& argv) {
  for (auto _ : state)
    if (!RunToTheEnd(argv)) state.SkipWithError("the run did not end with exit code 0");
}

void BM_HeadlessRun51Passes(benchmark::State& state) { MeasureRun(state, SiriusPlot({})); }

// The same with a draw log and a GIF recording: every Delay logged, every
// frame kept with its 100 ms.
void BM_HeadlessRun51PassesRecorded(benchmark::State& state) {
  std::string log = "/tmp/bench_headless_run.log", gif = "/tmp/bench_headless_run.gif";
  MeasureRun(state, SiriusPlot({"--draw-log", log, "--record", gif}));
  unlink(log.c_str());
  unlink(gif.c_str());
}

}  // namespace

BENCHMARK(BM_HeadlessRun51Passes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HeadlessRun51PassesRecorded)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
