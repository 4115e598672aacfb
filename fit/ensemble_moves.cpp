// The periodic chart of the ensemble's moves (ensemble_moves.h).

#include "fit/ensemble_moves.h"

// Shifts the free angles by whole periods, either to the copy of a point nearest another one or
// into a base range; both methods read the flags and node period set here, and held angles stay
// untouched.
PeriodicChart::PeriodicChart(const std::vector<int>& free, bool nodes_alike) {
  for (int c : free) {
    mean = mean || c == kQMeanAnomaly;
    node = node || c == kQNode;
    omega = omega || c == kQLongitude;
  }
  if (node && omega && nodes_alike) node_period = 180;
}

std::array<long long, 3> PeriodicChart::Image(const Coordinates& of, const Coordinates& near,
                                              Coordinates& image) const {
  image = of;
  std::array<long long, 3> turns{0, 0, 0};
  if (node) {
    turns[0] = std::llround((near[kQNode] - of[kQNode]) / node_period);
    image[kQNode] += node_period * turns[0];
    if (node_period == 180) image[kQLongitude] += 180 * turns[0];
  }
  if (omega) {
    // Taken from image, not of, because the node's half turn may just have moved ω: node 170 near
    // 5 gives turn -1, node -10 and ω less 180.
    turns[1] = std::llround((near[kQLongitude] - image[kQLongitude]) / 360);
    image[kQLongitude] += 360 * turns[1];
  }
  if (mean) {
    turns[2] = std::llround((near[kQMeanAnomaly] - of[kQMeanAnomaly]) / 360);
    image[kQMeanAnomaly] += 360 * turns[2];
  }
  return turns;
}

void PeriodicChart::Reduce(Coordinates& q) const {
  if (node) {
    const Real turns = std::floor(q[kQNode] / node_period);
    q[kQNode] -= node_period * turns;
    // Must precede ω's own reduction, which brings the shifted value back into [0, 360): node -10,
    // ω 300 become 170, 480, then 120.
    if (node_period == 180) q[kQLongitude] -= 180 * turns;
  }
  if (omega) q[kQLongitude] -= 360 * std::floor(q[kQLongitude] / 360);
  if (mean) q[kQMeanAnomaly] -= 360 * std::floor(q[kQMeanAnomaly] / 360);
}
