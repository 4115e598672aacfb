/*
 * Declares the whole command line to CLI11, has ParseWords check and parse it, and runs the one
 * command it names, or the interactive run when it names none. Each command has a words struct
 * that parsing fills, a Read function that turns the words into options or a problem, and a Run
 * function whose result is the exit code. Help and version are answered first, then a problem in
 * the words, and only then are a command's values read. The interactive run settles its options
 * and reads the observations before graphics are configured and questions asked.
 */
#include "app/cli/cli.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <string>

#include "app/sources/builtin_catalogue.h"
#include "app/commands/catalog_cmd.h"
#include "app/commands/chart_cmd.h"
#include "app/cli/command_line.h"
#include "app/run/display_options.h"
#include "app/commands/ephemeris_cmd.h"
#include "app/commands/fit_cmd.h"
#include "app/commands/masses_cmd.h"
#include "app/commands/corner_cmd.h"
#include "app/commands/sample_cmd.h"
#include "app/run/orbitplot.h"
#include "app/sources/observations_file.h"
#include "app/commands/plot_cmd.h"
#include "app/commands/residuals_cmd.h"
#include "catalog/epochs.h"
#include "platform/console.h"
#include "platform/display.h"
#include "platform/graph.h"
#include "app/output/exit_codes.h"
#include "app/sources/now.h"

#ifndef ORBITPLOT_VERSION
#define ORBITPLOT_VERSION "dev"
#endif

namespace {

const char kProgramDescription[] =
    "orbitplot computes and animates the apparent orbit of a visual binary star.\n"
    "Without a command: the interactive run, fourteen questions on the console, then\n"
    "the plot.";

const char kProgramFooter[] =
    "orbitplot COMMAND --help gives the options of a command: ephemeris, plot,\n"
    "chart, residuals, catalog, fit, masses, sample, corner.\n"
    "\n"
    "Exit codes: 0 done, 1 graphics could not start, 2 bad command line, 3 input\n"
    "ended during the dialogue, 4 a file cannot be written, 106 a reply that is not\n"
    "a number, 200/205/207 run-time error, 255 Ctrl-C.";

std::string VersionText() {
  return std::string("orbitplot ") + ORBITPLOT_VERSION + "\ndisplays: " + BuiltDisplays() + "\n" +
         BuiltInCatalogueText() + "\n";
}

// Warnings go to standard error, so they do not mix with results on standard output. Each line
// starts with the command's title, such as "orbitplot fit: ".
void WriteWarnings(const CLI::App& command, const Warnings& warnings) {
  std::string title = CommandTitle(command);
  for (const std::string& warning : warnings)
    std::fprintf(stderr, "%s: %s\n", title.c_str(), warning.c_str());
}

}  // namespace

