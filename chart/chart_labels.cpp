#include "chart/chart_labels.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/angles.h"

namespace {

// Costs of a place in tiers: off the frame; over the block, another label or
// the primary (never taken); over another mark, the periastron or a leader
// line; over the curve or a region; near measures.
constexpr double kOffFrame = 1e7;
constexpr double kOver = 1e6;
constexpr double kOverMark = 1e5;
constexpr double kOverCurve = 1000;

// Rings of places round a mark: the nearest first, at eight directions,
// then farther ones with more directions, each a label's height and a gap
// beyond the last.
constexpr int kRings = 9;

// How far `e` reaches from its centre in the direction (ux, uy), a unit
// vector.
double Reach(const PageEllipse& e, double ux, double uy) {
  double along = ux * std::cos(e.angle) + uy * std::sin(e.angle);
  double across = -ux * std::sin(e.angle) + uy * std::cos(e.angle);
  return std::hypot(e.major * along, e.minor * across);
}

PagePoint NearestOnBox(const PageRect& b, PagePoint p) {
  return {std::clamp(p.x, b.x, b.Right()), std::clamp(p.y, b.y, b.Bottom())};
}

bool Inside(const PageRect& box, const PageRect& frame) {
  return box.x >= frame.x && box.Right() <= frame.Right() && box.y >= frame.y && box.Bottom() <= frame.Bottom();
}

// Whether the segment from `a` to `b` passes through `box` (Liang and
// Barsky's clipping: the part of the segment inside each pair of the box's
// sides, intersected).
bool Crosses(PagePoint a, PagePoint b, const PageRect& box) {
  double t0 = 0, t1 = 1;
  auto clip = [&](double p, double d, double low, double high) {
    if (d == 0) return p >= low && p <= high;
    double u = (low - p) / d, v = (high - p) / d;
    if (u > v) std::swap(u, v);
    t0 = std::max(t0, u);
    t1 = std::min(t1, v);
    return t0 <= t1;
  };
  return clip(a.x, b.x - a.x, box.x, box.Right()) && clip(a.y, b.y - a.y, box.y, box.Bottom());
}

// The leader's ends: from just off the mark to just short of the box.
void Lead(const PagePoint& mark, LabelPlace& place, double em) {
  PagePoint end = NearestOnBox(place.box, mark);
  double dx = end.x - mark.x, dy = end.y - mark.y, len = std::hypot(dx, dy);
  place.leader = len > 9 * em;
  if (!place.leader) return;
  dx /= len;
  dy /= len;
  place.from = {mark.x + 4 * em * dx, mark.y + 4 * em * dy};
  place.to = {end.x - 1 * em * dx, end.y - 1 * em * dy};
}

// The marks whose leader runs through another year, with those years' own.
std::vector<size_t> CrossedCrowd(const std::vector<LabelPlace>& places, double em) {
  std::vector<bool> in(places.size(), false);
  for (size_t i = 0; i < places.size(); ++i) {
    if (!places[i].placed || !places[i].leader) continue;
    for (size_t j = 0; j < places.size(); ++j)
      if (j != i && places[j].placed && Crosses(places[i].from, places[i].to, places[j].box.Grown(em / 2)))
        in[i] = in[j] = true;
  }
  std::vector<size_t> crowd;
  for (size_t k = 0; k < in.size(); ++k)
    if (in[k]) crowd.push_back(k);
  return crowd;
}

// Stacks the years of `crowd` in one column beside it, top to bottom in the
// order of their marks' heights, each joined to its mark by a leader: the
// leaders end at the column's near side, so none runs through a year of the
// column, and the column is taken only where no leader runs through another
// year, the block or the primary. Returns true when it stands; else, places
// unchanged, false with `in_way` the first year outside the crowd that was
// in the column's way (none: places.size()).
bool StackCrowd(std::vector<size_t> crowd, size_t& in_way, const std::vector<LabelWish>& wishes, const LabelField& field,
                std::vector<LabelPlace>& places) {
  const double em = field.em, gap = 1.5 * em;
  std::sort(crowd.begin(), crowd.end(), [&](size_t a, size_t b) { return wishes[a].at.y < wishes[b].at.y; });
  double left = field.inner.Right(), right = field.inner.x, mean_y = 0, width = 0, height = 0;
  for (size_t k : crowd) {
    left = std::min(left, wishes[k].at.x);
    right = std::max(right, wishes[k].at.x);
    mean_y += wishes[k].at.y / crowd.size();
    width = std::max(width, wishes[k].w);
    height += wishes[k].h + gap;
  }
  height -= gap;
  const PageRect& inner = field.inner;
  in_way = places.size();
  if (height > inner.h) return false;  // taller than the frame: a larger crowd would be too
  double top = std::clamp(mean_y - height / 2, inner.y, std::max(inner.y, inner.Bottom() - height));
  std::vector<bool> moved(places.size(), false);
  for (size_t k : crowd) moved[k] = true;
  for (int side = 0; side < 2; ++side) {
    for (double nudge : {0.0, -0.25, 0.25, -0.5, 0.5}) {
      double x = side == 0 ? right + 6 * em : left - 6 * em - width;
      double y = std::clamp(top + nudge * height, inner.y, std::max(inner.y, inner.Bottom() - height));
      std::vector<LabelPlace> column;
      bool fits = true;
      for (size_t n = 0; n < crowd.size() && fits; ++n) {
        const LabelWish& wish = wishes[crowd[n]];
        LabelPlace place;
        place.placed = true;
        place.box = {side == 0 ? x : x + width - wish.w, y, wish.w, wish.h};
        y += wish.h + gap;
        Lead(wish.at, place, em);
        const PageRect& box = place.box;
        fits = Inside(box, inner) && !box.Overlaps(field.block.Grown(2 * em)) &&
               !box.Grown(5 * em).Contains(field.primary);
        if (place.leader) fits = fits && !Crosses(place.from, place.to, field.block);
        for (size_t o = 0; o < places.size() && fits; ++o) {
          if (moved[o] || !places[o].placed) continue;
          const LabelPlace& other = places[o];
          fits = !box.Overlaps(other.box.Grown(2 * em)) &&
                 !(place.leader && Crosses(place.from, place.to, other.box.Grown(em / 2))) &&
                 !(other.leader && Crosses(other.from, other.to, box.Grown(em / 2)));
          if (!fits && in_way == places.size()) in_way = o;
        }
        column.push_back(place);
      }
      if (!fits) continue;
      for (size_t n = 0; n < crowd.size(); ++n) places[crowd[n]] = column[n];
      return true;
    }
  }
  return false;
}

}  // namespace

