#include "app/run/frame.h"

#include <cmath>

#include "app/output/format.h"
#include "orbit/orbitutil.h"
#include "platform/console.h"
#include "platform/graph.h"
#include "platform/runerror.h"

namespace {

// Places of the frame's run-time errors (segment 2).
constexpr uint32_t kPlaceApparentEccentricity = 0x0002'0010;
constexpr uint32_t kPlaceTruncWholeArcsec = 0x0002'0020;
constexpr uint32_t kPlaceTruncTenths = 0x0002'0030;
constexpr uint32_t kPlaceScaleDivision = 0x0002'0040;
constexpr uint32_t kPlaceTruncBarPixels = 0x0002'0050;

// The scale label: 2 decimals cut to 5 characters; a finer step for a small
// orbit may take up to 6.
constexpr int kScaleDecimals = 2;
constexpr int kScaleTextLength = 5;
constexpr int kFineScaleTextLength = 6;
// Powers of ten a double holds exactly; far more than a 6-character label
// can show.
constexpr int kMaxScaleDecimals = 22;

Real PowerOfTen(int exponent) {
  Real p = 1;
  for (int i = 0; i < exponent; ++i) p *= 10;
  return p;
}

// Bar length in pixels for `arcsec`, on the scale where plot_radius pixels
// stand for the apastron distance a(1 + e).
int32_t BarPixels(Real arcsec, Real a, Real e, int16_t plot_radius) {
  Real apastron = a * (1 + e);
  if (apastron == 0) RunError(kErrorDivisionByZero, kPlaceScaleDivision);
  return TruncChecked(static_cast<Real>(plot_radius) * arcsec / apastron + 0.5,
                      kPlaceTruncBarPixels);
}

// True when Trunc may take `value`: less than 2^31 in size (so -2^31 itself
// is refused, though it would fit). The limit is an exact double; NaN fails.
bool TruncFits(Real value) { return std::fabs(value) < 2147483648.0; }

// The finer steps for an orbit whose bar came out 0 pixels long: tenths of
// the step before, then hundredths, ... until the bar has a length, as long
// as the label fits in 6 characters. Returns false, leaving `scale` as it
// is, when none does; a finer step never ends the run.
bool FinerScale(Real a, Real e, int16_t plot_radius, int first_decimals, Scale& scale) {
  Real apastron = a * (1 + e);
  for (int decimals = first_decimals; decimals <= kMaxScaleDecimals; ++decimals) {
    Real factor = PowerOfTen(decimals);
    if (!TruncFits(factor * a)) return false;
    Real arcsec = static_cast<int32_t>(factor * a) / factor;
    std::string text = FormatFixed(arcsec, decimals < kScaleDecimals ? kScaleDecimals : decimals,
                                   kFineScaleTextLength + 1);
    if (static_cast<int>(text.size()) > kFineScaleTextLength) return false;
    Real pixels = static_cast<Real>(plot_radius) * arcsec / apastron + 0.5;
    if (!TruncFits(pixels)) return false;
    if (static_cast<int32_t>(pixels) != 0) {
      scale = Scale{arcsec, Low16(static_cast<int32_t>(pixels)), text};
      return true;
    }
  }
  return false;
}

void DrawTitleAndLabels(RunState& s) {
  OutTextXY(Low16(s.CenterX - 100), 10, "BINARY STAR SIMULATION OF");
  s.StarName = UpperCaseName(s.StarName);
  OutTextXY(Low16(s.CenterX - 70), 20, s.StarName);
  OutTextXY(20, 40, "YEAR");
  OutTextXY(20, 60, "THETA (DEG.)");
  OutTextXY(20, 80, "RHO (ARCSECS)");
  OutTextXY(20, 100, "APP. ECCENTRICITY");
  OutTextXY(20, 110, s.AppEccText);
}

// The bar 20 pixels above the bottom edge, ending 20 pixels left of the
// right edge, with a tick at each end and the label 20 pixels higher.
void DrawScaleBar(const RunState& s) {
  int16_t right = Low16(s.MaxX - 20);
  int16_t left = Low16(s.MaxX - s.ScaleBarPixels - 20);
  int16_t y = Low16(s.MaxY - 20);
  Line(left, y, right, y);
  Line(right, Low16(s.MaxY - 19), right, Low16(s.MaxY - 21));
  Line(left, Low16(s.MaxY - 19), left, Low16(s.MaxY - 21));
  OutTextXY(Low16(s.MaxX - 150), Low16(s.MaxY - 40), s.ScaleText);
  OutTextXY(Low16(s.MaxX - 100), Low16(s.MaxY - 40), "arc seconds");
}

// Two arms from (MaxX - 30, 30): one down to y = 70, one left to
// x = MaxX - 70, each with a two-stroke head, and a letter past each tip.
void DrawCompass(const RunState& s) {
  int16_t x = Low16(s.MaxX - 30);
  int16_t left_tip = Low16(s.MaxX - 70);
  Line(x, 30, x, 70);
  Line(x, 30, left_tip, 30);
  Line(left_tip, 30, Low16(s.MaxX - 68), 32);
  Line(left_tip, 30, Low16(s.MaxX - 68), 28);
  Line(x, 70, Low16(s.MaxX - 32), 68);
  Line(x, 70, Low16(s.MaxX - 28), 68);
  CompassLetters letters = CompassLettersFor(s.View);
  OutTextXY(Low16(s.MaxX - 32), 78, letters.down_arm);
  OutTextXY(Low16(s.MaxX - 79), 28, letters.left_arm);
}

}  // namespace

