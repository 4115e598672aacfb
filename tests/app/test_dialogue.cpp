// The fourteen questions: the exact transcript, the replies that fill the
// run state, and the ways the dialogue ends early, in-process and through
// the real binary.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/run/dialogue.h"
#include "platform/runerror.h"
#include "dialogue_script.h"
#include "support.h"

namespace {

// Answers from a pipe; the prompts are collected.
class PipedIo : public ConsoleIo {
 public:
  explicit PipedIo(std::string input) : input_(std::move(input)) {}
  // Hands out at most `n` bytes from where the last call stopped. At the end of the input the
  // count is 0, which stands for a closed pipe, so a dialogue that asks for more ends instead of
  // hanging.
  int Read(uint8_t* buf, int n, bool) override {
    int count = std::min<int>(n, static_cast<int>(input_.size() - pos_));
    std::copy_n(input_.begin() + static_cast<long>(pos_), count, buf);
    pos_ += static_cast<size_t>(count);
    return count;
  }
  // Nothing to wait for: the whole input is in memory, and Sleep and NowMs likewise keep the tests
  // free of real time.
  void WaitReadable(int) override {}
  void Write(std::string_view bytes) override { out.append(bytes); }
  bool InputIsTerminal() const override { return false; }
  bool OutputIsTerminal() const override { return false; }
  void Sleep(int) override {}
  int64_t NowMs() override { return 0; }

  std::string out;

