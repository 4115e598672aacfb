// The command line of every command, on CLI11.
//
// Each command registers its options with CLI11, which keeps the table of
// options, writes the help, splits --name=value and dispatches to the
// command. Before CLI11 parses, CheckArguments walks the words once against
// that same table so that every mistake gets a message that says what to do:
// a value that is missing is named ("--period needs a value") even when the
// next word is another option, an option given twice is refused, a flag
// written with a value is refused (CLI11 would take --csv=0 as "off"), an
// unknown option gets the nearest known one, and a value that begins with a
// minus sign (-16:42:58, -.5, - for standard input) is always a value.
//
// Values with the program's own grammar (units, epochs, angles) are kept as
// text and read right after parsing, with their own messages.
//
// CLI11 is named here, not included: a file that registers or reads options
// includes <CLI/CLI.hpp> itself (every file that includes it builds CLI11's
// validators anew, some seconds of compiling each).
#pragma once

#include <string>
#include <vector>

namespace CLI {
class App;
class Option;
}  // namespace CLI

// An option whose value is read by the program's own grammar after parsing.
struct TextOption {
  std::string text;
  CLI::Option* option = nullptr;

  bool Given() const;
  // "--period"
  std::string Name() const;
};

// Registers "--name VALUE" on `app` into `target`.
CLI::Option* AddTextOption(CLI::App& app, const std::string& name, TextOption& target,
                           const std::string& value_name, const std::string& description);

// A new command line: the program's name and what it does; help on -h and
// --help, and --version, on this and every subcommand added through
// AddCommand.
void SetUpProgram(CLI::App& program);
CLI::App* AddCommand(CLI::App& program, const std::string& name, const std::string& description);

// "orbitplot" or "orbitplot ephemeris".
std::string CommandTitle(const CLI::App& command);

// What the words asked for.
struct ParsedWords {
  CLI::App* command = nullptr;  // the program itself or one of its commands
  bool help = false;            // -h or --help: the command's usage
  bool version = false;         // --version
  std::string problem;          // why the words cannot be used; empty when they can
};

// Checks `args` (the words after the program's name) against the options of
// `program` and its commands, then parses them with CLI11 into the targets
// the options were registered with.
ParsedWords ParseWords(CLI::App& program, const std::vector<std::string>& args);

// Whether `text` is `word` in any case ("JD", "Sky" and "NONE" are the
// words of their options): how the values of enumerated options are read.
bool IsWord(const std::string& text, const char* word);

// The name among `candidates` that `typed` is most likely a slip for: a
// prefix of exactly one of them, or one or two letters off (a letter missing,
// added, changed or two swapped); empty when none is that close.
std::string NearestName(const std::string& typed, const std::vector<std::string>& candidates);

// Writes the help or the version on standard output: 0, or 4 with a message
// when it cannot be written (a full disk, a closed output).
int WriteInformation(const std::string& text);

// Reports a bad command line of `command` on standard error: the problem,
// then where the options are listed. Returns exit code 2.
int CommandLineProblem(const CLI::App& command, const std::string& problem);

// "missing --period, --node and --step": all the options still needed, in
// one message.
std::string MissingOptionsText(const std::vector<std::string>& names, const std::string& note);