int OrbitplotMain(const std::vector<std::string>& args) {
  CLI::App program(kProgramDescription);
  SetUpProgram(program);
  program.footer(kProgramFooter);
  // CLI11 keeps references to the variables options are registered with and writes to them while
  // parsing. This struct and the words structs below therefore live in this function, until their
  // values have been read.
  DisplayWords display;
  AddDisplayOptions(program, display);
  bool table = false, csv = false;
  program.add_flag("--table", table, "after the plot, write the epochs shown as the\nephemeris table");
  program.add_flag("--csv", csv, "the table as CSV");
  TextOption observations;
  AddTextOption(program, "--observations", observations, "FILE",
                "measurements drawn on the plot as crosses with\ntheir O - C lines");
  EphemerisWords ephemeris_words;
  // The pointer identifies the command: ParseWords returns the same one in parsed.command, and the
  // tests below compare addresses, not names.
  CLI::App* ephemeris = AddEphemerisCommand(program, ephemeris_words);
  PlotWords plot_words;
  CLI::App* plot = AddPlotCommand(program, plot_words);
  ChartWords chart_words;
  CLI::App* chart = AddChartCommand(program, chart_words);
  ResidualsWords residuals_words;
  CLI::App* residuals = AddResidualsCommand(program, residuals_words);
  CatalogWords catalog_words;
  CLI::App* catalog = AddCatalogCommand(program, catalog_words);
  FitWords fit_words;
  CLI::App* fit = AddFitCommand(program, fit_words);
  MassesWords masses_words;
  CLI::App* masses = AddMassesCommand(program, masses_words);
  SampleWords sample_words;
  CLI::App* sample = AddSampleCommand(program, sample_words);
  CornerWords corner_words;
  CLI::App* corner = AddCornerCommand(program, corner_words);

  // Needs every command and option registered beforehand, because it checks the words against what
  // CLI11 holds at this point.
  ParsedWords parsed = ParseWords(program, args);
  // A command's own help is given the program's name as a prefix, so that its usage line shows
  // both words.
  if (parsed.help)
    return WriteInformation(parsed.command == &program ? program.help() : parsed.command->help("orbitplot"));
  if (parsed.version) return WriteInformation(VersionText());
  // Reported under the command the words had reached, so the hint names the --help that lists the
  // right options.
  if (!parsed.problem.empty()) return CommandLineProblem(*parsed.command, parsed.problem);

  if (parsed.command == ephemeris) {
    EphemerisOptions options;
    std::string problem;
    Warnings warnings;
    // The words were well formed; this reads what their values mean. On false nothing has run, and
    // the problem is the only message.
    if (!ReadEphemerisOptions(ephemeris_words, options, problem, warnings))
      return CommandLineProblem(*ephemeris, problem);
    // Written before the command runs, so warnings appear ahead of its output and are seen even if
    // the run fails.
    WriteWarnings(*ephemeris, warnings);
    return RunEphemeris(options);
  }

  if (parsed.command == residuals) {
    ResidualsOptions options;
    std::string problem;
    Warnings warnings;
    if (!ReadResidualsOptions(residuals_words, options, problem, warnings))
      return CommandLineProblem(*residuals, problem);
    WriteWarnings(*residuals, warnings);
    return RunResiduals(options);
  }

  if (parsed.command == plot) {
    PlotOptions options;
    std::string problem;
    Warnings warnings;
    // The current epoch is taken here and passed in, so the reader gets it as an argument, as the
    // chart reader does below.
    if (!ReadPlotOptions(plot_words, NowBesselianYear(), options, problem, warnings))
      return CommandLineProblem(*plot, problem);
    WriteWarnings(*plot, warnings);
    return RunPlot(options);
  }

  if (parsed.command == chart) {
    ChartOptions options;
    std::string problem;
    Warnings warnings;
    if (!ReadChartOptions(chart_words, NowBesselianYear(), options, problem, warnings))
      return CommandLineProblem(*chart, problem);
    WriteWarnings(*chart, warnings);
    return RunChart(options);
  }

  if (parsed.command == catalog) {
    CatalogOptions options;
    std::string problem;
    // The catalog and corner readers have no warnings to hand back, so their branches go straight
    // from reading to running.
    if (!ReadCatalogOptions(catalog_words, options, problem)) return CommandLineProblem(*catalog, problem);
    return RunCatalog(options);
  }

  if (parsed.command == masses) {
    MassesOptions options;
    std::string problem;
    Warnings warnings;
    if (!ReadMassesOptions(masses_words, options, problem, warnings)) return CommandLineProblem(*masses, problem);
    WriteWarnings(*masses, warnings);
    return RunMasses(options);
  }

  if (parsed.command == fit) {
    FitOptions options;
    std::string problem;
    Warnings warnings;
    if (!ReadFitOptions(fit_words, options, problem, warnings)) return CommandLineProblem(*fit, problem);
    WriteWarnings(*fit, warnings);
    return RunFit(options);
  }

  if (parsed.command == sample) {
    SampleOptions options;
    std::string problem;
    Warnings warnings;
    if (!ReadSampleOptions(sample_words, options, problem, warnings)) return CommandLineProblem(*sample, problem);
    WriteWarnings(*sample, warnings);
    return RunSample(options);
  }

  if (parsed.command == corner) {
    CornerOptions options;
    std::string problem;
    if (!ReadCornerOptions(corner_words, options, problem)) return CommandLineProblem(*corner, problem);
    return RunCorner(options);
  }

  // Reached only when no command was named: what remains is the interactive run with the program's
  // own options.
  GraphOptions graph;
  RunOptions run;
  std::string problem;
  if (!ReadDisplayOptions(display, graph, run.view, problem))
    return CommandLineProblem(program, problem);
  // --csv only chooses the row style of the table, so without --table it would have no effect. It
  // is refused before any question is asked.
  if (csv && !table) return CommandLineProblem(program, "--csv needs --table");
  // Captured by reference, so the hook can leave its result here for the end of this function. It
  // stays kExitOk when no table is asked for. `format` is captured by value because it ends with
  // the block below.
  int table_code = kExitOk;
  if (table) {
    RowFormat format{csv ? RowStyle::kCsv : RowStyle::kTable, EpochFormat::kYear};
    run.after_graphics = [&table_code, format](const RunState& state, long long passes) {
      table_code = WriteTableOfRun(state, passes, format);
    };
  }
  // Declared outside the block because run.observations points to it for the whole of
  // RunOrbitplot.
  ObservationsRead read;
  if (observations.Given()) {
    // An empty name and "-" are told apart for the message: the first is a missing value, the
    // second would compete with the answers for standard input.
    if (observations.text.empty() || observations.text == "-")
      return CommandLineProblem(program, observations.text.empty()
                                             ? "--observations needs a file name"
                                             : "--observations cannot read standard input, which "
                                               "the interactive run reads its answers from");
    // Before the questions, so that a file that cannot be used costs no
    // answers.
    if (!ReadObservationsFile(observations.text, StarRule(), "orbitplot", read, problem)) {
      // The command line itself was well formed, so the hint to --help is left out, though the
      // exit code is the same as for a bad option.
      std::fprintf(stderr, "orbitplot: %s\n", problem.c_str());
      return kExitUsage;
    }
    run.observations = &read;
  }
  // Comes after the last check that can refuse the command line, and before the run that uses
  // these settings.
  ConfigureGraphics(graph);
  int code = RunOrbitplot(TheConsole(), run);
  // The codes have an order: a failed run hides a failed table, and a failed table hides
  // unreadable rows. With two bad rows and a table that cannot be written, the table's code is
  // returned.
  if (code != kExitOk) return code;
  if (table_code != kExitOk) return table_code;
  return read.failed > 0 ? kExitSomeRowsFailed : kExitOk;
}
