// One animation step: the companion's mark, the status texts and notes, the
// delay and the erasing.
#pragma once

#include <cstdint>

#include "app/runstate.h"

// The companion's pixel for separation rho (arcseconds) at position angle
// theta (degrees), from the screen geometry in `state` (CenterX, CenterY,
// PlotRadius, XAsp, YAsp, View) and the elements (SemiMajorAxis,
// Eccentricity). Sets PixelRadius, CompanionX and CompanionY.
// Run-time error 207 when a rounded offset leaves the 32-bit range.
void PlaceCompanion(RunState& state);

// Which note, if any, ShowStatus draws for an eccentric anomaly (degrees).
enum class Note { kNone, kApastron, kPeriastron };
Note NoteFor(Real ecc_anomaly, Real tolerance);

void ShowStatus(RunState& state);
void EraseStatus(RunState& state);

// One whole pass for state.Epoch (primary, position, mark, texts, status,
// delay, erase). Does not advance the epoch.
void AnimationStep(RunState& state);