std::vector<LabelPlace> PlaceLabels(const std::vector<LabelWish>& wishes, const LabelField& field) {
  const double em = field.em;
  std::vector<LabelPlace> places(wishes.size());
  std::vector<PageRect> taken;            // the labels placed so far
  std::vector<LabelPlace> leaders;        // those of them with a leader
  bool any_crossing = false;
  for (size_t m = 0; m < wishes.size(); ++m) {
    const LabelWish& wish = wishes[m];
    double ox = wish.at.x - field.centre.x, oy = wish.at.y - field.centre.y, olen = std::hypot(ox, oy);
    if (olen > 0) {
      ox /= olen;
      oy /= olen;
    }
    bool own_periastron =
        std::hypot(wish.at.x - field.periastron.x, wish.at.y - field.periastron.y) < 1;
    double best_score = std::numeric_limits<double>::infinity();
    LabelPlace best;
    bool best_crossing = false;
    for (int ring = 0; ring < kRings && best_score >= kOverMark; ++ring) {
      int directions = std::min(8 * (ring + 1), 32);
      for (int k = 0; k < directions; ++k) {
        double angle = k * 2 * kPi / directions, cx = std::cos(angle), cy = std::sin(angle);
        double d = 6 * em;
        // Beyond the region: the box lies past the line that touches the
        // region across this direction.
        if (wish.has_region) {
          const PageEllipse& r = wish.region;
          double reach = Reach(r, cx, cy) + (r.centre.x - wish.at.x) * cx + (r.centre.y - wish.at.y) * cy;
          d = std::max(d, reach + 3 * em);
        }
        d += ring * (wish.h + 2.5 * em);
        PagePoint p{wish.at.x + d * cx, wish.at.y + d * cy};
        LabelPlace place;
        place.placed = true;
        place.box = {cx > 0.38 ? p.x : cx < -0.38 ? p.x - wish.w : p.x - wish.w / 2,
                     cy > 0.38 ? p.y : cy < -0.38 ? p.y - wish.h : p.y - wish.h / 2, wish.w, wish.h};
        const PageRect& box = place.box;
        if (ring > 0) Lead(wish.at, place, em);

        double score = ring * 50;
        if (!Inside(box, field.inner)) score += kOffFrame;
        if (box.Overlaps(field.block.Grown(2 * em))) score += kOver;
        for (const PageRect& other : taken)
          if (box.Overlaps(other.Grown(2 * em))) score += kOver;
        if (box.Grown(5 * em).Contains(field.primary)) score += kOver;
        if (score >= kOver) continue;
        for (size_t o = 0; o < field.marks.size(); ++o)
          if (o != m && box.Grown(3 * em).Contains(field.marks[o])) score += kOverMark;
        if (!own_periastron && box.Grown(3 * em).Contains(field.periastron)) score += kOverMark;
        bool crossing = false;  // a leader through a year
        for (const LabelPlace& l : leaders)
          if (Crosses(l.from, l.to, box.Grown(em))) score += kOverMark, crossing = true;
        if (place.leader) {
          for (const PageRect& other : taken)
            if (Crosses(place.from, place.to, other.Grown(em))) score += kOverMark, crossing = true;
          if (Crosses(place.from, place.to, field.block)) score += kOverMark;
        }
        if (score >= best_score) continue;  // the curve's cost only adds
        PageRect near = box.Grown(1.5 * em);
        int crossed = 0;
        for (const PagePoint& q : field.curve)
          if (near.Contains(q)) ++crossed;
        if (crossed > 0) score += kOverCurve + crossed;
        int covered = 0;
        for (const PagePoint& q : field.regions)
          if (near.Contains(q)) ++covered;
        if (covered > 0) score += kOverCurve + covered;
        for (const PagePoint& q : field.observations)
          if (near.Contains(q)) score += 10;
        score += 10 * (1 - (cx * ox + cy * oy));
        if (score < best_score) {
          best_score = score;
          best = place;
          best_crossing = crossing;
        }
      }
    }
    if (best_score >= kOver) continue;  // no room: left off
    places[m] = best;
    any_crossing = any_crossing || best_crossing;
    taken.push_back(best.box);
    if (best.leader) leaders.push_back(best);
  }
  // Where the frame is too small for every leader to find a way round the
  // other years, the crowd's years stand in a column instead.
  // A year in the column's way joins the crowd, until the column stands or
  // nothing is in its way but the frame.
  std::vector<size_t> crowd;
  if (any_crossing) crowd = CrossedCrowd(places, em);
  size_t in_way = 0;
  while (!crowd.empty() && !StackCrowd(crowd, in_way, wishes, field, places) && in_way < places.size())
    crowd.push_back(in_way);
  return places;
}
