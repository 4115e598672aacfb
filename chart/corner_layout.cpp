/*
 * Lays out a corner plot: a square panel for each parameter on the diagonal with its histogram,
 * and below it a panel for each pair with its dots and two contours. LayOutCorner first fixes the
 * margins and the panel side, then a range for each parameter, which the histograms, pairs and
 * ticks share so that panels line up along rows and columns. Contours come from binned and
 * smoothed counts: HighestDensityLevel picks the level that encloses a given share, and
 * ContourSegments traces it. Everything is returned in page points.
 */
#include "chart/corner_layout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr int kScatterPoints = 250;

// Interpolates between neighbours; the values must be in ascending order. For {10, 20, 30} and q =
// 0.75, `at` is 1.5 and the result 20 + 0.5 * 10 = 25. No values give 0.
double QuantileOfSorted(const std::vector<double>& sorted, double q) {
  if (sorted.empty()) return 0;
  const double at = q * static_cast<double>(sorted.size() - 1);
  const size_t k = static_cast<size_t>(at);
  if (k + 1 >= sorted.size()) return sorted.back();
  return sorted[k] + (at - static_cast<double>(k)) * (sorted[k + 1] - sorted[k]);
}

// "1184 +3255 −919": a value and its 68 % interval to two digits of the
// smaller side.
std::string ValueText(double median, double low, double high) {
  const double smaller = std::min(median - low, high - median);
  // A smaller side of 0.034 has a logarithm whose floor is -2, which gives 3 decimals. From 10
  // upwards no decimals are left and the whole number is written. A side of 0 has no logarithm and
  // takes 2 decimals.
  int decimals = smaller > 0 ? 1 - static_cast<int>(std::floor(std::log10(smaller))) : 2;
  decimals = std::clamp(decimals, 0, 8);
  char buf[96];
  std::snprintf(buf, sizeof buf, "%.*f +%.*f \xE2\x88\x92%.*f", decimals, median, decimals, high - median, decimals,
                median - low);
  std::string text = buf;
  // A real minus sign for the value's own.
  if (!text.empty() && text[0] == '-') text.replace(0, 1, "\xE2\x88\x92");
  return text;
}

}  // namespace

// The range runs between the 0.5 % and 99.5 % quantiles, widened by 5 % of the span at each end,
// so a few stray values do not squeeze the rest. The values 0, 1, ... 1000 give 5 to 995 and,
// widened, -44.5 to 1044.5.
CornerRange CornerRangeOf(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  double low = QuantileOfSorted(values, 0.005), high = QuantileOfSorted(values, 0.995);
  double span = high - low;
  // Equal values, or none, have no span to divide by later; they get a range of 0.55 to either
  // side.
  if (!(span > 0)) {
    low -= 0.5;
    high += 0.5;
    span = 1;
  }
  return {low - 0.05 * span, high + 0.05 * span};
}

// Adds up the cells from the highest down and returns the one at which the sum reaches the
// fraction. For {4, 3, 2, 1} and 0.68 the target is 6.8, and 4 + 3 passes it, so the level is 3.
// Cells that sum to 0 give 0, which the caller takes as no contour.
double HighestDensityLevel(std::vector<double> cells, double fraction) {
  std::sort(cells.begin(), cells.end(), [](double a, double b) { return a > b; });
  double total = 0;
  for (double c : cells) total += c;
  if (!(total > 0)) return 0;
  double sum = 0;
  for (double c : cells) {
    sum += c;
    if (sum >= fraction * total) return c;
  }
  return 0;
}

