/*
 * Simulates the ancestry of a sample backward in time, with recombination along a genetic map and
 * changing population sizes, and then drops mutations on it. Lineages start with the whole region
 * each; run draws one event after another, splitting a lineage or merging two, until fewer than
 * two are left. Each merge records the finished branches, and these are all that place_mutations
 * needs afterwards. Sample sets live in one shared bit pool and are referred to by index. The pool
 * and the branches only grow, so a Simulator serves a single run.
 */
#include "coalescent_sim.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "fail.h"
#include "rng.h"

namespace qz {
namespace {

// A stretch [l, r) kb of a lineage's ancestral material: the sample set
// below it (index into the bitset pool) and the time its node was formed.
struct Segment {
  double l, r;
  int set;
  double birth;
};

// The span includes gaps between segments, so a breakpoint can fall in a gap and still separate
// the material on its two sides.
struct Lineage {
  std::vector<Segment> segs;  // sorted by l, disjoint
  double span = 0;            // genetic length from the first l to the last r
};

// A branch above a node over [l, r) kb, with the samples below it.
struct Branch {
  double l, r;
  int set;
  // Time from the birth of the node below to the merge that ends the branch.
  double length;
};

// Keeps references to the parameters and the map, which must outlive it.
class Simulator {
 public:
  Simulator(const SimParams& p, const RecombMap& map) : p_(p), map_(map), rng_(p.seed) {
    // One bit per haplotype: 100 haplotypes take 2 words, with 36 bits used in the second. The
    // unused bits stay 0 in every set, so comparing whole words with full_ is exact.
    words_ = (p.numHap + 63) / 64;
    full_.assign(static_cast<size_t>(words_), 0);
    for (int i = 0; i < p.numHap; ++i) full_[static_cast<size_t>(i / 64)] |= 1ULL << (i % 64);
  }

  std::vector<Mutation> run(SimStats* stats);

 private:
  // Growing the pool may move it, so pointers from set_ptr do not survive this call; indices do.
  int new_set() {
    pool_.resize(pool_.size() + static_cast<size_t>(words_), 0);
    return static_cast<int>(pool_.size() / static_cast<size_t>(words_)) - 1;
  }
  uint64_t* set_ptr(int s) { return pool_.data() + static_cast<size_t>(s) * static_cast<size_t>(words_); }
  int union_set(int a, int b, bool* isFull) {
    // Must come before the set_ptr calls below, whose pointers it could invalidate.
    int s = new_set();
    uint64_t* u = set_ptr(s);
    const uint64_t* x = set_ptr(a);
    const uint64_t* y = set_ptr(b);
    bool full = true;
    for (int w = 0; w < words_; ++w) {
      u[w] = x[w] | y[w];
      if (u[w] != full_[static_cast<size_t>(w)]) full = false;
    }
    *isFull = full;
    return s;
  }
  void update_span(Lineage& g) {
    g.span = g.segs.empty() ? 0 : map_.genetic(g.segs.back().r) - map_.genetic(g.segs.front().l);
  }
  void recombine(Lineage& g, Lineage* right);
  Lineage coalesce(const Lineage& a, const Lineage& b, double t);
  std::vector<Mutation> place_mutations();

