// The streaming line reader's rate: lines of an elements list (about 32
// bytes each) split from memory and from a file in the page cache, with
// each kind of line end, and the list's rows parsed one by one.
// items_per_second is lines per second, bytes_per_second the text's rate.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "app/sources/elements_file.h"
#include "platform/line_reader.h"

namespace {

// A list of `orbits` rows, as scripts/bench_lists.sh writes it, each line
// ended by `end`.
std::string ListText(int orbits, const char* end) {
  std::string text = "name,period,periastron,eccentricity,axis,inclination,node,longitude";
  text += end;
  for (int k = 0; k < orbits; ++k) {
    text += "o" + std::to_string(k) + "," + std::to_string(10 + k % 7) + ",2000,0." +
            std::to_string(k % 9 + 1) + ",1,60,30,45";
    text += end;
  }
  return text;
}

constexpr int kOrbits = 1'000'000;

void ReadAll(benchmark::State& state, LineReader& reader, size_t bytes) {
  long long lines = 0;
  TextLine line;
  while (reader.Next(line)) {
    benchmark::DoNotOptimize(line.text.data());
    ++lines;
  }
  if (!reader.problem().empty()) state.SkipWithError(reader.problem().c_str());
  state.SetItemsProcessed(state.items_processed() + lines);
  state.SetBytesProcessed(state.bytes_processed() + static_cast<int64_t>(bytes));
}

// Argument: 0 LF, 1 CR LF, 2 CR alone.
const char* const kEnds[] = {"\n", "\r\n", "\r"};

void BM_LineReaderFromMemory(benchmark::State& state) {
  const std::string text = ListText(kOrbits, kEnds[state.range(0)]);
  LineReader reader;
  for (auto _ : state) {
    reader.UseText(text, "list");
    ReadAll(state, reader, text.size());
  }
}
BENCHMARK(BM_LineReaderFromMemory)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_LineReaderFromFile(benchmark::State& state) {
  const std::string text = ListText(kOrbits, "\n");
  char path[] = "/tmp/orbitplot-bench-lines-XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0 || write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
    state.SkipWithError("cannot write the list");
  close(fd);
  for (auto _ : state) {
    LineReader reader;
    std::string problem;
    if (!reader.Open(path, problem)) state.SkipWithError(problem.c_str());
    ReadAll(state, reader, text.size());
  }
  unlink(path);
}
BENCHMARK(BM_LineReaderFromFile)->Unit(benchmark::kMillisecond);

// The lines read and each row parsed, on one thread: what one worker of
// the ephemeris command does with its share of a list.
void BM_ElementsRowsParsedOneThread(benchmark::State& state) {
  const std::string text = ListText(kOrbits, "\n");
  LineReader reader;
  for (auto _ : state) {
    reader.UseText(text, "list");
    ElementsLayout layout;
    std::string problem;
    long long problem_line;
    if (!ReadElementsHeader(reader, layout, problem, problem_line))
      state.SkipWithError(problem.c_str());
    ElementsFileRow row;
    TextLine line;
    long long rows = 0;
    while (reader.Next(line)) {
      ParseElementsRow(line.text, line.number, layout, row);
      benchmark::DoNotOptimize(row.elements);
      ++rows;
    }
    state.SetItemsProcessed(state.items_processed() + rows);
  }
}
BENCHMARK(BM_ElementsRowsParsedOneThread)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
