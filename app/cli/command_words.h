// The words of one command parsed as the program parses them, for the
// commands' own parsers of tests and fuzzers.
#pragma once

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

#include "app/cli/command_line.h"

// Parses the words after the command's `name` as the program would, for
// tests and fuzzers: `add` registers the command's options into its Words,
// `read` turns them into its Options (which have a `help` member, set for
// -h, --help and --version). False with `problem` as the program says it.
template <class Words, class Options>
bool ParseCommandWords(const std::string& name, const std::vector<std::string>& args,
                       CLI::App* (*add)(CLI::App&, Words&),
                       bool (*read)(const Words&, Options&, std::string&, std::vector<std::string>&),
                       Options& options, std::string& problem) {
  CLI::App program;
  SetUpProgram(program);
  Words words;
  add(program, words);
  std::vector<std::string> all = {name};
  all.insert(all.end(), args.begin(), args.end());
  ParsedWords parsed = ParseWords(program, all);
  options = Options();
  if (parsed.help || parsed.version) {
    options.help = true;
    return true;
  }
  if (!parsed.problem.empty()) {
    problem = parsed.problem;
    return false;
  }
  std::vector<std::string> warnings;
  return read(words, options, problem, warnings);
}
