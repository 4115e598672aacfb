// The marks' year labels placed on the figure: each beside its mark, none
// over another label, the elements block or the primary, all inside the
// frame. Where the marks crowd, a label stands farther off, joined to its
// mark by a leader line, which runs through no other label (where the frame
// is too small for the leaders to find their way round, the crowd's labels
// stand in a column beside it); where the frame has no room left at all, the
// label is left off (the mark stays) rather than printed over another. Pure.
#pragma once

#include <vector>

#include "chart/chart_layout.h"

// What the labels keep off, in page points.
struct LabelField {
  double em = 1;     // the figure's size factor
  PageRect inner;    // every label inside
  PageRect block;    // no label over it
  PagePoint primary;  // no label over it
  PagePoint periastron;
  std::vector<PagePoint> marks;  // each label keeps off the marks but its own
  std::vector<PagePoint> curve, regions, observations;  // kept clear where there is room
  PagePoint centre;  // of the curve: a label leans away from it, off the orbit
};

// One label to place: the box of its text round the mark at `at`.
struct LabelWish {
  PagePoint at;
  double w = 0, h = 0;  // the text's box
  bool has_region = false;
  PageEllipse region;  // the mark's 68 % region, which the label stands beyond
};

struct LabelPlace {
  bool placed = false;  // false: no room for it anywhere near its mark
  PageRect box;
  bool leader = false;  // joined to the mark by a line from `from` to `to`
  PagePoint from, to;
};

// The places of `wishes`, in their order (earlier labels take the better
// places); `field.marks` holds the wishes' marks in the same order.
std::vector<LabelPlace> PlaceLabels(const std::vector<LabelWish>& wishes, const LabelField& field);
