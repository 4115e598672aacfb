// The fourteen questions.
#pragma once

#include "app/run/runstate.h"
#include "platform/console.h"

// Writes the introduction, asks the fourteen questions in order and fills the
// dialogue variables of `state`. Each reply is one read, the line skip and
// the check. A reply that is not a number ends the program with run-time
// error 106 (place 0001:00NN, NN the question number); the end of input ends
// it with exit code 3. The console is told the question being answered, and
// question 0 once the dialogue is done.
void AskParameters(Console& console, RunState& state);

// The introduction: two lines and an empty one.
extern const char* const kIntroductionLines[3];
