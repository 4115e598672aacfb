/*
 * Checks the words of a command line against the options registered with CLI11 and hands them to
 * CLI11 only when no mistake is found. ParseWords goes once from left to right, moves from the
 * program to a command when it meets its name, and rebuilds the words in a form CLI11 reads
 * without ambiguity. It keeps the first problem but goes on, so that a later --help still counts.
 * The name helpers suggest a near option or command for a slip, and the remaining functions
 * register options and write messages in one style for the commands.
 */
#include "app/cli/command_line.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>

#include "app/sources/builtin_catalogue.h"
#include "app/output/exit_codes.h"

namespace {

bool IsHelpWord(const std::string& word) { return word == "-h" || word == "--help"; }

// The option of `command` called `name` ("--period"), or nullptr.
CLI::Option* FindOption(CLI::App& command, const std::string& name) {
  // CLI11 stores long names without their dashes, so these are put back before comparing. Short
  // names are not searched.
  for (CLI::Option* option : command.get_options())
    for (const std::string& long_name : option->get_lnames())
      if ("--" + long_name == name) return option;
  return nullptr;
}

std::vector<std::string> OptionNames(CLI::App& command) {
  std::vector<std::string> names;
  for (CLI::Option* option : command.get_options())
    for (const std::string& long_name : option->get_lnames()) names.push_back("--" + long_name);
  return names;
}

CLI::App* FindCommand(CLI::App& program, const std::string& name) {
  // The empty filter asks for every registered subcommand. The form without an argument gives only
  // those already parsed, which is none at this stage.
  for (CLI::App* command : program.get_subcommands({}))
    if (command->get_name() == name) return command;
  return nullptr;
}

std::vector<std::string> CommandNames(CLI::App& program) {
  std::vector<std::string> names;
  for (CLI::App* command : program.get_subcommands({})) names.push_back(command->get_name());
  return names;
}

std::string UnknownOption(CLI::App& command, const std::string& name) {
  // Only options of this command are candidates, so an option that belongs to another command is
  // not suggested.
  std::string nearest = NearestName(name, OptionNames(command));
  if (nearest.empty()) return "unknown option " + name;
  return "unknown option " + name + "; did you mean " + nearest + "?";
}

std::string UnexpectedWord(CLI::App& program, CLI::App& command, const std::string& word) {
  // Command names are suggested only while no command has been chosen; after one, a stray word is
  // simply unexpected.
  if (&command == &program) {
    std::string nearest = NearestName(word, CommandNames(program));
    if (!nearest.empty()) return "unknown command " + word + "; did you mean " + nearest + "?";
    // A word where a command goes: the commands there are.
    std::string commands;
    for (const std::string& name : CommandNames(program)) commands += (commands.empty() ? "" : ", ") + name;
    return "unknown command '" + word + "' (the commands: " + commands + ")";
  }
  return "unexpected argument '" + word + "'";
}

// Optimal string alignment distance: insertions, deletions, changes and
// swaps of two neighbours each count one.
size_t EditDistance(const std::string& a, const std::string& b) {
  // d[i][j] is the cost of turning the first i letters of `a` into the first j letters of `b`; the
  // last cell is the answer.
  std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
  // Against an empty string the cost is one deletion per letter here and one insertion per letter
  // in the next loop.
  for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (size_t i = 1; i <= a.size(); ++i)
    for (size_t j = 1; j <= b.size(); ++j) {
      size_t change = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + change});
      // The swap case looks two letters back, hence the tests on i and j. For "--stpe" and
      // "--step" it reaches d[4][4] + 1 = 1, where two changes would cost 2.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  return d[a.size()][b.size()];
}

}  // namespace

// Tells an option given with an empty value from one left out, which the text alone cannot. CLI11
// counts while parsing, so the answer holds only afterwards.
bool TextOption::Given() const { return option != nullptr && option->count() > 0; }

// Takes the first long name, so an option that was registered must have one.
std::string TextOption::Name() const { return option == nullptr ? "" : "--" + option->get_lnames()[0]; }

CLI::Option* AddTextOption(CLI::App& app, const std::string& name, TextOption& target,
                           const std::string& value_name, const std::string& description) {
  // CLI11 keeps a reference to target.text and writes to it when parsing, so `target` must neither
  // move nor end before then.
  target.option = app.add_option(name, target.text, description)->type_name(value_name);
  return target.option;
}

