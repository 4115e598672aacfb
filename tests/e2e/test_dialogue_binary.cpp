// The interactive run's questions through the real binary: the transcript
// of piped answers, a comma in a number, and the end of input.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialogue_script.h"
#include "support.h"

namespace {

TEST(DialogueBinary, PipedAnswersGiveTheExactTranscript) {
  RunResult r = RunOrbitplotBinary({"--display=none"}, AnswerLines(Answers()), InputKind::kPipe);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, kTranscript);
  EXPECT_EQ(r.err, "");
}

TEST(DialogueBinary, CommaInTheFirstReplyIsTheReportAndExit106) {
  RunResult r = RunOrbitplotBinary({}, "1,5\n", InputKind::kPipe);
  EXPECT_EQ(r.exit_code, 106);
  EXPECT_EQ(r.out, TranscriptThroughQuestion(1) + "Runtime error 106 at 0001:0001.\n");
  EXPECT_EQ(r.err,
            "orbitplot: question 1 (the period): '1,5' is not a number (a decimal point, not a "
            "comma)\n");
}

TEST(DialogueBinary, EndOfInputIsOneLineOnStandardErrorAndExit3) {
  RunResult r = RunOrbitplotBinary({"--display=none"}, FirstAnswers(6), InputKind::kPipe);
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.err, "orbitplot: input ended before the answer to question 7\n");
  EXPECT_EQ(r.out, TranscriptThroughQuestion(7));
}

}  // namespace
