/*
 * Turns measurements into crosses and O - C lines in two passes. MakeObservationMarks works out
 * the orbit's position at each measurement's epoch and keeps observed and computed positions as
 * angle and distance, so it needs only the elements. DrawObservationMarks then maps both to pixels
 * through ScreenPoint, which needs the geometry DrawFrame stores in the state, and cuts the line
 * with ClipToBox before drawing.
 */
#include "app/run/observation_marks.h"

#include <cmath>

#include "orbit/residuals.h"
#include "app/output/run_errors.h"
#include "catalog/units.h"
#include "orbit/ephemeris.h"
#include "orbit/orbitutil.h"
#include "platform/graph.h"
#include "platform/runerror.h"

namespace {

// Where the companion's mark would stand for (rho, theta), as PlaceCompanion
// puts it, in unbounded pixels; false when it has no place.
bool ScreenPoint(const RunState& s, Real rho, Real theta, Real& x, Real& y) {
  Real apastron = s.SemiMajorAxis * (1 + s.Eccentricity);
  if (apastron == 0 || s.YAsp == 0) return false;
  Real pixels = static_cast<Real>(s.PlotRadius) * rho / apastron;
  Real angle = DegToRad(theta);
  // In the sky view theta 90 gives across = -1, so east falls to the left; in the program view it
  // gives up = 1, above the primary.
  Real across = s.View == PlotView::kSky ? -std::sin(angle) : std::cos(angle);
  Real up = s.View == PlotView::kSky ? std::cos(angle) : std::sin(angle);
  Real dx = across * pixels + 0.5;
  Real dy = up * pixels * static_cast<Real>(s.XAsp) / static_cast<Real>(s.YAsp) + 0.5;
  if (!std::isfinite(dx) || !std::isfinite(dy)) return false;
  // The fraction is dropped toward zero after 0.5 is added, so 2.6 becomes 3 but -2.6 becomes -2;
  // rounding to nearest here would shift marks left of or below the centre.
  x = s.CenterX + std::trunc(dx);
  y = s.CenterY - std::trunc(dy);
  return true;
}

struct Box {
  Real left, top, right, bottom;

  bool Holds(Real x, Real y) const { return x >= left && x <= right && y >= top && y <= bottom; }
};

// The part of the segment inside `box` (Liang and Barsky); false when none.
bool ClipToBox(const Box& box, Real& x0, Real& y0, Real& x1, Real& y1) {
  const Real dx = x1 - x0, dy = y1 - y0;
  // Each k is one edge (left, right, top, bottom), and the point at t lies within it while p * t
  // <= q. Negative p enters and raises t0; positive p leaves and lowers t1. From x0 = 5 to x1 = 25
  // with right = 10, p = 20 and q = 5, so t1 = 0.25 and the end moves to x = 10.
  const Real p[] = {-dx, dx, -dy, dy};
  const Real q[] = {x0 - box.left, box.right - x0, y0 - box.top, box.bottom - y0};
  Real t0 = 0, t1 = 1;
  for (int k = 0; k < 4; ++k) {
    // Parallel to this edge: there is no crossing to divide for, and a negative q puts the whole
    // segment outside.
    if (p[k] == 0) {
      if (q[k] < 0) return false;
      continue;
    }
    Real t = q[k] / p[k];
    if (p[k] < 0) {
      if (t > t1) return false;
      if (t > t0) t0 = t;
    } else {
      if (t < t0) return false;
      if (t < t1) t1 = t;
    }
  }
  // The far end moves first, because both ends are measured from the original x0, y0.
  if (t1 < 1) {
    x1 = x0 + t1 * dx;
    y1 = y0 + t1 * dy;
  }
  if (t0 > 0) {
    x0 = x0 + t0 * dx;
    y0 = y0 + t0 * dy;
  }
  return true;
}

int16_t Pixel(Real v) { return static_cast<int16_t>(std::lround(v)); }

}  // namespace

std::vector<ObservationMark> MakeObservationMarks(const RunState& s,
                                                  const std::vector<Observation>& observations,
                                                  std::vector<std::string>& problems) {
  std::vector<ObservationMark> marks;
  marks.reserve(observations.size());
  for (const Observation& o : observations) {
    Real rho, theta, ecc_anomaly;
    // Cleared for each measurement, so that a fault at one epoch is not charged to the next.
    ClearArithmeticFaults();
    ApparentPosition(o.epoch, s.Period, s.PeriastronEpoch, s.Eccentricity, s.SemiMajorAxis,
                     s.Inclination, s.NodeAngle, s.PeriastronLongitude, rho, theta, ecc_anomaly);
    if (int fault = ArithmeticFaultCode()) {
      problems.push_back(std::to_string(o.line) + ": run-time error " + std::to_string(fault) + " (" +
                         FaultName(fault) + ") at epoch " + ShortestRealText(o.epoch) +
                         "; not drawn");
      continue;
    }
    ObservationMark mark;
    mark.line = o.line;
    mark.epoch = o.epoch;
    mark.theta_obs = o.theta;
    mark.rho_obs = o.rho;
    mark.theta_calc = theta;
    mark.rho_calc = rho;
    mark.quadrant = ResidualOf(o.theta, o.rho, theta, rho).quadrant;
    marks.push_back(mark);
  }
  ClearArithmeticFaults();
  return marks;
}

void DrawObservationMarks(const RunState& s, const std::vector<ObservationMark>& marks) {
  if (marks.empty()) return;
  // A screen's width and height beyond each edge: far enough that the
  // visible part of a line is the same, near enough for 16-bit pixels.
  const Real width = s.MaxX + 1.0, height = s.MaxY + 1.0;
  const Box box{-width, -height, 2 * width, 2 * height};
  for (const ObservationMark& m : marks) {
    Real ox, oy, cx, cy;
    if (!ScreenPoint(s, m.rho_obs, m.theta_obs, ox, oy) ||
        !ScreenPoint(s, m.rho_calc, m.theta_calc, cx, cy))
      continue;
    Real x0 = cx, y0 = cy, x1 = ox, y1 = oy;
    if (ClipToBox(box, x0, y0, x1, y1)) {
      SetColor(kObservationLineColour);
      Line(Pixel(x0), Pixel(y0), Pixel(x1), Pixel(y1));
    }
    // Tested apart from the line, which may cross the box although the observed point lies outside
    // it.
    if (box.Holds(ox, oy)) {
      int16_t x = Pixel(ox), y = Pixel(oy);
      SetColor(m.quadrant ? kQuadrantObservationColour : kObservationColour);
      Line(static_cast<int16_t>(x - kCrossArm), y, static_cast<int16_t>(x + kCrossArm), y);
      Line(x, static_cast<int16_t>(y - kCrossArm), x, static_cast<int16_t>(y + kCrossArm));
    }
  }
  SetColor(15);
}