void SetUpProgram(CLI::App& program) {
  program.name("orbitplot");
  program.get_formatter()->column_width(26);
  // Registered without a variable: ParseWords recognises the word itself, and the entry serves the
  // help and the suggestions.
  program.add_flag("--version")->description("the version, and the displays this build has");
}

CLI::App* AddCommand(CLI::App& program, const std::string& name, const std::string& description) {
  CLI::App* command = program.add_subcommand(name, description);
  command->add_flag("--version")->description("the version, and the displays this build has");
  return command;
}

std::string CommandTitle(const CLI::App& command) {
  // Only the program has no parent. The recursion ends there and the names are joined on the way
  // back.
  if (command.get_parent() == nullptr) return command.get_name();
  return CommandTitle(*command.get_parent()) + " " + command.get_name();
}

ParsedWords ParseWords(CLI::App& program, const std::vector<std::string>& args) {
  ParsedWords parsed;
  parsed.command = &program;
  std::vector<std::string> words;  // what CLI11 parses, values joined to their options
  // How often each option came, under its name with dashes; used for the "given twice" test and
  // passed to ImplyBuiltInCatalogue.
  std::map<std::string, int> seen;
  for (size_t k = 0; k < args.size(); ++k) {
    const std::string& arg = args[k];
    // Help and version words are noted and dropped, so CLI11 does not see them and the words after
    // them are still checked.
    if (IsHelpWord(arg)) {
      parsed.help = true;
      continue;
    }
    if (arg == "--version") {
      parsed.version = true;
      continue;
    }
    // A lone "-" is too short to be an option and is treated as a plain word further down.
    if (arg.size() > 1 && arg[0] == '-') {
      size_t equals = arg.find('=');
      std::string name = arg.substr(0, equals);
      // A word with one dash is not looked up and so counts as unknown. The lookup uses the
      // command reached so far, so an option before the command's name must belong to the program.
      CLI::Option* option = arg.compare(0, 2, "--") == 0 ? FindOption(*parsed.command, name) : nullptr;
      if (option == nullptr) {
        // The first problem is the one reported. The scan continues only to find a later --help or
        // --version, which clears it.
        if (parsed.problem.empty()) parsed.problem = UnknownOption(*parsed.command, name);
        continue;
      }
      std::string value;
      // An expected maximum of 0 marks a flag, which takes no value.
      if (option->get_expected_max() == 0) {
        if (equals != std::string::npos && parsed.problem.empty())
          parsed.problem = name + " takes no value";
      } else if (equals != std::string::npos) {
        value = arg.substr(equals + 1);
      } else if (k + 1 < args.size() && !(args[k + 1].size() > 2 && args[k + 1].compare(0, 2, "--") == 0) &&
                 !IsHelpWord(args[k + 1])) {
        // The next word is used unless it is a help word or begins with "--" and has more after
        // it. So "-16:42:58", "-" and a bare "--" are values, while "--period --node" leaves
        // --period without one. Moving k keeps the value from being checked as a word.
        value = args[++k];
      } else {
        if (parsed.problem.empty()) parsed.problem = name + " needs a value";
        continue;
      }
      // Options that gather their values (--fix NAME=VALUE) may come again.
      bool gathers = option->get_multi_option_policy() == CLI::MultiOptionPolicy::TakeAll;
      // Testing for exactly 2 reports a repeat once, however many more follow.
      if (++seen[name] == 2 && !gathers && parsed.problem.empty()) parsed.problem = name + " given twice";
      if (option->get_expected_max() == 0) {
        words.push_back(name);
      } else if (value.empty()) {
        // CLI11 reads "--name=" as a value missing; the command says what
        // an empty value means for it.
        words.push_back(name);
        words.push_back("");
      } else {
        // Joined by '=', a value that begins with a minus sign cannot be taken by CLI11 for an
        // option.
        words.push_back(name + "=" + value);
      }
      continue;
    }
    if (parsed.command == &program && words.empty()) {
      if (CLI::App* command = FindCommand(program, arg); command != nullptr) {
        // Options of the program before its command are taken as the
        // command's own only when it has them; none does today.
        parsed.command = command;
        words.push_back(arg);
        continue;
      }
    }
    if (parsed.problem.empty()) parsed.problem = UnexpectedWord(program, *parsed.command, arg);
  }
  // Help and version win over a slip elsewhere on the line, as users expect.
  if (parsed.help || parsed.version) {
    parsed.problem.clear();
    return parsed;
  }
  if (!parsed.problem.empty()) return parsed;
  // Works on the words while they are still in the order typed, so it must come before the
  // reversal. It is handed the problem too, which is why that is tested again.
  ImplyBuiltInCatalogue(*parsed.command, seen, words, parsed.problem);
  if (!parsed.problem.empty()) return parsed;
  std::reverse(words.begin(), words.end());  // CLI11 takes them last first
  try {
    // This fills the variables the options were registered with. On the earlier returns they keep
    // what they had before.
    program.parse(words);
  } catch (const CLI::ParseError& error) {
    parsed.problem = error.what();
  }
  return parsed;
}

