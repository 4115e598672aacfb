// What `make install` puts on a machine: the program, its manual page and
// its bash completion. The manual page lints clean, the install puts the
// three files under DESTDIR and PREFIX, every option the help texts print is
// in the manual page and the completion, and the completion, sourced in
// bash, offers what each word calls for.
#include <gtest/gtest.h>

#include <elf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "support.h"

namespace {

const std::string kSource = ORBITPLOT_SOURCE_DIR;
const std::string kManPage = kSource + "/docs/orbitplot.1";
const std::string kCompletion = kSource + "/completion/orbitplot.bash";

// Standard output and standard error of a shell command, together.
CommandResult ShellWithErrors(const std::string& command) {
  return Shell("sh -c '" + command + " 2>&1'");
}

// The `--name` words of a text, in the order met, each once.
std::vector<std::string> OptionWords(const std::string& text) {
  static const std::regex option("--[a-z][a-z0-9-]*");
  std::vector<std::string> words;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), option);
       it != std::sregex_iterator(); ++it) {
    std::string word = it->str();
    while (word.back() == '-') word.pop_back();  // "--step-" at a line's end
    if (std::find(words.begin(), words.end(), word) == words.end()) words.push_back(word);
  }
  return words;
}

// The manual page's source as it reads: roff's "\-" is a minus.
std::string ManPageText() {
  std::string text = ReadWholeFile(kManPage);
  for (size_t at; (at = text.find("\\-")) != std::string::npos;) text.replace(at, 2, "-");
  return text;
}

// True when `command` (empty for the interactive run) says that `option` is
// not one of its options: the help's "--name VALUE" is no option.
bool RefusedAsUnknown(const std::vector<std::string>& command, const std::string& option) {
  std::vector<std::string> args = command;
  args.push_back(option);
  RunResult r = RunOrbitplotBinary(args, "");
  for (const std::string& line : SplitLines(r.err)) {
    if (line.find("unknown option") == std::string::npos) continue;
    std::vector<std::string> named = OptionWords(line);
    if (std::find(named.begin(), named.end(), option) != named.end()) return true;
  }
  return false;
}

// The options that `command --help` prints, from one run of it: those of
// its table (a line "  -h,--help ..." or "  --orb6 FILE ...": the parser
// lists what it takes), and those its text names that the command does not
// refuse as unknown (one run each: a text's "--out" may be another
// command's).
std::vector<std::string> HelpOptions(const std::vector<std::string>& command) {
  std::vector<std::string> args = command;
  args.push_back("--help");
  RunResult r = RunOrbitplotBinary(args, "");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  std::vector<std::string> table;
  for (const std::string& line : SplitLines(r.out)) {
    if (line.rfind("  -", 0) != 0) continue;  // wrapped text stands deeper
    std::string names = line.substr(2, line.find(' ', 2) - 2);
    for (const std::string& word : OptionWords(names)) table.push_back(word);
  }
  EXPECT_FALSE(table.empty()) << r.out;
  std::vector<std::string> options;
  for (const std::string& word : OptionWords(r.out)) {
    bool listed = std::find(table.begin(), table.end(), word) != table.end();
    if (listed || !RefusedAsUnknown(command, word)) options.push_back(word);
  }
  return options;
}

// ---------------------------------------------------------------------------
// The manual page

struct Linter {
  const char* program;
  const char* command;  // the page's path follows
};

const Linter kLinters[] = {
    {"groff", "groff -ww -z -man"},
    {"mandoc", "mandoc -T lint -W style"},
};

TEST(ManualPage, LintsClean) {
  for (const Linter& linter : kLinters) {
    SCOPED_TRACE(linter.command);
    if (!ProgramInstalled(linter.program)) {
      ADD_FAILURE() << linter.program << " is not installed (scripts/deps.sh test installs it)";
      continue;
    }
    CommandResult r = ShellWithErrors(std::string(linter.command) + " " + kManPage);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, "");
  }
}

