/*
 * Places labels greedily on a crowded picture. Candidates are visited from highest priority down,
 * and each takes its first position that lies inside the bounds, keeps the gap from labels already
 * placed and overlaps no obstacle. A placed label is never moved, so an early choice can push out
 * later ones.
 */
#include "labels.h"

#include <algorithm>
#include <numeric>

namespace qz {

// The comparisons are strict, so boxes exactly gap apart do not collide: with gap 2, one ending at
// x 10 and one starting at 12 pass.
bool BoxesOverlap(const Box& a, const Box& b, double gap) {
  return a.x0 < b.x1 + gap && b.x0 < a.x1 + gap && a.y0 < b.y1 + gap && b.y0 < a.y1 + gap;
}

namespace {

bool Inside(const Box& b, const Box& bounds) {
  return b.x0 >= bounds.x0 && b.x1 <= bounds.x1 && b.y0 >= bounds.y0 && b.y1 <= bounds.y1;
}

}  // namespace

std::vector<int> PlaceLabels(const std::vector<LabelCandidate>& candidates, const Box& bounds,
                             const std::vector<Box>& obstacles, double gap) {
  std::vector<int> chosen(candidates.size(), -1);
  std::vector<size_t> order(candidates.size());
  std::iota(order.begin(), order.end(), size_t{0});
  // Sorting indices leaves the candidates in place, so chosen can be filled by the caller's
  // numbering.
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return candidates[a].priority > candidates[b].priority;
  });
  // Obstacles sorted by their left edge, with the widest obstacle's width,
  // so each test only visits the obstacles that can reach the box.
  std::vector<Box> obs = obstacles;
  std::sort(obs.begin(), obs.end(), [](const Box& a, const Box& b) { return a.x0 < b.x0; });
  double widest = 0;
  for (const Box& o : obs) widest = std::max(widest, o.x1 - o.x0);
  std::vector<Box> placed;
  for (size_t idx : order) {
    const LabelCandidate& c = candidates[idx];
    for (size_t p = 0; p < c.positions.size(); ++p) {
      const Box& b = c.positions[p];
      if (!Inside(b, bounds)) continue;
      bool clear = true;
      for (const Box& q : placed) {
        if (BoxesOverlap(b, q, gap)) {
          clear = false;
          break;
        }
      }
      if (!clear) continue;
      // An obstacle starting left of b.x0 - widest ends before b begins: with widest 10 and b.x0
      // 100, one starting at 85 ends by 95.
      auto it = std::lower_bound(obs.begin(), obs.end(), b.x0 - widest,
                                 [](const Box& o, double x) { return o.x0 < x; });
      for (; it != obs.end() && it->x0 < b.x1; ++it) {
        // No gap is passed, so a label may touch an obstacle. The search range above relies on
        // this too; a gap here would need both its ends widened.
        if (BoxesOverlap(b, *it)) {
          clear = false;
          break;
        }
      }
      if (!clear) continue;
      chosen[idx] = static_cast<int>(p);
      placed.push_back(b);
      break;
    }
  }
  return chosen;
}

}  // namespace qz
