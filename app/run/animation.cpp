#include "app/run/animation.h"

#include <cmath>

#include "app/output/format.h"
#include "app/run/frame.h"
#include "orbit/ephemeris.h"
#include "orbit/orbitutil.h"
#include "platform/console.h"
#include "platform/graph.h"
#include "platform/runerror.h"

namespace {

// Places of the animation step's run-time errors (segment 3).
constexpr uint32_t kPlaceApparentPosition = 0x0003'0010;
constexpr uint32_t kPlacePixelRadius = 0x0003'0020;
constexpr uint32_t kPlaceTruncAcross = 0x0003'0030;
constexpr uint32_t kPlaceAspectDivision = 0x0003'0040;
constexpr uint32_t kPlaceTruncUpDown = 0x0003'0050;

constexpr const char kApastronNote[] = "In Apastron";
constexpr const char kPeriastronNote[] = "In Periastron";

}  // namespace

void PlaceCompanion(RunState& s) {
  Real apastron = s.SemiMajorAxis * (1 + s.Eccentricity);
  if (apastron == 0) RunError(kErrorDivisionByZero, kPlacePixelRadius);
  s.PixelRadius = static_cast<Real>(s.PlotRadius) * s.Rho / apastron;

  Real angle = DegToRad(s.Theta);
  // Program view: theta 0 to the right, 90 up. Sky view: theta 0 up, 90 to
  // the left (north up, east left).
  Real across = s.View == PlotView::kSky ? -std::sin(angle) : std::cos(angle);
  Real up = s.View == PlotView::kSky ? std::cos(angle) : std::sin(angle);

  int32_t dx = TruncChecked(across * s.PixelRadius + 0.5, kPlaceTruncAcross);
  if (s.YAsp == 0) RunError(kErrorDivisionByZero, kPlaceAspectDivision);
  // The vertical offset is scaled by XAsp / YAsp as Circle scales its
  // vertical radius, evaluated as ((up * PixelRadius) * XAsp) / YAsp.
  Real vertical = up * s.PixelRadius * static_cast<Real>(s.XAsp) / static_cast<Real>(s.YAsp);
  int32_t dy = TruncChecked(vertical + 0.5, kPlaceTruncUpDown);

  // The sums go through 32 bits (wrapping) into 16-bit variables.
  s.CompanionX = Low16(static_cast<int64_t>(s.CenterX) + dx);
  s.CompanionY = Low16(static_cast<int64_t>(s.CenterY) - dy);
}

Note NoteFor(Real ecc_anomaly, Real tolerance) {
  if (std::fabs(ecc_anomaly - 180) < tolerance) return Note::kApastron;
  // Periastron on either side of the passage: just after it E is near 0,
  // at the passage itself and just before it E is near 360.
  if (std::fabs(ecc_anomaly) < tolerance || 360 - ecc_anomaly < tolerance)
    return Note::kPeriastron;
  return Note::kNone;
}

void ShowStatus(RunState& s) {
  OutTextXY(20, 50, s.YearText);
  OutTextXY(20, 70, s.ThetaText);
  OutTextXY(20, 90, s.RhoText);
  switch (NoteFor(s.EccAnomaly, s.Tolerance)) {
    case Note::kApastron:
      OutTextXY(20, Low16(s.MaxY - 40), kApastronNote);
      break;
    case Note::kPeriastron:
      OutTextXY(20, Low16(s.MaxY - 40), kPeriastronNote);
      break;
    case Note::kNone:
      break;
  }
}

void EraseStatus(RunState& s) {
  SetColor(0);
  OutTextXY(20, 50, s.YearText);
  OutTextXY(20, 70, s.ThetaText);
  OutTextXY(20, 90, s.RhoText);
  OutTextXY(20, Low16(s.MaxY - 40), kPeriastronNote);
  OutTextXY(20, Low16(s.MaxY - 40), kApastronNote);
  if (s.ClearAnswer == 'y') {
    SetColor(0);
    Circle(s.CompanionX, s.CompanionY, 2);
  }
  SetColor(15);
}

void AnimationStep(RunState& s) {
  Circle(s.CenterX, s.CenterY, 2);

  ClearArithmeticFaults();
  ApparentPosition(s.Epoch, s.Period, s.PeriastronEpoch, s.Eccentricity, s.SemiMajorAxis,
                   s.Inclination, s.NodeAngle, s.PeriastronLongitude, s.Rho, s.Theta,
                   s.EccAnomaly);
  CheckArithmetic(kPlaceApparentPosition);

  PlaceCompanion(s);
  Circle(s.CompanionX, s.CompanionY, 2);

  s.RhoText = FormatFixed(s.Rho, 3, 7);
  s.ThetaText = FormatFixed(s.Theta, 1, 7);
  s.YearText = FormatFixed(s.Epoch, 2, 7);
  ShowStatus(s);
  Delay(static_cast<uint16_t>(s.DelayMs));
  EraseStatus(s);
}