// The lint above would pass as well if the linter's complaints never reached
// it: a page with a fault must be complained of.
TEST(ManualPage, TheLintSeesAFault) {
  std::string page = TempPath("faulty.1");
  std::ofstream(page) << ".TH FAULTY 1\n.SH NAME\nfaulty \\- a page\n.XY undefined macro\n"
                      << "\\*[nostring] and \\(qq\n";
  for (const Linter& linter : kLinters) {
    SCOPED_TRACE(linter.command);
    if (!ProgramInstalled(linter.program)) continue;  // said by LintsClean
    CommandResult r = ShellWithErrors(std::string(linter.command) + " " + page);
    EXPECT_NE(r.out, "");
  }
}

// ---------------------------------------------------------------------------
// cmake --install into a staging directory

bool IsExecutableFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & S_IXUSR);
}

TEST(Install, PutsTheProgramItsPageAndItsCompletionUnderDestdirAndPrefix) {
  const std::string destdir = TempPath("stage");
  const std::string prefix = "/opt/orbitplot";
  CommandResult r = ShellWithErrors("DESTDIR=" + destdir + " " + ORBITPLOT_CMAKE + " --install " +
                                    ORBITPLOT_BUILD_DIR + " --prefix " + prefix);
  ASSERT_EQ(r.status, 0) << r.out;

  const std::string root = destdir + prefix;
  EXPECT_TRUE(IsExecutableFile(root + "/bin/orbitplot"));
  EXPECT_EQ(ReadWholeFile(root + "/share/man/man1/orbitplot.1"), ReadWholeFile(kManPage));
  EXPECT_EQ(ReadWholeFile(root + "/share/bash-completion/completions/orbitplot"),
            ReadWholeFile(kCompletion));
  // Nothing lands outside DESTDIR's prefix.
  CommandResult outside = Shell("find " + destdir + " -mindepth 1 -maxdepth 1");
  EXPECT_EQ(outside.out, destdir + "/opt\n");

  CommandResult version = ShellWithErrors(root + "/bin/orbitplot --version");
  EXPECT_EQ(version.status, 0) << version.out;
  EXPECT_EQ(version.out.rfind("orbitplot ", 0), 0u) << version.out;
}

// The names of the sections of the ELF file at `path` ("" names none when
// the file is no 64-bit ELF file).
std::set<std::string> ElfSections(const std::string& path) {
  std::string bytes = ReadWholeFile(path);
  std::set<std::string> names;
  Elf64_Ehdr header;
  if (bytes.size() < sizeof header || bytes.compare(0, SELFMAG, ELFMAG) != 0 ||
      bytes[EI_CLASS] != ELFCLASS64)
    return names;
  std::memcpy(&header, bytes.data(), sizeof header);
  auto section = [&](size_t k) {
    Elf64_Shdr s{};
    size_t at = header.e_shoff + k * header.e_shentsize;
    if (at + sizeof s <= bytes.size()) std::memcpy(&s, bytes.data() + at, sizeof s);
    return s;
  };
  Elf64_Shdr strings = section(header.e_shstrndx);
  for (size_t k = 0; k < header.e_shnum; ++k) {
    size_t at = strings.sh_offset + section(k).sh_name;
    if (at < bytes.size()) names.insert(std::string(bytes.c_str() + at));
  }
  return names;
}