bool IsWord(const std::string& text, const char* word) {
  // Only `text` is folded, and only A to Z, so `word` must be given in lower case. Both must end
  // together: "SKY" matches "sky", "sk" does not.
  size_t k = 0;
  for (; k < text.size() && word[k] != '\0'; ++k) {
    char c = text[k] >= 'A' && text[k] <= 'Z' ? static_cast<char>(text[k] - 'A' + 'a') : text[k];
    if (c != word[k]) return false;
  }
  return k == text.size() && word[k] == '\0';
}

std::string NearestName(const std::string& typed, const std::vector<std::string>& candidates) {
  // A prefix counts only if it fits exactly one name. The dashes count towards the three
  // characters needed. For the catalog command "--st" begins both --star and --strict, so the
  // distances decide: --star is 2 away and wins, --strict is 4 away.
  std::string prefix_of;
  int prefixes = 0;
  for (const std::string& name : candidates)
    if (typed.size() >= 3 && name.size() > typed.size() && name.compare(0, typed.size(), typed) == 0) {
      prefix_of = name;
      ++prefixes;
    }
  if (prefixes == 1) return prefix_of;
  std::string best;
  // One more than the largest distance allowed, so the first acceptable name is always taken. The
  // strict comparison below keeps the earlier of two equally near names.
  size_t best_distance = 3;
  for (const std::string& name : candidates) {
    // The length tested next includes an option's dashes: "--csv" has 5 characters and allows one
    // slip, "--star" has 6 and allows two.
    size_t distance = EditDistance(typed, name);
    // Short names are one letter off at most, or everything would be near.
    size_t allowed = name.size() <= 5 ? 1 : 2;
    if (distance <= allowed && distance < best_distance) {
      best = name;
      best_distance = distance;
    }
  }
  return best;
}

int WriteInformation(const std::string& text) {
  std::fputs(text.c_str(), stdout);
  // The flush brings out errors the buffer was hiding, and ferror keeps one from the write before
  // it.
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return kExitOk;
  // A reader that went away is the usual end of a pipeline: nothing to say.
  if (errno != EPIPE) std::fprintf(stderr, "orbitplot: cannot write the output: %s\n", std::strerror(errno));
  // A closed pipe is silent but still returns this code.
  return kExitCannotWrite;
}

int CommandLineProblem(const CLI::App& command, const std::string& problem) {
  std::string title = CommandTitle(command);
  // The title appears twice, so for the catalog command the second line reads "(orbitplot catalog
  // --help lists the options)".
  std::fprintf(stderr, "%s: %s\n(%s --help lists the options)\n", title.c_str(), problem.c_str(),
               title.c_str());
  return kExitUsage;
}

std::string MissingOptionsText(const std::vector<std::string>& names, const std::string& note) {
  std::string text = "missing ";
  for (size_t k = 0; k < names.size(); ++k) {
    // The separator goes before each name but the first and is " and " before the last: one name
    // has none, two give "A and B", three "A, B and C".
    if (k > 0) text += k + 1 == names.size() ? " and " : ", ";
    text += names[k];
  }
  if (!note.empty()) text += " " + note;
  return text;
}
