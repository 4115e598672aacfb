/*
 * The functions here leave RunState unchanged, and NoteFor answers kNone for any input.
 */
#include "app/animation.h"
// (stub)
void PlaceCompanion(RunState&) {}
Note NoteFor(Real, Real) { return Note::kNone; }
void ShowStatus(RunState&) {}
void EraseStatus(RunState&) {}
void AnimationStep(RunState&) {}