// `make install` strips: the program and its display modules keep no
// debugging information, and the program found where it was put reads the
// catalogue installed with it.
TEST(Install, StrippedTheProgramAndItsModulesAndInstallsTheCatalogue) {
  const std::string root = TempPath("stripped");
  CommandResult r = ShellWithErrors(std::string(ORBITPLOT_CMAKE) + " --install " +
                                    ORBITPLOT_BUILD_DIR + " --prefix " + root + " --strip");
  ASSERT_EQ(r.status, 0) << r.out;
  ASSERT_TRUE(ElfSections(std::string(ORBITPLOT_BUILD_DIR) + "/orbitplot").count(".debug_info"))
      << "the build itself has debugging information, or the check sees no sections";
  std::vector<std::string> binaries = {root + "/bin/orbitplot"};
  CommandResult modules = Shell("ls " + root + "/lib/orbitplot");
  for (const std::string& name : SplitLines(modules.out))
    if (!name.empty()) binaries.push_back(root + "/lib/orbitplot/" + name);
  for (const std::string& binary : binaries) {
    std::set<std::string> sections = ElfSections(binary);
    EXPECT_TRUE(sections.count(".text")) << binary;
    EXPECT_FALSE(sections.count(".debug_info")) << binary << " keeps its debugging information";
    EXPECT_FALSE(sections.count(".symtab")) << binary << " keeps its symbol table";
  }
  EXPECT_EQ(ReadWholeFile(root + "/share/orbitplot/orb6-formatted-2024.txt"),
            ReadWholeFile(kSource + "/tests/data/orb6/orb6-formatted-2024.txt"));

  // Run from elsewhere, the installed program takes its own catalogue.
  CommandResult sirius = ShellWithErrors("cd / && " + root +
                                         "/bin/orbitplot ephemeris --star HD48915 --at 2026");
  EXPECT_EQ(sirius.status, 0) << sirius.out;
  EXPECT_NE(sirius.out.find("of " + root + "/bin/../share/orbitplot/orb6-formatted-2024.txt"),
            std::string::npos)
      << sirius.out;
  CommandResult version = ShellWithErrors(root + "/bin/orbitplot --version");
  EXPECT_NE(version.out.find("catalogue: the 2024 copy of the Sixth Orbit Catalog"),
            std::string::npos)
      << version.out;
}

// ---------------------------------------------------------------------------
// The options of the help texts, documented

struct Command {
  std::string name;
  std::vector<std::string> words;  // after "orbitplot"
};

// The interactive run and every command that `orbitplot --help` lists, so
// that a new command is checked as soon as it is there.
std::vector<Command> CommandsOfTheHelp() {
  std::vector<Command> commands = {{"the interactive run", {}}};
  RunResult r = RunOrbitplotBinary({"--help"}, "");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  bool listed = false;
  for (const std::string& line : SplitLines(r.out)) {
    if (line.rfind("Subcommands:", 0) == 0) {
      listed = true;
    } else if (listed && line.rfind("  ", 0) == 0) {
      std::string name = line.substr(2, line.find(' ', 2) - 2);
      commands.push_back({name, {name}});
    } else if (listed) {
      break;
    }
  }
  EXPECT_GT(commands.size(), 2u) << r.out;
  return commands;
}

TEST(Documentation, EveryOptionOfTheHelpIsInTheManualPageAndTheCompletion) {
  std::vector<std::string> in_page = OptionWords(ManPageText());
  std::vector<std::string> in_completion = OptionWords(ReadWholeFile(kCompletion));
  for (const Command& command : CommandsOfTheHelp()) {
    SCOPED_TRACE(command.name);
    std::vector<std::string> options = HelpOptions(command.words);
    // An empty list would check nothing.
    EXPECT_FALSE(options.empty());
    for (const std::string& option : options) {
      EXPECT_NE(std::find(in_page.begin(), in_page.end(), option), in_page.end())
          << option << " is not in docs/orbitplot.1";
      EXPECT_NE(std::find(in_completion.begin(), in_completion.end(), option),
                in_completion.end())
          << option << " is not in completion/orbitplot.bash";
    }
  }
}

// ---------------------------------------------------------------------------
// The completion, driven as bash drives it