// Marching squares over a field stored row by row, with (x0, y0) the place of its first value. The
// segments come out cell by cell, not joined into lines.
std::vector<PageSegment> ContourSegments(const std::vector<double>& field, int nx, int ny, double level,
                                         double x0, double y0, double dx, double dy) {
  std::vector<PageSegment> segments;
  auto at = [&](int i, int j) { return field[static_cast<size_t>(j) * nx + i]; };
  // The point where the edge from corner a to corner b crosses the level.
  auto cross = [&](double xa, double ya, double va, double xb, double yb, double vb) {
    // The two values differ, because an edge gets here only when one end is at or above the level
    // and the other below. Level 3 between 1 and 5 gives t = 0.5.
    const double t = (level - va) / (vb - va);
    return PagePoint{xa + t * (xb - xa), ya + t * (yb - ya)};
  };
  for (int j = 0; j + 1 < ny; ++j)
    for (int i = 0; i + 1 < nx; ++i) {
      // Corners counter-clockwise from (i, j): their values and places.
      const double v[4] = {at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)};
      const double x[4] = {x0 + i * dx, x0 + (i + 1) * dx, x0 + (i + 1) * dx, x0 + i * dx};
      const double y[4] = {y0 + j * dy, y0 + j * dy, y0 + (j + 1) * dy, y0 + (j + 1) * dy};
      // The edges (k to k + 1) the level crosses, in order round the square.
      std::vector<PagePoint> on;
      for (int k = 0; k < 4; ++k) {
        const int n = (k + 1) % 4;
        // Going once round the square the side changes an even number of times, so there are 0, 2
        // or 4 crossings.
        if ((v[k] >= level) != (v[n] >= level)) on.push_back(cross(x[k], y[k], v[k], x[n], y[n], v[n]));
      }
      if (on.size() == 2) {
        segments.push_back({on[0], on[1]});
      } else if (on.size() == 4) {
        // A saddle: the centre's value says which corners join.
        const double centre = (v[0] + v[1] + v[2] + v[3]) / 4;
        // When the centre is on the side of corner 0, corners 0 and 2 are joined through it and
        // the segments cut off corners 1 and 3; otherwise they cut off 2 and 0.
        if ((centre >= level) == (v[0] >= level)) {
          segments.push_back({on[0], on[1]});
          segments.push_back({on[2], on[3]});
        } else {
          segments.push_back({on[1], on[2]});
          segments.push_back({on[3], on[0]});
        }
      }
    }
  return segments;
}

