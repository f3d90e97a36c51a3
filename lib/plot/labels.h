// Placement of value labels that never overlap: candidates are taken in
// order of priority (a hotspot's gain), each at the first of its possible
// positions that stays inside the bounds and clear of every label already
// placed and of every obstacle; a candidate with no such position is left
// out (thinned).
#pragma once

#include <vector>

namespace qz {

// An axis-aligned box in pixels, x0 <= x1, y0 <= y1.
struct Box {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// True when the two boxes share interior area, or come closer than gap.
bool BoxesOverlap(const Box& a, const Box& b, double gap = 0);

struct LabelCandidate {
  double priority = 0;         // larger first; ties keep the candidates' order
  std::vector<Box> positions;  // tried in order
};

// For each candidate, the index of the position it was placed at, or -1
// when it was thinned. Placed boxes lie inside bounds and are at least gap
// apart from one another; none overlaps an obstacle. The greedy pass is
// maximal: every thinned candidate collides, at each of its positions, with
// the bounds, an obstacle or a placed label of higher or equal priority.
std::vector<int> PlaceLabels(const std::vector<LabelCandidate>& candidates, const Box& bounds,
                             const std::vector<Box>& obstacles, double gap);

}  // namespace qz