// Calls _orbitplot as bash does on TAB after `words` (the last one is the
// word under the cursor; "=" is one of bash's word breaks, so "--view=s" is
// "--view" "=" "s"), in `dir`; returns the words offered, sorted.
std::set<std::string> Offered(const std::vector<std::string>& words, const std::string& dir) {
  std::string script = TempPath("complete.sh");
  std::ofstream out(script);
  out << "source '" << kCompletion << "' || exit 9\n"
      << "cd '" << dir << "' || exit 9\n"
      << "COMP_WORDS=(";
  for (std::string word : words) {
    // Each word in single quotes, a quote in it as '\''.
    for (size_t at = word.find('\''); at != std::string::npos; at = word.find('\'', at + 4))
      word.replace(at, 1, "'\\''");
    out << " '" << word << "'";
  }
  out << " )\nCOMP_CWORD=" << words.size() - 1 << "\nCOMPREPLY=()\n"
      << "_orbitplot\nprintf '%s\\n' \"${COMPREPLY[@]}\"\n";
  out.close();
  CommandResult r = Shell("bash --norc --noprofile " + script);
  EXPECT_EQ(r.status, 0) << r.out;
  std::set<std::string> offered;
  for (const std::string& line : SplitLines(r.out))
    if (!line.empty()) offered.insert(line);
  return offered;
}

struct CompletionCase {
  std::vector<std::string> words;
  std::set<std::string> offered;
};

