// The Sixth Orbit Catalog: the 2024 copy (3,794 orbits, two lines each)
// parsed on one core, from memory and from its file, and the whole
// catalogue's ephemeris at one epoch on all cores through the command, and
// with the uncertainty from the catalogue's errors on 8 cores.
// items_per_second is orbits per second.
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "app/cli/cli.h"
#include "app/sources/orb6_source.h"
#include "catalog/orb6.h"

namespace {

const std::string k2024 = std::string(ORBITPLOT_SOURCE_DIR) + "/tests/data/orb6/orb6-formatted-2024.txt";
const std::string k2009 = std::string(ORBITPLOT_SOURCE_DIR) + "/tests/data/orb6/orb6orbits-2009.txt";

std::string WholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The parser alone over the text in memory, a line at a time.
void ParseText(benchmark::State& state, const std::string& path) {
  const std::string text = WholeFile(path);
  if (text.empty()) state.SkipWithError("no catalogue file");
  long long orbits = 0;
  for (auto _ : state) {
    Orb6Parser parser;
    long long count = 0;
    std::string_view rest(text);
    while (!rest.empty()) {
      size_t end = rest.find('\n');
      count += parser.Feed(rest.substr(0, end)) == Orb6Parser::Result::kOrbit;
      if (end == std::string_view::npos) break;
      rest.remove_prefix(end + 1);
    }
    count += parser.Finish() == Orb6Parser::Result::kOrbit;
    benchmark::DoNotOptimize(count);
    orbits = count;
  }
  state.SetItemsProcessed(state.iterations() * orbits);
}

void BM_Orb6Parse2024OneCore(benchmark::State& state) { ParseText(state, k2024); }
BENCHMARK(BM_Orb6Parse2024OneCore)->Unit(benchmark::kMillisecond);

void BM_Orb6Parse2009OneCore(benchmark::State& state) { ParseText(state, k2009); }
BENCHMARK(BM_Orb6Parse2009OneCore)->Unit(benchmark::kMillisecond);

// The file read a block at a time and parsed, as the commands read it.
void BM_Orb6ReadFile2024(benchmark::State& state) {
  long long orbits = 0;
  for (auto _ : state) {
    long long count = 0;
    std::string problem;
    if (!ReadOrb6File(k2024, [&](const Orb6Orbit&) { return ++count, true; },
                      [](const Orb6BadLine&, const Orb6Orbit&) {}, problem))
      state.SkipWithError(problem.c_str());
    orbits = count;
  }
  state.SetItemsProcessed(state.iterations() * orbits);
}
BENCHMARK(BM_Orb6ReadFile2024)->Unit(benchmark::kMillisecond);

// Runs the program in-process on `args` with its standard output and error
// sent to /dev/null (the rows, and the reports of the catalogue's bad
// lines); returns its exit code.
int RunQuietly(const std::vector<std::string>& args) {
  std::fflush(stdout);
  std::fflush(stderr);
  int saved_out = dup(STDOUT_FILENO), saved_err = dup(STDERR_FILENO);
  int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  dup2(null, STDOUT_FILENO);
  dup2(null, STDERR_FILENO);
  int code = OrbitplotMain(args);
  std::fflush(stdout);
  std::fflush(stderr);
  dup2(saved_out, STDOUT_FILENO);
  dup2(saved_err, STDERR_FILENO);
  close(null);
  close(saved_out);
  close(saved_err);
  return code;
}

// `orbitplot ephemeris --orb6 FILE --at 2025`: read, parse, compute every
// usable orbit on all cores and write the CSV (to /dev/null; the reports
// of its bad lines too).
void BM_Orb6WholeCatalogueOneEpochAllCores(benchmark::State& state) {
  for (auto _ : state) {
    int code = RunQuietly({"ephemeris", "--orb6", k2024, "--at", "2025"});
    // Its bad lines are reported and skipped: exit 0 without --strict.
    if (code != 0) state.SkipWithError("the catalogue run did not end well (exit 0)");
  }
  state.SetItemsProcessed(state.iterations() * 3794);
}
BENCHMARK(BM_Orb6WholeCatalogueOneEpochAllCores)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same with the uncertainty from the catalogue's errors, 2,000 samples
// for each orbit that has errors, on `state.range(0)` cores: the process
// held to that many CPUs of those it may use, as taskset would hold it.
void BM_Orb6WholeCatalogueOneEpochSampled(benchmark::State& state) {
  cpu_set_t saved_mask, mask;
  sched_getaffinity(0, sizeof saved_mask, &saved_mask);
  CPU_ZERO(&mask);
  int wanted = static_cast<int>(state.range(0)), taken = 0;
  for (int cpu = 0; cpu < CPU_SETSIZE && taken < wanted; ++cpu)
    if (CPU_ISSET(cpu, &saved_mask)) {
      CPU_SET(cpu, &mask);
      ++taken;
    }
  if (taken < wanted) state.SkipWithError("fewer CPUs than asked for");
  sched_setaffinity(0, sizeof mask, &mask);
  for (auto _ : state) {
    int code = RunQuietly({"ephemeris", "--orb6", k2024, "--at", "2025", "--uncertainty", "--samples", "2000"});
    // Its bad lines are reported and skipped: exit 0 without --strict.
    if (code != 0) state.SkipWithError("the catalogue run did not end well (exit 0)");
  }
  sched_setaffinity(0, sizeof saved_mask, &saved_mask);
  state.SetItemsProcessed(state.iterations() * 3794);
  state.counters["cpus"] = taken;
}
BENCHMARK(BM_Orb6WholeCatalogueOneEpochSampled)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