CornerLayout LayOutCorner(const CornerInput& in, const TextWidth& width) {
  CornerLayout l;
  l.width = in.width;
  l.height = in.height;
  // The size factor is 1 when the shorter side of the page is 800.
  const double em = std::clamp(std::min(in.width, in.height) / 800, 0.5, 4.0);
  l.em = em;
  const int n = static_cast<int>(in.parameters.size());
  if (n == 0) return l;
  const double tick = 8 * em, name = 10 * em, title = 14 * em, value = 8 * em;
  const double top = (in.title.empty() ? 10 * em : 12 * em + kCapHeight * title + 10 * em) + value * 2;
  // Room for the upright name and a tick label as wide as "−0000.0". The literal is in two parts
  // because the hex escape would otherwise take in the zeros after it.
  const double left = 10 * em + kCapHeight * name + 8 * em + width("\xE2\x88\x92" "0000.0", tick, false) + 6 * em;
  const double bottom = 6 * em + kCapHeight * tick + 10 * em + kCapHeight * name + 10 * em;
  const double right = 14 * em, gap = 5 * em;
  // Panels are square, so the tighter of the two directions sets the side.
  const double side = std::max(10.0, std::min((in.width - left - right - (n - 1) * gap) / n,
                                              (in.height - top - bottom - (n - 1) * gap) / n));
  auto box = [&](int column, int row) {
    return PageRect{left + column * (side + gap), top + row * (side + gap), side, side};
  };
  if (!in.title.empty())
    l.texts.push_back(MakeText(in.title, {in.width / 2, 12 * em + kCapHeight * title}, title, true,
                               TextAnchor::kMiddle, width));

  std::vector<CornerRange> ranges;
  for (const CornerParameter& p : in.parameters) ranges.push_back(CornerRangeOf(p.values));
  auto page_x = [&](int k, const PageRect& b, double v) {
    return b.x + (v - ranges[k].low) / (ranges[k].high - ranges[k].low) * b.w;
  };
  // Measured up from the bottom of the box, since page y grows downward.
  auto page_y = [&](int k, const PageRect& b, double v) {
    return b.Bottom() - (v - ranges[k].low) / (ranges[k].high - ranges[k].low) * b.h;
  };
  const int bins = std::max(in.bins, 4);

  // The diagonal.
  for (int k = 0; k < n; ++k) {
    const std::vector<double>& values = in.parameters[k].values;
    CornerHistogram h;
    h.box = box(k, k);
    std::vector<double> counts(bins, 0);
    const double span = ranges[k].high - ranges[k].low;
    for (double v : values) {
      const double at = (v - ranges[k].low) / span * bins;
      // Values in the tails beyond the range are left out of the counts. The upper bound is
      // exclusive, so the index stays below `bins`.
      if (at >= 0 && at < bins) counts[static_cast<size_t>(at)] += 1;
    }
    // At least 1, so that empty counts do not divide by 0.
    const double highest = std::max(1.0, *std::max_element(counts.begin(), counts.end()));
    for (int b = 0; b <= bins; ++b) h.edges.push_back(h.box.x + h.box.w * b / bins);
    // The highest bar stops at 92 % of the box, clear of the frame.
    for (double c : counts) h.tops.push_back(h.box.Bottom() - 0.92 * h.box.h * c / highest);
    std::vector<double> sorted = values;
    std::sort(sorted.begin(), sorted.end());
    // Taken from all the values, also those outside the range. The outer two quantiles are where a
    // normal distribution has its mean minus and plus one σ.
    const double median = QuantileOfSorted(sorted, 0.5), low = QuantileOfSorted(sorted, 0.15865525393145707),
                 high = QuantileOfSorted(sorted, 0.8413447460685429);
    h.median = page_x(k, h.box, median);
    h.low68 = page_x(k, h.box, low);
    h.high68 = page_x(k, h.box, high);
    l.texts.push_back(MakeText(ValueText(median, low, high), {h.box.x + h.box.w / 2, h.box.y - 4 * em}, value, false,
                               TextAnchor::kMiddle, width));
    l.histograms.push_back(std::move(h));
  }

  // The pairs below it.
  for (int row = 1; row < n; ++row)
    for (int column = 0; column < row; ++column) {
      CornerPair p;
      p.box = box(column, row);
      p.column = column;
      p.row = row;
      const std::vector<double>& xs = in.parameters[column].values;
      const std::vector<double>& ys = in.parameters[row].values;
      // Values at the same index are taken as one sample; a longer list's surplus is ignored.
      const size_t count = std::min(xs.size(), ys.size());
      std::vector<double> grid(static_cast<size_t>(bins) * bins, 0);
      const double sx = ranges[column].high - ranges[column].low, sy = ranges[row].high - ranges[row].low;
      for (size_t s = 0; s < count; ++s) {
        const double i = (xs[s] - ranges[column].low) / sx * bins, j = (ys[s] - ranges[row].low) / sy * bins;
        if (i >= 0 && i < bins && j >= 0 && j < bins)
          grid[static_cast<size_t>(j) * bins + static_cast<size_t>(i)] += 1;
      }
      // Smoothed by [1 2 1] on each axis, on a grid one cell wider all
      // round so that a contour closes at the range's edge.
      const int m = bins + 2;
      std::vector<double> smooth(static_cast<size_t>(m) * m, 0);
      for (int j = 0; j < m; ++j)
        for (int i = 0; i < m; ++i) {
          double sum = 0;
          for (int dj = -1; dj <= 1; ++dj)
            for (int di = -1; di <= 1; ++di) {
              // The wider grid is shifted by one: its cell i lies over cell i - 1 of the counts.
              const int gi = i - 1 + di, gj = j - 1 + dj;
              if (gi < 0 || gj < 0 || gi >= bins || gj >= bins) continue;
              // The weights are 4 for the cell itself, 2 beside it and 1 at the corners. Their sum
              // of 16 is not divided out, since the level is found from the same sums.
              sum += (2 - std::abs(di)) * (2 - std::abs(dj)) * grid[static_cast<size_t>(gj) * bins + gi];
            }
          smooth[static_cast<size_t>(j) * m + i] = sum;
        }
      // Cell centres on the page: cell i of the grid at x + (i + 0.5) w / bins.
      const double dx = p.box.w / bins, dy = -p.box.h / bins;
      // Cell 0 of the wider grid lies half a cell outside the box, on the left and below; dy is
      // negative, so rows climb the page.
      const double x0 = p.box.x - 0.5 * dx, y0 = p.box.Bottom() - 0.5 * dy;
      for (double fraction : {0.6826894921370859, 0.9544997361036416}) {
        const double level = HighestDensityLevel(smooth, fraction);
        if (!(level > 0)) continue;
        std::vector<PageSegment> s = ContourSegments(smooth, m, m, level, x0, y0, dx, dy);
        (fraction < 0.9 ? p.contour68 : p.contour95) = std::move(s);
      }
      // Thins the dots evenly: 1000 samples give a step of 4 and 250 dots, 499 a step of 1 and all
      // 499. The contours use the full count.
      const size_t step = std::max<size_t>(1, count / kScatterPoints);
      for (size_t s = 0; s < count; s += step)
        p.points.push_back({page_x(column, p.box, xs[s]), page_y(row, p.box, ys[s])});
      l.pairs.push_back(std::move(p));
    }

  // Ticks and names: under the last row, left of the first column.
  for (int k = 0; k < n; ++k) {
    const double step = NiceStep(ranges[k].high - ranges[k].low, 3);
    const PageRect under = box(k, n - 1);
    // Starts at the first multiple of the step inside the range: from 12.3 with a step of 5, at
    // 15.
    for (double v = std::ceil(ranges[k].low / step) * step; v <= ranges[k].high; v += step) {
      const double x = page_x(k, under, v);
      // The mark is repeated in each panel of the column, from the diagonal down, while its label
      // is written once under the last row.
      for (int row = k; row < n; ++row) {
        const PageRect b = box(k, row);
        l.ticks.push_back({{x, b.Bottom()}, {x, b.Bottom() - 4 * em}});
      }
      l.texts.push_back(MakeText(TickLabel(v, step), {x, under.Bottom() + 6 * em + kCapHeight * tick}, tick, false,
                                 TextAnchor::kMiddle, width));
      // The first parameter has no pair panels in its row, and the height of its histogram is a
      // count, so it gets no ticks or name at the left.
      if (k == 0) continue;
      const PageRect beside = box(0, k);
      const double y = page_y(k, beside, v);
      for (int column = 0; column < k; ++column) {
        const PageRect b = box(column, k);
        l.ticks.push_back({{b.x, y}, {b.x + 4 * em, y}});
      }
      // Lowered by half the cap height, which centres the digits on the tick.
      l.texts.push_back(MakeText(TickLabel(v, step), {beside.x - 4 * em, y + kCapHeight * tick / 2}, tick, false,
                                 TextAnchor::kEnd, width));
    }
    // The offset repeats the terms of `bottom` without its last 10 em; change the two together.
    l.texts.push_back(MakeText(in.parameters[k].name,
                               {under.x + under.w / 2, under.Bottom() + 16 * em + kCapHeight * (tick + name)}, name,
                               false, TextAnchor::kMiddle, width));
    if (k > 0) {
      const PageRect beside = box(0, k);
      l.texts.push_back(MakeVerticalText(in.parameters[k].name, {10 * em + kCapHeight * name, beside.y + beside.h / 2},
                                         name, width));
    }
  }
  return l;
}