const std::vector<CompletionCase> kCompletionCases = {
    // commands
    {{"orbitplot", ""}, {"catalog", "chart", "corner", "ephemeris", "fit", "masses", "plot", "residuals", "sample"}},
    {{"orbitplot", "c"}, {"catalog", "chart", "corner"}},
    {{"orbitplot", "r"}, {"residuals"}},
    {{"orbitplot", "catalog", "--"}, {"--csv", "--help", "--orb6", "--ref", "--star", "--strict", "--version"}},
    {{"orbitplot", "e"}, {"ephemeris"}},
    {{"orbitplot", "ephemeris", "e"}, {}},
    // options of each command, an option given once only
    {{"orbitplot", "ephemeris", "--pe"}, {"--periastron", "--periastron-err", "--period", "--period-err"}},
    {{"orbitplot", "ephemeris", "--period", "10", "--pe"}, {"--periastron", "--periastron-err", "--period-err"}},
    {{"orbitplot", "ephemeris", "--period=10", "--pe"}, {"--periastron", "--periastron-err", "--period-err"}},
    {{"orbitplot", "ephemeris", "--e"},
     {"--eccentricity", "--eccentricity-err", "--elements", "--epoch-format", "--equinox"}},
    {{"orbitplot", "ephemeris", "--c"}, {"--csv"}},
    {{"orbitplot", "plot", "--d"}, {"--delay", "--display", "--draw-log"}},
    {{"orbitplot", "plot", "--erase", "--e"}, {"--eccentricity", "--elements", "--epoch-format"}},
    // the element errors plot refuses are not offered
    {{"orbitplot", "plot", "--period-"}, {}},
    {{"orbitplot", "--t"}, {"--table"}},
    {{"orbitplot", "ephemeris", "--csv", "--c"}, {}},
    {{"orbitplot", "--d"}, {"--display", "--draw-log"}},
    {{"orbitplot", "--display", "none", "--d"}, {"--draw-log"}},
    {{"orbitplot", "--pe"}, {}},
    {{"orbitplot", "--v"}, {"--version", "--view"}},
    // values
    {{"orbitplot", "--display", ""}, {"window", "terminal", "none"}},
    {{"orbitplot", "--display", "=", ""}, {"window", "terminal", "none"}},
    {{"orbitplot", "--display", "=", "te"}, {"terminal"}},
    {{"orbitplot", "--display=te"}, {"--display=terminal"}},
    {{"orbitplot", "--view", "="}, {"program", "sky"}},
    {{"orbitplot", "--view", "s"}, {"sky"}},
    {{"orbitplot", "ephemeris", "--epoch-format", ""}, {"year", "jd", "mjd", "iso"}},
    {{"orbitplot", "ephemeris", "--epoch-format", "=", "m"}, {"mjd"}},
    {{"orbitplot", "ephemeris", "--at", "n"}, {"now"}},
    // words in any case, as the program takes them; file names as typed
    {{"orbitplot", "--display", "TE"}, {"terminal"}},
    {{"orbitplot", "--display", "=", "No"}, {"none"}},
    {{"orbitplot", "--view=S"}, {"--view=sky"}},
    {{"orbitplot", "ephemeris", "--epoch-format", "M"}, {"mjd"}},
    {{"orbitplot", "ephemeris", "--at", "NO"}, {"now"}},
    {{"orbitplot", "sample", "--method", "MC"}, {"mcmc"}},
    {{"orbitplot", "sample", "--method", "A"}, {"auto"}},
    {{"orbitplot", "fit", "--fix", "Ec"}, {"eccentricity="}},
    {{"orbitplot", "--record", "O"}, {}},
    {{"orbitplot", "--screenshot", "s"}, {}},
    {{"orbitplot", "ephemeris", "--period", ""}, {}},
    // file names: a picture's and a recording's of their kind
    {{"orbitplot", "--screenshot", ""}, {"orbit.png", "SHOT.PNG", "runs"}},
    {{"orbitplot", "--record", ""}, {"orbit.gif", "runs"}},
    {{"orbitplot", "--record", "=", "o"}, {"orbit.gif"}},
    {{"orbitplot", "--draw-log", "o"}, {"orbit.png", "orbit.gif"}},
    {{"orbitplot", "--draw-log", ""},
     {"orbit.png", "orbit.gif", "SHOT.PNG", "list.csv", "fig.svg", "fig.pdf", "runs"}},
    {{"orbitplot", "ephemeris", "--elements", "l"}, {"list.csv"}},
    {{"orbitplot", "chart", "--out", ""}, {"orbit.png", "SHOT.PNG", "fig.svg", "fig.pdf", "runs"}},
    {{"orbitplot", "chart", "--s"}, {"--samples", "--seed", "--size", "--star"}},
    {{"orbitplot", "chart", "--epochs", "n"}, {"now"}},
    {{"orbitplot", "residuals", "--su"}, {"--summary"}},
    {{"orbitplot", "residuals", "--observations", "l"}, {"list.csv"}},
    {{"orbitplot", "--observations", "=", "l"}, {"list.csv"}},
    {{"orbitplot", "fit", "--observations", "l"}, {"list.csv"}},
    // fit: the elements --fix holds, and --fix once for each
    {{"orbitplot", "fit", "--fix", "e"}, {"eccentricity="}},
    {{"orbitplot", "fit", "--fix", "period=20", "--fi"}, {"--fix"}},
    {{"orbitplot", "ephemeris", "--elements", "=", ""},
     {"orbit.png", "orbit.gif", "SHOT.PNG", "list.csv", "fig.svg", "fig.pdf", "runs", "-"}},
};

std::string Joined(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& word : words) text += (text.empty() ? "" : " ") + word;
  return text;
}

TEST(Completion, OffersWhatEachWordCallsFor) {
  if (!ProgramInstalled("bash")) GTEST_SKIP() << "no bash";
  const std::string dir = TempPath("files");
  ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
  ASSERT_EQ(mkdir((dir + "/runs").c_str(), 0755), 0);
  for (const char* name : {"orbit.png", "orbit.gif", "SHOT.PNG", "list.csv", "fig.svg", "fig.pdf"})
    std::ofstream(dir + "/" + name) << "\n";
  for (const CompletionCase& c : kCompletionCases) {
    std::set<std::string> offered = Offered(c.words, dir);
    EXPECT_EQ(offered, c.offered) << "after: " << Joined(c.words);
  }
}

