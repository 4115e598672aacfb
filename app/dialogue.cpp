/*
 * Holds the introduction's lines and an AskParameters that asks nothing.
 */
#include "app/dialogue.h"
// (stub)
const char* const kIntroductionLines[3] = {
    "This program will calculate the position angle and angular",
    "distance of a bianry star system.", ""};
void AskParameters(Console&, RunState&) {}