int32_t TruncChecked(Real value, uint32_t place) {
  if (!TruncFits(value)) RunError(kErrorInvalidFloatOp, place);
  return static_cast<int32_t>(value);
}

int16_t Low16(int64_t value) { return static_cast<int16_t>(static_cast<uint16_t>(value)); }

CompassLetters CompassLettersFor(PlotView view) {
  // Program view: theta 0 (north) to the right, 90 (east) up, so the left
  // arm points south and the down arm west.
  if (view == PlotView::kSky) return {"S", "E"};
  return {"W", "S"};
}

void InitGraphics(int16_t& GraphMode, int16_t& GraphDriver, int16_t& MaxX, int16_t& MaxY,
                  uint16_t& XAsp, uint16_t& YAsp) {
  ClrScr();
  GraphDriver = 0;
  InitGraph(GraphDriver, GraphMode, "");
  GetAspectRatio(XAsp, YAsp);
  MaxX = GetMaxX();
  MaxY = GetMaxY();
}

Scale ComputeScale(Real a, Real e, int16_t plot_radius) {
  Scale scale;
  int decimals;
  if (a > 1) {
    scale.arcsec = TruncChecked(a, kPlaceTruncWholeArcsec);
    decimals = 0;
  } else {
    scale.arcsec = TruncChecked(10 * a, kPlaceTruncTenths) / 10.0;
    decimals = 1;
  }
  int32_t pixels = BarPixels(scale.arcsec, a, e, plot_radius);
  scale.pixels = Low16(pixels);
  scale.text = FormatFixed(scale.arcsec, kScaleDecimals, kScaleTextLength);
  if (pixels == 0) FinerScale(a, e, plot_radius, decimals + 1, scale);
  return scale;
}

std::string UpperCaseName(const std::string& name) {
  std::string upper = name;
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return upper;
}

void DrawFrame(RunState& s) {
  InitGraphics(s.GraphMode, s.GraphDriver, s.MaxX, s.MaxY, s.XAsp, s.YAsp);
  s.CenterX = Low16(s.MaxX / 2);
  s.CenterY = Low16(s.MaxY / 2);
  s.PlotRadius = Low16(s.CenterY - 40);

  ClearArithmeticFaults();
  s.AppEcc = ApparentEccentricity(s.Eccentricity, s.PeriastronLongitude, s.Inclination);
  CheckArithmetic(kPlaceApparentEccentricity);
  s.AppEccText = FormatFixed(s.AppEcc, 3, 7);

  DrawTitleAndLabels(s);
  Circle(s.CenterX, s.CenterY, 2);

  Scale scale = ComputeScale(s.SemiMajorAxis, s.Eccentricity, s.PlotRadius);
  s.ScaleArcsec = scale.arcsec;
  s.ScaleBarPixels = scale.pixels;
  s.ScaleText = scale.text;
  DrawScaleBar(s);
  DrawCompass(s);
}