// What the completion offers after "--" is what the help lists: every
// option of it, and none that the command does not take or hides (those it
// refuses with a reason).
TEST(Completion, OffersTheOptionsOfTheHelpAndNoOthers) {
  if (!ProgramInstalled("bash")) GTEST_SKIP() << "no bash";
  for (const Command& command : CommandsOfTheHelp()) {
    SCOPED_TRACE(command.name);
    std::vector<std::string> words = {"orbitplot"};
    words.insert(words.end(), command.words.begin(), command.words.end());
    words.push_back("--");
    std::set<std::string> offered = Offered(words, "/");
    EXPECT_FALSE(offered.empty());
    std::vector<std::string> help = HelpOptions(command.words);
    for (const std::string& option : help)
      EXPECT_EQ(offered.count(option), 1u) << option << " is not offered after " << Joined(words);
    for (const std::string& option : offered)
      EXPECT_NE(std::find(help.begin(), help.end(), option), help.end())
          << option << " is offered after " << Joined(words) << " but not in its help";
  }
}

// --star: the stars of the catalogue the line uses (--orb6 FILE, else the
// built-in copy), by WDS number or discoverer's designation, blanks and
// commas kept, an open quote allowed; none when the elements come from
// elsewhere, and none for sample, whose --star names the measurements' star.
TEST(Completion, OffersTheStarsOfTheCatalogueInUse) {
  if (!ProgramInstalled("bash")) GTEST_SKIP() << "no bash";
  const std::string bin = ORBITPLOT_BIN;
  const std::string copy2009 = kSource + "/tests/data/orb6/orb6orbits-2009.txt";
  const std::vector<CompletionCase> cases = {
      {{bin, "ephemeris", "--star", "06451"}, {"06451-1643"}},
      {{bin, "ephemeris", "--star", "AGC 1A"}, {"AGC 1AB"}},
      {{bin, "chart", "--star", "STF2272"}, {"STF2272AB"}},
      {{bin, "plot", "--star", "\"GAA 22"}, {"GAA 22Aa,Ab"}},
      {{bin, "residuals", "--star=06451-"}, {"--star=06451-1643"}},
      {{bin, "catalog", "--star", "=", "06451-"}, {"06451-1643"}},
      // the 2009 copy has no Gaia orbits
      {{bin, "ephemeris", "--orb6", copy2009, "--star", "GAA 22"}, {}},
      {{bin, "ephemeris", "--orb6=" + copy2009, "--star", "STF2272"}, {"STF2272AB"}},
      {{bin, "ephemeris", "--orb6", "=", copy2009, "--star", "GAA 22"}, {}},
      {{bin, "ephemeris", "--elements", "list.csv", "--star", "AGC"}, {}},
      {{bin, "ephemeris", "--orb6", "-", "--star", "AGC"}, {}},
      {{bin, "sample", "--star", "AGC"}, {}},
      // proper names and designations, by the HIP or HD of the orbit's star
      {{bin, "ephemeris", "--star", "Siri"}, {"Sirius"}},
      {{bin, "ephemeris", "--star", "alf CM"}, {"alf CMa", "alf CMi"}},
      {{bin, "ephemeris", "--star", "9 alf"}, {"9 alf CMa", "9 alf Del"}},
      {{bin, "chart", "--star", "70 O"}, {"70 Oph"}},
      {{bin, "ephemeris", "--star", "Barn"}, {"Barnard's Star"}},
      // the word as bash has it: quoted, or with backslashes
      {{bin, "ephemeris", "--star", "Barnard\\'s\\ S"}, {"Barnard's Star"}},
      {{bin, "ephemeris", "--star", "alf\\ CM"}, {"alf CMa", "alf CMi"}},
      {{bin, "ephemeris", "--star", "'alf CM"}, {"alf CMa", "alf CMi"}},
      {{bin, "ephemeris", "--star", "\"Barnard's"}, {"Barnard's Star"}},
      {{bin, "ephemeris", "--star=Siri"}, {"--star=Sirius"}},
      // a named star without an orbit in the copy in use
      {{bin, "ephemeris", "--orb6", copy2009, "--star", "Siri"}, {"Sirius"}},
      {{bin, "ephemeris", "--star", "Pearce"}, {}},
      // in any case, as the program takes a name
      {{bin, "ephemeris", "--star", "sir"}, {"Sirius"}},
      {{bin, "ephemeris", "--star", "ALF cm"}, {"alf CMa", "alf CMi"}},
      {{bin, "chart", "--star", "agc 1a"}, {"AGC 1AB"}},
      {{bin, "ephemeris", "--star", "stf2272"}, {"STF2272AB"}},
      {{bin, "ephemeris", "--star", "barnard\\'s\\ s"}, {"Barnard's Star"}},
      {{bin, "residuals", "--star=SIRI"}, {"--star=Sirius"}},
      {{bin, "ephemeris", "--orb6", copy2009, "--star", "sIrIu"}, {"Sirius"}},
  };
  for (const CompletionCase& c : cases) EXPECT_EQ(Offered(c.words, "/"), c.offered) << "after: " << Joined(c.words);
}

