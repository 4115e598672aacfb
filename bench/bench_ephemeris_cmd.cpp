// Throughput of the ephemeris command's CSV output: ApparentPosition, the
// formatting of the four numbers and the block writes, to /dev/null.
// items_per_second is rows per second.
#include <fcntl.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "app/cli/cli.h"
#include "app/commands/ephemeris_cmd.h"
#include "platform/cpus.h"

namespace {

OrbitElements TestOrbit(Real eccentricity) {
  OrbitElements el;
  el.period = 10;
  el.periastron = 2000;
  el.eccentricity = eccentricity;
  el.axis = 1;
  el.inclination = 60;
  el.node = 30;
  el.longitude = 45;
  return el;
}

// A million rows: 2000 to 2100 by 0.0001 years.
EpochRun MillionRows() {
  EpochRun run;
  run.from = 2000;
  run.to = 2099.9999;
  run.step = 0.0001;
  return run;
}

void WriteCsv(benchmark::State& state, Real eccentricity, unsigned threads) {
  int fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
  OrbitElements el = TestOrbit(eccentricity);
  EpochRun run = MillionRows();
  long long rows;
  std::vector<Real> starts;
  std::string problem;
  WalkEpochs(run, kMaxEphemerisRows, 1 << 30, rows, starts, problem);
  for (auto _ : state) {
    int fault = WriteEphemerisCsvRows(fd, el, Precession(), run, threads);
    benchmark::DoNotOptimize(fault);
  }
  state.SetItemsProcessed(state.iterations() * rows);
  close(fd);
}

void BM_MillionCsvRowsOneCore(benchmark::State& state) {
  WriteCsv(state, static_cast<Real>(state.range(0)) / 1000, 1);
}
BENCHMARK(BM_MillionCsvRowsOneCore)->Arg(100)->Arg(500)->Arg(900)->Arg(999)
    ->Unit(benchmark::kMillisecond);

void BM_MillionCsvRowsAllCores(benchmark::State& state) {
  WriteCsv(state, 0.5, UsableCpuCount());
}
BENCHMARK(BM_MillionCsvRowsAllCores)->Unit(benchmark::kMillisecond)->UseRealTime();

// ApparentPosition alone over the same million epochs: the floor under the
// rows above, so the share of formatting and writing is read from one run.
void BM_MillionPositionsOnly(benchmark::State& state) {
  OrbitElements el = TestOrbit(0.5);
  EpochRun run = MillionRows();
  for (auto _ : state) {
    long long rows = 0;
    for (Real epoch = run.from; epoch <= run.to; epoch = epoch + run.step, ++rows) {
      EphemerisRow row;
      benchmark::DoNotOptimize(ComputeEphemerisRow(el, Precession(), epoch, row));
      benchmark::DoNotOptimize(row);
    }
    state.SetItemsProcessed(state.items_processed() + rows);
  }
}
BENCHMARK(BM_MillionPositionsOnly)->Unit(benchmark::kMillisecond);

// The formatting alone, for the share of the row cost it takes.
void BM_CsvRowText(benchmark::State& state) {
  EphemerisRow row{2002.0001, 206.71908012345678, 1.0831950034567891, 100.19552349876543};
  for (auto _ : state) {
    std::string text = CsvRowText(row);
    benchmark::DoNotOptimize(text);
    row.epoch += 0.0001;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CsvRowText);

// An observing list of 200 000 orbits for one epoch, through the whole
// command: reading the file, the rows on all cores, writing them.
void BM_ElementsListOneEpoch(benchmark::State& state) {
  const int orbits = 200000;
  char path[] = "/tmp/orbitplot-bench-XXXXXX";
  int file = mkstemp(path);
  std::string text = "name,period,periastron,eccentricity,axis,inclination,node,longitude\n";
  for (int k = 0; k < orbits; ++k)
    text += "o" + std::to_string(k) + "," + std::to_string(10 + k % 7) + ",2000,0." +
            std::to_string(k % 9 + 1) + ",1,60,30,45\n";
  if (write(file, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
    state.SkipWithError("cannot write the list");
  close(file);

  int saved_stdout = dup(STDOUT_FILENO);
  int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  for (auto _ : state) {
    std::fflush(stdout);
    dup2(null, STDOUT_FILENO);
    int code = OrbitplotMain({"ephemeris", "--elements", path, "--at", "2001"});
    dup2(saved_stdout, STDOUT_FILENO);
    if (code != 0) state.SkipWithError("the list failed");
  }
  state.SetItemsProcessed(state.iterations() * orbits);
  close(null);
  close(saved_stdout);
  unlink(path);
}
BENCHMARK(BM_ElementsListOneEpoch)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
