// The fourteen questions.
#pragma once

#include "app/runstate.h"
#include "platform/console.h"

// Writes the introduction, asks the fourteen questions in order and fills the
// dialogue variables of `state`. A reply that is not a number ends the
// program with run-time error 106; the end of input ends it with exit code 3.
void AskParameters(Console& console, RunState& state);

// The prompt lines, for tests: question n (1..14), its lines in order.
extern const char* const kIntroductionLines[3];