// On a real bash (in a tmux of its own), TAB writes the value on the line as
// the program spells it: a name with a quote and a blank quoted as bash
// quotes file names, a name or a word typed in another case in the case it
// is listed in; and the program takes the line.
TEST(Completion, AValueIsWrittenOnTheLineAsTheProgramSpellsIt) {
  if (!ProgramInstalled("bash") || !ProgramInstalled("tmux")) GTEST_SKIP() << "no bash or no tmux";
  struct Case {
    std::string typed, written, output;
  };
  const std::vector<Case> cases = {
      {" ephemeris --at 2026 --star Barn", "--star Barnard\\'s\\ Star", "rho (arcsec)"},
      {" ephemeris --at 2026 --star sir", "--star Sirius", "rho (arcsec)"},
      {" ephemeris --at 2026 --star agc\\ 1a", "--star AGC\\ 1AB", "rho (arcsec)"},
      {" ephemeris --star Sirius --at 2026 --epoch-format J", "--epoch-format jd", "2461040.83"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    const std::string socket = "/tmp/orbitplot-complete-" + std::to_string(getpid());
    const std::string tmux = "tmux -S " + socket + " ";
    ASSERT_EQ(Shell(tmux + "-f /dev/null new-session -d -x 200 -y 20 'bash --norc --noprofile'").status, 0);
    Shell(tmux + "send-keys -l \"source '" + kCompletion + "'\" && " + tmux + "send-keys Enter");
    Shell(tmux + "send-keys -l '" + std::string(ORBITPLOT_BIN) + c.typed + "' && " + tmux + "send-keys Tab");
    std::string screen;
    for (int k = 0; k < 100 && screen.find(c.written) == std::string::npos; ++k) {
      usleep(50000);
      screen = Shell(tmux + "capture-pane -p").out;
    }
    EXPECT_NE(screen.find(c.written), std::string::npos) << screen;
    Shell(tmux + "send-keys Enter");
    for (int k = 0; k < 100 && screen.find(c.output) == std::string::npos; ++k) {
      usleep(50000);
      screen = Shell(tmux + "capture-pane -p").out;
    }
    EXPECT_NE(screen.find(c.output), std::string::npos) << screen;
    Shell(tmux + "kill-server");
    unlink(socket.c_str());
  }
}

TEST(Completion, IsBoundToTheProgram) {
  if (!ProgramInstalled("bash")) GTEST_SKIP() << "no bash";
  CommandResult r =
      Shell("bash --norc --noprofile -c \"source '" + kCompletion + "' && complete -p orbitplot\"");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("-F _orbitplot"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(" orbitplot"), std::string::npos) << r.out;
}

}  // namespace