  const SimParams& p_;
  const RecombMap& map_;
  Rng rng_;
  int words_;
  std::vector<uint64_t> full_;
  std::vector<uint64_t> pool_;
  std::vector<Branch> branches_;
};

// Draws the breakpoint uniformly in genetic length and converts it to kb, so hotter stretches
// break more often. g keeps the left part and right, empty on entry, gets the rest. With segments
// [0, 4) and [6, 10), x = 7 leaves [0, 4) and [6, 7) on the left and [7, 10) on the right. Set and
// birth are copied, as a split forms no new node.
void Simulator::recombine(Lineage& g, Lineage* right) {
  double g0 = map_.genetic(g.segs.front().l);
  double x = map_.physical(g0 + rng_.uniform_open() * g.span);
  std::vector<Segment> left;
  for (const Segment& s : g.segs) {
    if (s.r <= x) {
      left.push_back(s);
    } else if (s.l >= x) {
      right->segs.push_back(s);
    } else {
      left.push_back({s.l, x, s.set, s.birth});
      right->segs.push_back({x, s.r, s.set, s.birth});
    }
  }
  g.segs.swap(left);
  update_span(g);
  update_span(*right);
}

// Merges two lineages at time t. For [0, 4) and [2, 6), the parts [0, 2) and [4, 6) pass through
// unchanged, while [2, 4) gets a new node with the union of both sets. Both lineages must have at
// least one segment.
Lineage Simulator::coalesce(const Lineage& a, const Lineage& b, double t) {
  Lineage out;
  size_t i = 0, j = 0;
  double x = std::min(a.segs.front().l, b.segs.front().l);
  auto emit = [&](double l, double r, int set, double birth) {
    if (!(r > l)) return;
    // Rejoins pieces of one node that an earlier recombination had separated. Exact comparison
    // works because boundaries and births are copied, not recomputed.
    if (!out.segs.empty() && out.segs.back().r == l && out.segs.back().set == set &&
        out.segs.back().birth == birth) {
      out.segs.back().r = r;
    } else {
      out.segs.push_back({l, r, set, birth});
    }
  };
  // Sweep the elementary intervals between the boundaries of both lists.
  while (i < a.segs.size() || j < b.segs.size()) {
    const Segment* sa = i < a.segs.size() ? &a.segs[i] : nullptr;
    const Segment* sb = j < b.segs.size() ? &b.segs[j] : nullptr;
    bool inA = sa && sa->l <= x;
    bool inB = sb && sb->l <= x;
    if (!inA && !inB) {  // gap in both: jump to the next start
      x = std::min(sa ? sa->l : INFINITY, sb ? sb->l : INFINITY);
      continue;
    }
    // The nearest boundary ahead: the end of a segment that covers x, or the start of one still to
    // come.
    double next = INFINITY;
    if (inA) next = std::min(next, sa->r); else if (sa) next = std::min(next, sa->l);
    if (inB) next = std::min(next, sb->r); else if (sb) next = std::min(next, sb->l);
    if (inA && inB) {
      // Both branches end here even when the union is the full sample, as mutations on them still
      // separate the samples.
      branches_.push_back({x, next, sa->set, t - sa->birth});
      branches_.push_back({x, next, sb->set, t - sb->birth});
      bool full = false;
      int u = union_set(sa->set, sb->set, &full);
      // Material common to the whole sample is dropped, since a mutation above it would be carried
      // by everyone. This is what lets lineages run empty and the simulation end.
      if (!full) emit(x, next, u, t);
    } else if (inA) {
      emit(x, next, sa->set, sa->birth);
    } else {
      emit(x, next, sb->set, sb->birth);
    }
    x = next;
    if (sa && sa->r <= x) ++i;
    if (sb && sb->r <= x) ++j;
  }
  update_span(out);
  return out;
}

std::vector<Mutation> Simulator::run(SimStats* stats) {
  std::vector<Lineage> lin(static_cast<size_t>(p_.numHap));
  for (int k = 0; k < p_.numHap; ++k) {
    int s = new_set();
    set_ptr(s)[k / 64] |= 1ULL << (k % 64);
    lin[static_cast<size_t>(k)].segs.push_back({0.0, map_.length(), s, 0.0});
    update_span(lin[static_cast<size_t>(k)]);
  }
  double t = 0;
  long long nRec = 0, nCoal = 0;
  while (lin.size() >= 2) {
    double k = static_cast<double>(lin.size());
    double recRate = 0;
    // Each lineage recombines at half its genetic span.
    for (const Lineage& g : lin) recRate += g.span / 2;
    size_t epoch = 0;
    t = next_event_time(p_.sizes, t, k * (k - 1) / 2, recRate, [&]() { return rng_.exponential(1.0); }, &epoch);
    // The epoch is the one the new time falls in, so the size used is that at the event.
    double coalRate = k * (k - 1) / 2 / p_.sizes.size[epoch];
    double total = coalRate + recRate;
    double u = rng_.uniform() * total;
    // Chooses the kind of event by its share of the rate: 4 lineages, size 1 and recRate 2 give 6
    // + 2 = 8, so a quarter of events are recombinations.
    if (u < recRate) {
      size_t pick = 0;
      double acc = 0;
      // Stops at the last lineage at the latest, even if rounding leaves the sum below u.
      for (pick = 0; pick + 1 < lin.size(); ++pick) {
        acc += lin[pick].span / 2;
        if (u < acc) break;
      }
      if (lin[pick].span <= 0) continue;
      Lineage right;
      recombine(lin[pick], &right);
      // One side got everything, so the lineage is put back whole and the event is not counted;
      // time has still advanced.
      if (lin[pick].segs.empty() || right.segs.empty()) {  // breakpoint on an edge
        for (const Segment& s : right.segs) lin[pick].segs.push_back(s);
        update_span(lin[pick]);
        continue;
      }
      lin.push_back(std::move(right));
      ++nRec;
    } else {
      size_t a = rng_.index(lin.size());
      size_t b = rng_.index(lin.size() - 1);
      // Skips a, so the two differ and each other lineage is equally likely: with a = 1, draws 0,
      // 1, 2 become 0, 2, 3.
      if (b >= a) ++b;
      Lineage merged = coalesce(lin[a], lin[b], t);
      ++nCoal;
      if (a < b) std::swap(a, b);  // erase the later index first
      lin.erase(lin.begin() + static_cast<std::ptrdiff_t>(a));
      lin.erase(lin.begin() + static_cast<std::ptrdiff_t>(b));
      if (!merged.segs.empty()) lin.push_back(std::move(merged));
    }
  }
  // A last lineage holds the material of all samples, which coalesce should already have dropped.
  if (lin.size() == 1 && !lin[0].segs.empty()) fail("internal error: material left without a common ancestor");
  if (stats) {
    stats->recombinations = nRec;
    stats->coalescences = nCoal;
    stats->branchPieces = static_cast<long long>(branches_.size());
  }
  return place_mutations();
}

std::vector<Mutation> Simulator::place_mutations() {
  // Mutation mass of each branch: theta/2 per kb per unit of length, or
  // its length times its stretch alone for a fixed number of sites.
  const double perKb = p_.fixedSites > 0 ? 1.0 : p_.theta / 2;
  // Running sums, where branch i owns [cum[i], cum[i + 1]). Masses 6 and 4 give 0, 6, 10, and z =
  // 7 falls a quarter of the way into the second branch.
  std::vector<double> cum(branches_.size() + 1, 0.0);
  for (size_t i = 0; i < branches_.size(); ++i) {
    const Branch& b = branches_[i];
    cum[i + 1] = cum[i] + perKb * (b.r - b.l) * b.length;
  }
  std::vector<Mutation> out;
  double mass = cum.back();
  if (!(mass > 0)) return out;
  // The mutation at point z of [0, mass): a branch and a position inside it.
  auto at = [&](double z) {
    size_t i = static_cast<size_t>(std::upper_bound(cum.begin(), cum.end(), z) - cum.begin()) - 1;
    // Guards against a z that rounding has brought up to the total mass.
    if (i >= branches_.size()) i = branches_.size() - 1;
    const Branch& b = branches_[i];
    double frac = (z - cum[i]) / (cum[i + 1] - cum[i]);
    Mutation m;
    m.pos = b.l + frac * (b.r - b.l);
    const uint64_t* s = set_ptr(b.set);
    m.carriers.assign(s, s + words_);
    return m;
  };
  if (p_.fixedSites > 0) {
    // Uniform points, each kept when its 1-bp site is new.
    std::set<long long> taken;
    // Bounds the retries, which would not end if the region had fewer free bp sites than asked
    // for.
    const long long attempts = 1000LL * p_.fixedSites + 1000;
    for (long long a = 0; a < attempts && static_cast<int>(out.size()) < p_.fixedSites; ++a) {
      Mutation m = at(rng_.uniform() * mass);
      const long long site = std::llround(m.pos * 1000.0);
      // A position under 0.5 bp rounds to site 0 and is drawn again, as is a site already taken.
      // The kept mutation retains its unrounded position.
      if (site <= 0 || !taken.insert(site).second) continue;
      out.push_back(std::move(m));
    }
    if (static_cast<int>(out.size()) < p_.fixedSites)
      fail("cannot place " + std::to_string(p_.fixedSites) + " sites at distinct positions");
  } else {
    // Points of a unit-rate Poisson process on [0, mass).
    for (double z = rng_.exponential(1.0); z < mass; z += rng_.exponential(1.0)) out.push_back(at(z));
  }
  // Mutations were made in branch or random order, not along the region.
  std::stable_sort(out.begin(), out.end(), [](const Mutation& x, const Mutation& y) { return x.pos < y.pos; });
  return out;
}

}  // namespace

std::vector<Mutation> simulate_region(const SimParams& params, const RecombMap& map, SimStats* stats) {
  if (params.numHap < 2) fail("the sample needs at least 2 haplotypes");
  // The negated comparison also refuses NaN. Theta is checked even when a fixed number of sites
  // makes it unused.
  if (!(params.theta >= 0) || !std::isfinite(params.theta)) fail("theta must be a number >= 0");
  Simulator sim(params, map);
  return sim.run(stats);
}

}  // namespace qz
