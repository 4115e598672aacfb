// One animation step: the companion's mark, the status texts and notes, the
// delay and the erasing.
#pragma once

#include <cstdint>

#include "app/run/runstate.h"

// The companion's pixel for separation rho (arcseconds) at position angle
// theta (degrees), from the screen geometry in `state` (CenterX, CenterY,
// PlotRadius, XAsp, YAsp, View) and the elements (SemiMajorAxis,
// Eccentricity). Sets PixelRadius, CompanionX and CompanionY.
// Run-time error 207 when a rounded offset leaves the 32-bit range.
void PlaceCompanion(RunState& state);

// Which note, if any, ShowStatus draws for an eccentric anomaly E in
// [0, 360] and a tolerance (degrees): "In Apastron" when |E - 180| is below
// the tolerance, otherwise "In Periastron" when E or 360 - E is (just after
// the passage, or at it and just before it), otherwise none. All tests are
// strict, so a tolerance of 0 or less never gives a note.
enum class Note { kNone, kApastron, kPeriastron };
Note NoteFor(Real ecc_anomaly, Real tolerance);

// The year, theta and rho texts under their labels and at most one note, in
// the current colour.
void ShowStatus(RunState& state);
// The same texts and both notes again in colour 0, the companion's mark too
// when ClearAnswer is a small y, then colour 15.
void EraseStatus(RunState& state);

// One whole pass for state.Epoch (primary, position, mark, texts, status,
// delay, erase). Does not advance the epoch.
void AnimationStep(RunState& state);
