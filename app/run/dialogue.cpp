#include "app/run/dialogue.h"

#include <initializer_list>
#include <string>

#include "app/run/orbitplot.h"
#include "platform/runerror.h"

const char* const kIntroductionLines[3] = {
    "This program will calculate the position angle and angular",
    "distance of a bianry star system.", ""};

namespace {

constexpr int kNameLength = 20;

// The run-time error place of a reply: segment 1, offset the question number.
uint32_t ReplyPlace(int question) { return 0x0001'0000u | static_cast<uint32_t>(question); }

void AskQuestion(Console& console, int question, std::initializer_list<const char*> prompt) {
  console.SetQuestion(question);
  for (const char* line : prompt) console.WriteLine(line);
}

// What each number question asks for, as the message of a bad reply names it.
const char* const kQuestionSubjects[15] = {
    "",
    "the period",
    "the time of periastron passage",
    "the eccentricity",
    "the semimajor axis",
    "the inclination",
    "the position angle of the ascending node",
    "the longitude of periastron",
    "the first time",
    "the stepping time",
    "the last time",
    "the delay",
    "the clear-screen answer",
    "the name",
    "the tolerance"};

// A reply that is not a number: the report, with one line on standard error
// that says which question and what was wrong with the reply.
void ExplainBadNumber(Console& console, int question, bool whole) {
  if (console.PendingError() != kErrorInvalidNumber) return;
  RunErrorWithNote(kErrorInvalidNumber, ReplyPlace(question),
                   "orbitplot: question " + std::to_string(question) + " (" +
                       kQuestionSubjects[question] +
                       "): " + WhyReplyIsNotANumber(console.RejectedNumber(), whole));
}

// The end of each reply: the rest of the line goes, then the check.
void EndReply(Console& console, int question) {
  console.SkipLine();
  console.Check(ReplyPlace(question));
}

Real AskReal(Console& console, int question, std::initializer_list<const char*> prompt) {
  AskQuestion(console, question, prompt);
  Real value = console.ReadReal();
  ExplainBadNumber(console, question, false);
  EndReply(console, question);
  return value;
}

int32_t AskWhole(Console& console, int question, std::initializer_list<const char*> prompt) {
  AskQuestion(console, question, prompt);
  int32_t value = console.ReadWhole();
  ExplainBadNumber(console, question, true);
  EndReply(console, question);
  return value;
}

char AskChar(Console& console, int question, std::initializer_list<const char*> prompt) {
  AskQuestion(console, question, prompt);
  char value = console.ReadChar();
  EndReply(console, question);
  return value;
}

std::string AskText(Console& console, int question, std::initializer_list<const char*> prompt) {
  AskQuestion(console, question, prompt);
  std::string value = console.ReadText(kNameLength);
  EndReply(console, question);
  return value;
}

}  // namespace

void AskParameters(Console& console, RunState& state) {
  for (const char* line : kIntroductionLines) console.WriteLine(line);

  state.Period = AskReal(console, 1, {"What is the period in mean solar years"});
  state.PeriastronEpoch =
      AskReal(console, 2, {"What is the time of periastron passage (in real year format)"});
  state.Eccentricity = AskReal(console, 3, {"What is the eccentricity of the true orbit"});
  // Checked at once: outside 0 <= e < 1 nothing the other answers say can be
  // drawn.
  CheckEccentricity(state.Eccentricity);
  state.SemiMajorAxis = AskReal(console, 4, {"What is the semimajor axis in seconds of degrees"});
  state.Inclination =
      AskReal(console, 5,
              {"What is the inclination of the true orbit to the plane at ",
               "right angles to the line of sight"});
  state.NodeAngle = AskReal(console, 6, {"What is the position angle of the ascending node"});
  state.PeriastronLongitude = AskReal(console, 7, {"What is the longitude of periastron"});
  state.FirstEpoch = AskReal(
      console, 8, {"What is the first time you want to calculate for (in real year format)"});
  state.EpochStep = AskReal(console, 9, {"What is the stepping time  (in real year format)"});
  state.LastEpoch = AskReal(
      console, 10, {"What is the last time you want to calculate for (in real year format)"});
  // The low 16 bits of the 32-bit value; they are read as unsigned later.
  state.DelayMs = static_cast<int16_t>(AskWhole(
      console, 11, {"What do you want the delay to be between screen updates (in mS)"}));
  state.ClearAnswer =
      AskChar(console, 12,
              {"Do you want to clear the screen each time, type a small y",
               "for yes else anything"});
  state.StarName = AskText(console, 13, {"What is the name of the star"});
  state.Tolerance =
      AskReal(console, 14,
              {"What do you want the tolerance (in degrees) to be when info is",
               "displayed about the orbit"});

  console.SetQuestion(0);
}
