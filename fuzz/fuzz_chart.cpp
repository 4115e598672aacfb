// The chart's options and its drawing: bytes split at line feeds into the
// words after `orbitplot chart` (the elements, --epochs, --size, --title and
// the errors with --samples), no file read; a first word "@" makes the rest of
// the first line the star's name and the second its reference, as a file
// would give them, bytes and all. What the options take is laid out and drawn
// as SVG: it must draw, and libxml2 must read the SVG as well-formed XML with
// every text valid.
#include <libxml/parser.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/cli/command_line.h"
#include "app/cli/command_words.h"
#include "app/commands/chart_cmd.h"
#include "chart/chart_draw.h"
#include "chart/chart_text.h"
#include "fuzz/harness.h"

namespace {

struct ChartRead {
  ChartOptions chart;
  bool help = false;
};

bool ReadChart(const ChartWords& w, ChartRead& read, std::string& problem, Warnings& warnings) {
  return ReadChartOptions(w, 2025.5, read.chart, problem, warnings);
}

const ChartFont* Font() {
  static const ChartFont* font = [] {
    auto* f = new ChartFont;
    std::string problem;
    return f->Open(problem) ? f : nullptr;
  }();
  return font;
}

fuzzing::Outcome DrawChart(std::string_view bytes) {
  fuzzing::Outcome outcome;
  std::vector<std::string> words(1);
  for (char c : bytes) {
    if (words.size() > 40) break;
    if (c == '\n') words.emplace_back();
    else words.back() += c;
  }
  std::string name, reference;
  if (words.front().rfind("@", 0) == 0) {
    name = words.front().substr(1);
    words.erase(words.begin());
    if (!words.empty()) {
      reference = words.front();
      words.erase(words.begin());
    }
  }
  // Sources that read files (or the built-in catalogue) are not for here.
  for (const std::string& w : words)
    for (const char* file : {"elements", "orb6", "observations", "star", "ref"})
      if (w.find(file) != std::string::npos) return outcome;
  words.insert(words.end(), {"--out", "fuzz.svg"});
  ChartRead read;
  std::string problem;
  if (!ParseCommandWords<ChartWords, ChartRead>("chart", words, AddChartCommand, ReadChart, read, problem)) {
    if (problem.empty()) outcome.broken = "options refused without a reason";
    return outcome;
  }
  if (read.help) return outcome;
  ChartOptions& options = read.chart;
  if (!name.empty() || !reference.empty()) {
    options.reference = ChartSafeText(reference);
    options.title = ChartSafeText(DefaultChartTitle(name, reference));
  }
  if (!IsChartSafeText(options.title) || !IsChartSafeText(options.reference))
    outcome.broken = "a title or reference that is not drawable text";
  ChartInput input;
  std::string reason;
  ClearArithmeticFaults();
  if (ChartInputOf(options, input, reason, nullptr, 1) != 0) return outcome;  // a run-time error, reported
  const ChartFont* font = Font();
  if (font == nullptr) return outcome;
  ChartLayout layout = LayOutChart(input, font->Measure());
  std::string svg;
  if (!RenderChart(layout, ChartFormat::kSvg, *font, options.title, svg, problem)) {
    outcome.broken = "cairo refused to draw the chart";
    return outcome;
  }
  xmlDocPtr doc = xmlReadMemory(svg.data(), static_cast<int>(svg.size()), "chart.svg", nullptr,
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_HUGE);
  if (doc == nullptr) outcome.broken = "an SVG that is not well-formed XML";
  xmlFreeDoc(doc);
  return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::TrapIfBroken(DrawChart(std::string_view(reinterpret_cast<const char*>(data), size)));
  return 0;
}