 private:
  std::string input_;
  size_t pos_ = 0;
};

// What one run of the dialogue leaves behind. When it ends early, `state` holds only what had been
// stored by then, so check `exit_code` before reading it.
struct Outcome {
  RunState state;
  std::string out;
  int exit_code = -1;  // -1: the dialogue returned
};

// Runs AskParameters on `input` in this process. An early end arrives as a ProgramExit, whose code
// is kept; any other exception passes through and fails the test. The prompts are copied out after
// the try block, so they are there on both paths.
Outcome Ask(const std::string& input) {
  Outcome outcome;
  PipedIo io(input);
  Console console(io);
  try {
    AskParameters(console, outcome.state);
  } catch (const ProgramExit& exit) {
    outcome.exit_code = exit.code;
  }
  outcome.out = io.out;
  return outcome;
}

TEST(Dialogue, WritesEveryPromptAndFillsTheRunState) {
  // The expected values below are those of the unchanged script, which the other tests alter one
  // reply at a time.
  Outcome o = Ask(AnswerLines(Answers()));
  ASSERT_EQ(o.exit_code, -1);
  EXPECT_EQ(o.out, kTranscript);
  const RunState& s = o.state;
  EXPECT_EQ(s.Period, 26.3);
  EXPECT_EQ(s.PeriastronEpoch, 1980.5);
  EXPECT_EQ(s.Eccentricity, 0.6);
  EXPECT_EQ(s.SemiMajorAxis, 1.2);
  EXPECT_EQ(s.Inclination, 62.5);
  EXPECT_EQ(s.NodeAngle, 40);
  EXPECT_EQ(s.PeriastronLongitude, 75);
  EXPECT_EQ(s.FirstEpoch, 1990);
  EXPECT_EQ(s.EpochStep, 0.25);
  EXPECT_EQ(s.LastEpoch, 1991);
  EXPECT_EQ(s.DelayMs, 100);
  EXPECT_EQ(s.ClearAnswer, 'y');
  EXPECT_EQ(s.StarName, "Castor");
  EXPECT_EQ(s.Tolerance, 5);
}

struct DelayCase {
  const char* name;
  const char* reply;
  uint16_t ms;
};

// Googletest prints a parameter through this operator; without it a failure would show the bytes
// of the struct.
std::ostream& operator<<(std::ostream& os, const DelayCase& c) { return os << c.name; }

class DelayReply : public ::testing::TestWithParam<DelayCase> {};

// The delay may be typed in decimal or, after a `$`, in hexadecimal: $3E8 is 3 * 256 + 14 * 16 + 8
// = 1000. Beyond 16 bits the high part is dropped, so 70000 gives 70000 - 65536 = 4464, and -1
// gives 65535.
TEST_P(DelayReply, KeepsTheLow16Bits) {
  std::vector<std::string> answers = Answers();
  // Replies count from 0 here and questions from 1, so index 10 is question 11, the delay.
  answers[10] = GetParam().reply;
  Outcome o = Ask(AnswerLines(answers));
  ASSERT_EQ(o.exit_code, -1) << GetParam().name;
  EXPECT_EQ(static_cast<uint16_t>(o.state.DelayMs), GetParam().ms) << GetParam().name;
}

// The case names become part of the test names, where googletest takes only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Dialogue, DelayReply,
                         ::testing::Values(DelayCase{"hexadecimal", "$3E8", 1000},
                                           DelayCase{"minus_one", "-1", 65535},
                                           DelayCase{"over_16_bits", "70000", 4464},
                                           DelayCase{"zero", "0", 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// The clear-screen and name replies, and what the last question then gets.
struct ClearAndNameCase {
  const char* name;
  std::vector<std::string> lines;  // the lines after the delay reply
  char clear;
  std::string star;
};

std::ostream& operator<<(std::ostream& os, const ClearAndNameCase& c) { return os << c.name; }

class ClearAndName : public ::testing::TestWithParam<ClearAndNameCase> {};

// These two replies are read differently from the numbers: one character for the clear-screen
// question, a line of text for the name. Whatever part of a reply is not kept must be consumed
// too, or it would become the answer to the next question; the tolerance of 5 shows that it was.
TEST_P(ClearAndName, FillTheirVariablesWithoutShiftingTheNextAnswer) {
  const ClearAndNameCase& c = GetParam();
  std::vector<std::string> answers = Answers();
  // Keeps the replies through the delay; the case supplies questions 12 to 14.
  answers.resize(11);
  for (const auto& line : c.lines) answers.push_back(line);
  Outcome o = Ask(AnswerLines(answers));
  ASSERT_EQ(o.exit_code, -1) << c.name << "\n" << o.out;
  // Replies are not echoed to the output, so one transcript fits every case.
  EXPECT_EQ(o.out, kTranscript) << c.name;
  EXPECT_EQ(o.state.ClearAnswer, c.clear) << c.name;
  EXPECT_EQ(o.state.StarName, c.star) << c.name;
  EXPECT_EQ(o.state.Tolerance, 5) << c.name;
}

// Only the first character of the clear-screen reply counts, even a blank, and its case is kept.
// The name keeps its leading blanks and its first 20 characters: the 25 of "Alpha Centauri
// ABCDEFGHIJ" end at "ABCDE", and the other five must not reach the tolerance.
INSTANTIATE_TEST_SUITE_P(
    Dialogue, ClearAndName,
    ::testing::Values(
        ClearAndNameCase{"yes", {"yes", "Castor", "5"}, 'y', "Castor"},
        ClearAndNameCase{"capital_y", {"Y", "Castor", "5"}, 'Y', "Castor"},
        ClearAndNameCase{"blank_before_y", {" y", "Castor", "5"}, ' ', "Castor"},
        // The empty reply is the carriage return; the name is the very next line.
        ClearAndNameCase{"empty_reply", {"", "Castor", "5"}, '\r', "Castor"},
        ClearAndNameCase{"twenty_five_character_name",
                         {"n", "Alpha Centauri ABCDEFGHIJ", "5"}, 'n', "Alpha Centauri ABCDE"},
        ClearAndNameCase{"leading_blanks_kept", {"n", "   Castor", "5"}, 'n', "   Castor"},
        ClearAndNameCase{"empty_name", {"n", "", "5"}, 'n', ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The prompts go to the PipedIo while the runtime error report goes to the real standard output,
// hence the capture. The number after the colon in the report is the question's.
TEST(Dialogue, AReplyThatIsNotANumberEndsItWith106AtItsQuestion) {
  std::vector<std::string> answers = Answers();
  answers[4] = "62,5";
  ::testing::internal::CaptureStdout();
  Outcome o = Ask(AnswerLines(answers));
  std::string report = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(o.exit_code, 106);
  EXPECT_EQ(o.out, TranscriptThroughQuestion(5));  // nothing more is asked
  EXPECT_EQ(report, "Runtime error 106 at 0001:0005.\n");
}

// The line on standard error that says which question and why, before the
// report; a table over the kinds of bad reply.
struct BadReplyCase {
  // One bad reply put in place of a good one; `line` is the full message without its newline.
  const char* name;
  int question;  // 1..14
  const char* reply;
  const char* line;
};

// The message depends on the kind of question. A comma earns the hint about the decimal point only
// where a fraction is allowed; for the delay both "10.5" and "1,5" are simply not whole numbers. A
// value that is well formed but too large is reported as out of range, with the limit.
TEST(Dialogue, ABadNumberIsExplainedOnStandardErrorBeforeTheReport) {
  const BadReplyCase cases[] = {
      {"decimal comma", 1, "50,09",
       "orbitplot: question 1 (the period): '50,09' is not a number (a decimal point, not a comma)"},
      {"letters after the digits", 4, "1.2x", "orbitplot: question 4 (the semimajor axis): '1.2x' is not a number"},
      {"beyond the reply's range", 9, "1E64",
       "orbitplot: question 9 (the stepping time): '1E64' is out of range (at most 1.7E38, with an "
       "exponent from -63 to 63)"},
      {"a fraction for the delay", 11, "10.5", "orbitplot: question 11 (the delay): '10.5' is not a whole number"},
      {"a comma in the delay", 11, "1,5", "orbitplot: question 11 (the delay): '1,5' is not a whole number"},
      {"a delay beyond 32 bits", 11, "4294967296",
       "orbitplot: question 11 (the delay): '4294967296' is out of range (a whole number is at most "
       "2147483647, or $FFFFFFFF)"},
      {"a word for the tolerance", 14, "five", "orbitplot: question 14 (the tolerance): 'five' is not a number"},
  };
  for (const BadReplyCase& c : cases) {
    std::vector<std::string> answers = Answers();
    answers[static_cast<size_t>(c.question - 1)] = c.reply;
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    Outcome o = Ask(AnswerLines(answers));
    std::string err = ::testing::internal::GetCapturedStderr();
    std::string report = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(o.exit_code, 106) << c.name;
    EXPECT_EQ(err, std::string(c.line) + "\n") << c.name;
    char expected[64];
    // The question is written in hexadecimal, so question 11 is reported as 000B and question 14
    // as 000E.
    std::snprintf(expected, sizeof expected, "Runtime error 106 at 0001:%04X.\n", c.question);
    EXPECT_EQ(report, expected) << c.name;
  }
}

// These replies are valid numbers, so they do not end in 106 but in 207, with a fixed address in
// place of the question number. The bound itself is tested: 1 is already refused, while 0 would be
// allowed. The check has to come before question 4 is written.
TEST(Dialogue, AnEccentricityOutsideTheEllipseEndsItRightAfterQuestionThree) {
  for (const char* reply : {"1", "1.5", "-0.1"}) {
    std::vector<std::string> answers = Answers();
    answers[2] = reply;
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    Outcome o = Ask(AnswerLines(answers));
    std::string err = ::testing::internal::GetCapturedStderr();
    std::string report = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(o.exit_code, 207) << reply;
    EXPECT_EQ(o.out, TranscriptThroughQuestion(3)) << reply << ": asked on after question 3";
    EXPECT_EQ(err, std::string("orbitplot: the eccentricity must be at least 0 and less than 1, got ") +
                       reply + "\n");
    EXPECT_EQ(report, "Runtime error 207 at 0005:0010.\n") << reply;
  }
}

// `question` is the one left without an answer when `input` runs out.
struct EndOfInputCase {
  const char* name;
  std::string input;
  int question;
};

std::ostream& operator<<(std::ostream& os, const EndOfInputCase& c) { return os << c.name; }

class EndOfInput : public ::testing::TestWithParam<EndOfInputCase> {};

// The prompt of the unanswered question is already out when the input ends, so the transcript
// includes it.
TEST_P(EndOfInput, IsExitThreeNamingTheQuestion) {
  const EndOfInputCase& c = GetParam();
  ::testing::internal::CaptureStderr();
  Outcome o = Ask(c.input);
  std::string message = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(o.exit_code, 3) << c.name;
  EXPECT_EQ(message, "orbitplot: input ended before the answer to question " +
                         std::to_string(c.question) + "\n")
      << c.name;
  EXPECT_EQ(o.out, TranscriptThroughQuestion(c.question)) << c.name;
}

// Blank lines do not answer a numeric question: after four answers, two of them still leave
// question 5 open. At the clear-screen question an empty line is an answer, so eleven answers and
// one empty line end at question 13, not 12.
INSTANTIATE_TEST_SUITE_P(
    Dialogue, EndOfInput,
    ::testing::Values(EndOfInputCase{"no_input", "", 1},
                      EndOfInputCase{"blank_lines_only_after_four", FirstAnswers(4) + "\n  \n", 5},
                      EndOfInputCase{"empty_clear_reply_last", FirstAnswers(11) + "\n", 13},
                      EndOfInputCase{"thirteen_answers", FirstAnswers(13), 14}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
