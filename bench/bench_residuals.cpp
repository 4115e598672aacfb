// The residuals command on a million measurements: reading, O - C and the
// rows on all cores, written to /dev/null; and the peak memory of the
// program for files of 1e5, 1e6 and 4e6 measurements, which should not grow
// with the file. items_per_second is measurements per second.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "app/cli/cli.h"
#include "orbit/residuals.h"

extern char** environ;

namespace {

const std::vector<std::string> kSirius = {
    "--period", "50.1284", "--periastron", "1994.5715", "--eccentricity", "0.59142",
    "--axis", "7.4957", "--inclination", "136.336", "--node", "45.400", "--longitude", "149.161",
    "--ra", "06:45:08.9", "--dec", "-16:42:58"};

// A file of `count` measurements spread over 1990 to 2020, made once and
// kept for the run of the benchmarks. The figures are a fixed sequence, so
// every run reads the same file.
struct MadeFiles : std::map<long long, std::string> {
  ~MadeFiles() {
    for (const auto& [count, path] : *this) unlink(path.c_str());
  }
};

const std::string& ObservationsFile(long long count) {
  static MadeFiles made;
  auto found = made.find(count);
  if (found != made.end()) return found->second;
  char path[] = "/tmp/orbitplot-bench-obs-XXXXXX";
  int fd = mkstemp(path);
  FILE* file = fdopen(fd, "w");
  std::fputs("epoch,theta,rho,weight,method\n", file);
  unsigned long long state = 12345;
  for (long long k = 0; k < count; ++k) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    double theta = static_cast<double>(state >> 40) / (1 << 24) * 360;
    std::fprintf(file, "%.5f,%.2f,%.3f,%lld,speckle\n", 1990 + 30.0 * k / count, theta,
                 3 + (k % 800) / 100.0, 1 + k % 3);
  }
  std::fclose(file);
  return made[count] = path;
}

int RunQuietly(const std::vector<std::string>& args) {
  std::fflush(stdout);
  int saved = dup(STDOUT_FILENO);
  int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  dup2(null, STDOUT_FILENO);
  int code = OrbitplotMain(args);
  dup2(saved, STDOUT_FILENO);
  close(null);
  close(saved);
  return code;
}

// The peak resident memory of the program itself, a child process, in MiB,
// for a file of state.range(0) rows. A spawned child's peak starts from this
// process's resident set at the spawn, so this runs first, before the runs
// in this process have grown it.
void BM_PeakMemoryOfTheProgram(benchmark::State& state) {
  const std::string& path = ObservationsFile(state.range(0));
  std::vector<std::string> words = {ORBITPLOT_BIN, "residuals"};
  words.insert(words.end(), kSirius.begin(), kSirius.end());
  words.insert(words.end(), {"--observations", path});
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  long peak_kib = 0;
  for (auto _ : state) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
      state.SkipWithError("cannot start the program");
      break;
    }
    posix_spawn_file_actions_destroy(&actions);
    int status;
    struct rusage usage;
    wait4(pid, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("the command failed");
    peak_kib = usage.ru_maxrss;
  }
  state.counters["peak_MiB"] = static_cast<double>(peak_kib) / 1024;
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PeakMemoryOfTheProgram)->Arg(100000)->Arg(1000000)->Arg(4000000)
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void MillionObservations(benchmark::State& state, const std::vector<std::string>& output) {
  const long long count = 1000000;
  std::vector<std::string> args = {"residuals"};
  args.insert(args.end(), kSirius.begin(), kSirius.end());
  args.push_back("--observations");
  args.push_back(ObservationsFile(count));
  args.insert(args.end(), output.begin(), output.end());
  for (auto _ : state)
    if (RunQuietly(args) != 0) state.SkipWithError("the command failed");
  state.SetItemsProcessed(state.iterations() * count);
}

void BM_MillionObservationsTable(benchmark::State& state) { MillionObservations(state, {}); }
BENCHMARK(BM_MillionObservationsTable)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MillionObservationsCsv(benchmark::State& state) { MillionObservations(state, {"--csv"}); }
BENCHMARK(BM_MillionObservationsCsv)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MillionObservationsSummary(benchmark::State& state) {
  MillionObservations(state, {"--csv", "--summary"});
}
BENCHMARK(BM_MillionObservationsSummary)->Unit(benchmark::kMillisecond)->UseRealTime();

// With element errors each measurement costs its samples' positions: ten
// thousand measurements of 2000 samples each (2e7 positions), on all cores.
void BM_TenThousandObservationsWithErrors(benchmark::State& state) {
  const long long count = 10000;
  std::vector<std::string> args = {"residuals"};
  args.insert(args.end(), kSirius.begin(), kSirius.end());
  args.insert(args.end(), {"--period-err", "0.0043", "--periastron-err", "0.0058", "--eccentricity-err",
                           "0.00037", "--axis-err", "0.0025", "--inclination-err", "0.04", "--node-err",
                           "0.071", "--longitude-err", "0.075", "--observations", ObservationsFile(count),
                           "--csv"});
  for (auto _ : state)
    if (RunQuietly(args) != 0) state.SkipWithError("the command failed");
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_TenThousandObservationsWithErrors)->Unit(benchmark::kMillisecond)->UseRealTime();

// One measurement's O - C alone, for the share of the row it takes.
void BM_ResidualAt(benchmark::State& state) {
  OrbitElements el{50.1284, 1994.5715, 0.59142, 7.4957, 136.336, 45.400, 149.161};
  Precession place{true, 101.28715, -16.71611, 2000};
  Real epoch = 1990;
  for (auto _ : state) {
    Residual r = ResidualAt(el, place, epoch, 100, 8);
    benchmark::DoNotOptimize(r);
    epoch += 0.0001;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ResidualAt);

}  // namespace

BENCHMARK_MAIN();
