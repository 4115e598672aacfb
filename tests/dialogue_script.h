// The interactive run's questions as a user answers them: the transcript
// of the prompts and a full set of answers, for the dialogue's tests in
// process and through the binary.
#pragma once

#include <string>
#include <vector>

#include "support.h"

inline const char kTranscript[] =
    "This program will calculate the position angle and angular\n"
    "distance of a bianry star system.\n"
    "\n"
    "What is the period in mean solar years\n"
    "What is the time of periastron passage (in real year format)\n"
    "What is the eccentricity of the true orbit\n"
    "What is the semimajor axis in seconds of degrees\n"
    "What is the inclination of the true orbit to the plane at \n"
    "right angles to the line of sight\n"
    "What is the position angle of the ascending node\n"
    "What is the longitude of periastron\n"
    "What is the first time you want to calculate for (in real year format)\n"
    "What is the stepping time  (in real year format)\n"
    "What is the last time you want to calculate for (in real year format)\n"
    "What do you want the delay to be between screen updates (in mS)\n"
    "Do you want to clear the screen each time, type a small y\n"
    "for yes else anything\n"
    "What is the name of the star\n"
    "What do you want the tolerance (in degrees) to be when info is\n"
    "displayed about the orbit\n";

// The transcript up to and including the prompt of question n.
inline std::string TranscriptThroughQuestion(int n) {
  // Lines of the introduction (3) and of each question's prompt.
  const int prompt_lines[] = {1, 1, 1, 1, 2, 1, 1, 1, 1, 1, 1, 2, 1, 2};
  int lines = 3;
  for (int i = 0; i < n; ++i) lines += prompt_lines[i];
  std::string text = kTranscript;
  size_t end = 0;
  for (int i = 0; i < lines; ++i) end = text.find('\n', end) + 1;
  return text.substr(0, end);
}

inline std::vector<std::string> Answers() {
  return {"26.3", "1980.5", "0.6", "1.2", "62.5", "40", "75",
          "1990", "0.25", "1991", "100", "y", "Castor", "5"};
}

inline std::string FirstAnswers(int n) {
  std::vector<std::string> answers = Answers();
  answers.resize(static_cast<size_t>(n));
  return AnswerLines(answers);
}
