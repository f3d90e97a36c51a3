/*
 * Estimates by Monte Carlo the log probability of each two-SNP configuration at each recombination
 * rate. A simulated genealogy yields one tree per locus; the allele patterns that one or two
 * changes can produce on each tree get their probabilities by pruning, and products over pairs of
 * patterns are summed by allele counts, folded into table rows and averaged over genealogies.
 * Threads claim whole rates from a shared counter and write separate cells, and each rate seeds
 * its own generator, so the result does not depend on the thread count.
 */
#include "two_locus_mc.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

#include "fail.h"
#include "rng.h"

namespace qz {
namespace {

// A marginal tree: nodes 0..n-1 are the haplotypes, later nodes are made in
// time order, so children always precede parents.
struct Tree {
  // The arrays run in parallel, indexed by node. Leaves keep -1 as children, and parent stays -1
  // until the node is joined, so the root keeps it for good.
  std::vector<int> childA, childB, parent;
  std::vector<double> time;
  std::vector<uint32_t> mask;  // haplotypes below each node
  int root = -1;
  void reset(int n) {
    childA.assign(static_cast<size_t>(n), -1);
    childB.assign(static_cast<size_t>(n), -1);
    parent.assign(static_cast<size_t>(n), -1);
    time.assign(static_cast<size_t>(n), 0.0);
    mask.resize(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) mask[static_cast<size_t>(i)] = 1u << i;
    root = -1;
  }
  // Joins nodes a and b at time t; returns the new node.
  int join(int a, int b, double t) {
    // The new index is the current array length, so all five arrays must grow together, and calls
    // must come in order of increasing time.
    int v = static_cast<int>(time.size());
    childA.push_back(a);
    childB.push_back(b);
    parent.push_back(-1);
    time.push_back(t);
    mask.push_back(mask[static_cast<size_t>(a)] | mask[static_cast<size_t>(b)]);
    parent[static_cast<size_t>(a)] = v;
    parent[static_cast<size_t>(b)] = v;
    return v;
  }
};

// A lineage in the working list carries material in at least one locus; one that has lost both is
// dropped.
struct TwoLocusLineage {
  int node[2];  // node in each locus's tree, -1 when the lineage carries no material there
};

// Draws the two marginal trees of one two-locus genealogy.
void draw_genealogy(int n, double rho, const SizeHistory& sizes, Rng& rng, Tree tree[2],
                    std::vector<TwoLocusLineage>& lin) {
  // Shifting a 32-bit value by 32 is undefined, so n == 32 needs its own case.
  const uint32_t full = n == 32 ? 0xffffffffu : (1u << n) - 1;
  tree[0].reset(n);
  tree[1].reset(n);
  lin.clear();
  for (int i = 0; i < n; ++i) lin.push_back({{i, i}});
  double t = 0;
  // A node still being followed never covers all haplotypes, so another lineage must hold the
  // rest. At least two lineages therefore exist on every pass, and the list empties once both loci
  // have their root.
  while (!lin.empty()) {
    double k = static_cast<double>(lin.size());
    size_t both = 0;
    for (const TwoLocusLineage& g : lin) both += (g.node[0] >= 0 && g.node[1] >= 0);
    // Only lineages with material at both loci count, since splitting any other would change
    // neither tree.
    double rec = rho / 2 * static_cast<double>(both);
    size_t epoch = 0;
    t = next_event_time(sizes, t, k * (k - 1) / 2, rec, [&]() { return rng.exponential(1.0); }, &epoch);
    // Coalescence speeds up as the population shrinks, while recombination does not: at relative
    // size 0.5, 4 lineages coalesce at rate 12 instead of 6. The event type must therefore be
    // drawn with the size of the epoch in which the event falls.
    double coal = k * (k - 1) / 2 / sizes.size[epoch];
    if (rng.uniform() * (coal + rec) < rec) {
      uint64_t pick = rng.index(both);
      for (TwoLocusLineage& g : lin) {
        if (g.node[0] >= 0 && g.node[1] >= 0 && pick-- == 0) {
          // The node is copied first because push_back may reallocate the list and invalidate g
          // and the loop's iterators; the break must follow at once for the same reason.
          int second = g.node[1];
          g.node[1] = -1;
          lin.push_back({{-1, second}});
          break;
        }
      }
      continue;
    }
    size_t a = rng.index(lin.size());
    // Draws b uniformly from the other lineages by skipping a: with 4 lineages and a = 1, the
    // draws 0, 1, 2 become 0, 2, 3.
    size_t b = rng.index(lin.size() - 1);
    if (b >= a) ++b;
    TwoLocusLineage merged{{-1, -1}};
    for (int locus = 0; locus < 2; ++locus) {
      int x = lin[a].node[locus], y = lin[b].node[locus];
      if (x >= 0 && y >= 0) {
        int v = tree[locus].join(x, y, t);
        if (tree[locus].mask[static_cast<size_t>(v)] == full) {
          tree[locus].root = v;  // common ancestor of the locus: stop following it
        } else {
          merged.node[locus] = v;
        }
      } else {
        // When only one of the two carries this locus, its node passes through unchanged and the
        // tree gains no node.
        merged.node[locus] = x >= 0 ? x : y;
      }
    }
    // The larger index goes first, so that the erase does not shift the position of the smaller
    // one.
    if (a < b) std::swap(a, b);
    lin.erase(lin.begin() + static_cast<std::ptrdiff_t>(a));
    lin.erase(lin.begin() + static_cast<std::ptrdiff_t>(b));
    if (merged.node[0] >= 0 || merged.node[1] >= 0) lin.push_back(merged);
  }
}

// Parallel arrays over patterns. The offset is the SNP 2 part of the index into sum3, worked out
// beforehand to keep the inner loop of add_pairs short.
struct PatternSet {
  std::vector<uint32_t> y;       // haplotypes carrying allele 1
  std::vector<double> p;         // probability of each pattern
  std::vector<uint32_t> offset;  // popcount(y) * (n + 1)
};

// Work space of one thread.
struct Worker {
  int n;
  double theta;
  Tree tree[2];
  std::vector<TwoLocusLineage> lin;
  PatternSet one[2], two[2];  // patterns needing 1 and 2 changes
  // stay and flip hold, per node, the chance that the allele at the lower end of the branch above
  // it equals or differs from that at the upper end.
  std::vector<double> stay, flip, part;
  std::vector<double> sum3;  // (a, b, k) sums, (n+1)^3
  std::vector<uint8_t> popcount;  // bits set in every n-bit mask

  // Probabilities of all patterns of `ps` on tree t under the symmetric
  // two-allele model, by pruning all patterns at once (node-major arrays).
  void pattern_probs(const Tree& t, PatternSet* ps) {
    size_t np = ps->y.size(), nodes = t.time.size();
    ps->p.resize(np);
    if (np == 0) return;
    // Node v owns 2 * np consecutive values: first the likelihoods given allele 0 at v for all
    // patterns, then those given allele 1.
    part.resize(2 * nodes * np);
    double* q = part.data();
    for (int i = 0; i < n; ++i) {
      double* q0 = q + 2 * static_cast<size_t>(i) * np;
      double* q1 = q0 + np;
      for (size_t k = 0; k < np; ++k) {
        double bit = static_cast<double>((ps->y[k] >> i) & 1);
        q0[k] = 1 - bit;
        q1[k] = bit;
      }
    }
    // Ascending order suffices because children have lower indices than their parent, so their
    // values are ready.
    for (size_t v = static_cast<size_t>(n); v < nodes; ++v) {
      double* l0 = q + 2 * v * np;
      double* l1 = l0 + np;
      size_t a = static_cast<size_t>(t.childA[v]), b = static_cast<size_t>(t.childB[v]);
      const double* a0 = q + 2 * a * np;
      const double* a1 = a0 + np;
      const double* b0 = q + 2 * b * np;
      const double* b1 = b0 + np;
      double sa = stay[a], fa = flip[a], sb = stay[b], fb = flip[b];
      for (size_t k = 0; k < np; ++k) {
        l0[k] = (sa * a0[k] + fa * a1[k]) * (sb * b0[k] + fb * b1[k]);
        l1[k] = (fa * a0[k] + sa * a1[k]) * (fb * b0[k] + sb * b1[k]);
      }
    }
    const double* r0 = q + 2 * static_cast<size_t>(t.root) * np;
    const double* r1 = r0 + np;
    // Both root alleles are equally likely. With two leaves and flip = 0.1 on both branches, a
    // pattern in which they differ gets 0.5 * (0.09 + 0.09) = 0.09.
    for (size_t k = 0; k < np; ++k) ps->p[k] = 0.5 * (r0[k] + r1[k]);
  }

  // Needs a finished tree, with its root set, and the popcount table. It fills the branch
  // probabilities before pattern_probs reads them; these are shared by both loci, so each locus
  // must be completed before the next.
  void build_patterns(int locus) {
    const Tree& t = tree[locus];
    const uint32_t full = n == 32 ? 0xffffffffu : (1u << n) - 1;
    size_t nodes = t.time.size();
    stay.assign(nodes, 1.0);
    flip.assign(nodes, 0.0);
    std::vector<uint32_t> clades;
    for (size_t v = 0; v < nodes; ++v) {
      if (static_cast<int>(v) == t.root) continue;
      double len = t.time[static_cast<size_t>(t.parent[v])] - t.time[v];
      // A branch of length 2 at theta 0.001 flips with probability (1 - e^-0.002) / 2, about
      // 0.000999; a very long one approaches 1/2.
      double e = std::exp(-theta * len);
      stay[v] = (1 + e) / 2;
      flip[v] = (1 - e) / 2;
      clades.push_back(t.mask[v]);
    }
    std::vector<uint32_t> y1, y2;
    // One change turns over the clade below its branch. The root may carry either allele, so the
    // complement is a pattern too.
    for (uint32_t m : clades) {
      y1.push_back(m);
      y1.push_back(full ^ m);
    }
    std::sort(y1.begin(), y1.end());
    // The two branches below the root have complementary clades and yield the same patterns;
    // without this step they would be counted twice.
    y1.erase(std::unique(y1.begin(), y1.end()), y1.end());
    for (size_t i = 0; i < clades.size(); ++i)
      for (size_t j = i + 1; j < clades.size(); ++j) {
        // Changes on two branches cancel where their clades overlap: 0111 and 0001 give 0110. The
        // two clades below the root give all ones, which is monomorphic and skipped.
        uint32_t x = clades[i] ^ clades[j];
        if (x == 0 || x == full) continue;
        y2.push_back(x);
        y2.push_back(full ^ x);
      }
    std::sort(y2.begin(), y2.end());
    y2.erase(std::unique(y2.begin(), y2.end()), y2.end());
    std::vector<uint32_t> only2;
    // Removes patterns that a single change also explains, such as 0001 with 0010 when 0011 is a
    // clade, because their full probability is already counted in the first set. Both inputs must
    // be sorted.
    std::set_difference(y2.begin(), y2.end(), y1.begin(), y1.end(), std::back_inserter(only2));
    one[locus].y = y1;
    two[locus].y = only2;
    for (PatternSet* ps : {&one[locus], &two[locus]}) {
      pattern_probs(t, ps);
      ps->offset.resize(ps->y.size());
      for (size_t i = 0; i < ps->y.size(); ++i)
        ps->offset[i] = static_cast<uint32_t>(popcount[ps->y[i]]) * static_cast<uint32_t>(n + 1);
    }
  }

  // Given the trees, the loci mutate independently, so probabilities multiply. For n = 4, patterns
  // 0011 and 0110 have counts (2, 2, 1) and land in cell 2 * 25 + 2 * 5 + 1 = 61, the same layout
  // as rowOf.
  void add_pairs(const PatternSet& s1, const PatternSet& s2) {
    size_t stride = static_cast<size_t>(n + 1);
    const uint8_t* pc = popcount.data();
    for (size_t i = 0; i < s1.y.size(); ++i) {
      uint32_t y1 = s1.y[i];
      double p1 = s1.p[i];
      double* base = sum3.data() + static_cast<size_t>(pc[y1]) * stride * stride;
      for (size_t j = 0; j < s2.y.size(); ++j) base[s2.offset[j] + pc[y1 & s2.y[j]]] += p1 * s2.p[j];
    }
  }
};

}  // namespace

// Mean product of the two coalescence times of a pair at constant size: 2 at rho = 0, where both
// loci share one time, falling to 1 as they become independent.
double pair_time_product_mean(double rho) { return 1 + (rho + 18) / (rho * rho + 13 * rho + 18); }

McTable simulate_table(const McOptions& opt) {
  const int n = opt.numHap;
  if (n < 2 || n > kMaxSimulateHap)
    fail("--simulate handles 2 to " + std::to_string(kMaxSimulateHap) + " haplotypes, not " + std::to_string(n));
  // Written as a negated comparison so that NaN is refused as well.
  if (!(opt.theta > 0) || !std::isfinite(opt.theta)) fail("theta must be positive");
  if (opt.rates.empty()) fail("no rates to simulate");
  for (double r : opt.rates)
    if (!(r >= 0) || !std::isfinite(r)) fail("rates must be numbers >= 0");
  // The sample variance below divides by G - 1.
  if (opt.genealogies < 2) fail("at least 2 genealogies per rate are needed");

  McTable out;
  out.table = canonical_table(n, opt.theta, opt.rates);
  const LdhatTable& t = out.table;
  std::vector<double>& lik = out.table.values();
  const size_t nr = t.num_rate(), rows = t.num_rows();
  lik.assign(rows * nr, 0.0);
  out.seLog.assign(rows * nr, 0.0);
  out.ess.assign(rows * nr, 0.0);
  out.genealogiesPerRate.assign(nr, opt.genealogies);

  // Row of every (a, b, k) = (allele-1 count at SNP 1, at SNP 2, haplotypes
  // carrying both), and the number of samples in each row's class.
  const size_t stride = static_cast<size_t>(n + 1);
  std::vector<int> rowOf(stride * stride * stride, -1);
  std::vector<double> classSize(rows, 0.0);
  std::vector<double> logFact(stride, 0.0);
  for (int i = 1; i <= n; ++i) logFact[static_cast<size_t>(i)] = logFact[static_cast<size_t>(i - 1)] + std::log(i);
  for (int a = 1; a < n; ++a)
    for (int b = 1; b < n; ++b)
      for (int k = std::max(0, a + b - n); k <= std::min(a, b); ++k) {
        Config c{n - a - b + k, a - k, b - k, k};
        // Several (a, b, k) can share a row after relabelling, so class sizes accumulate. For n =
        // 2, the cells k = 0 and k = 1 at a = b = 1 go to different rows, each with 2 ordered
        // samples.
        int r = config_row_index(canonical_config(c, n));
        rowOf[(static_cast<size_t>(a) * stride + static_cast<size_t>(b)) * stride + static_cast<size_t>(k)] = r;
        double lm = logFact[stride - 1];
        for (int x : c) lm -= logFact[static_cast<size_t>(x)];
        classSize[static_cast<size_t>(r)] += std::exp(lm);
      }

  std::atomic<size_t> nextRate{0};
  auto work = [&]() {
    Worker w;
    w.n = n;
    w.theta = opt.theta;
    w.popcount.resize(size_t{1} << n);
    for (size_t m = 1; m < w.popcount.size(); ++m) w.popcount[m] = static_cast<uint8_t>(w.popcount[m >> 1] + (m & 1));
    std::vector<double> rowVal(rows), s1(rows), s2(rows);
    for (size_t ri; (ri = nextRate++) < nr;) {
      // Seeding by rate index rather than by thread keeps each rate's draws the same whichever
      // thread takes it.
      Rng rng(mix_seed(opt.seed, ri));
      std::fill(s1.begin(), s1.end(), 0.0);
      std::fill(s2.begin(), s2.end(), 0.0);
      for (long long g = 0; g < opt.genealogies; ++g) {
        draw_genealogy(n, t.rates()[ri], opt.sizes, rng, w.tree, w.lin);
        w.build_patterns(0);
        w.build_patterns(1);
        w.sum3.assign(stride * stride * stride, 0.0);
        // Pairs needing two changes at both loci are left out, so each counted pair needs at most
        // three changes in total.
        w.add_pairs(w.one[0], w.one[1]);
        w.add_pairs(w.one[0], w.two[1]);
        w.add_pairs(w.two[0], w.one[1]);
        std::fill(rowVal.begin(), rowVal.end(), 0.0);
        for (size_t idx = 0; idx < w.sum3.size(); ++idx)
          if (w.sum3[idx] != 0 && rowOf[idx] >= 0) rowVal[static_cast<size_t>(rowOf[idx])] += w.sum3[idx];
        for (size_t r = 0; r < rows; ++r) {
          // Dividing the class total by the class size gives the probability of a single ordered
          // sample, which is what the table stores.
          double v = rowVal[r] / classSize[r];
          s1[r] += v;
          s2[r] += v * v;
        }
      }
      double G = static_cast<double>(opt.genealogies);
      for (size_t r = 0; r < rows; ++r) {
        double mean = s1[r] / G;
        // Rounding can make the difference slightly negative when all values are nearly equal, and
        // the square root below would then give NaN.
        double var = std::max(0.0, (s2[r] / G - mean * mean) * G / (G - 1));
        size_t at = r * nr + ri;
        if (mean > 0) {
          lik[at] = std::log(mean);
          // The standard error of a log is approximately the standard error of the mean divided by
          // the mean.
          out.seLog[at] = std::sqrt(var / G) / mean;
          // Effective count: G when all genealogies contribute equally, 1 when a single one
          // supplies everything.
          out.ess[at] = s1[r] * s1[r] / s2[r];
        } else {
          lik[at] = -INFINITY;
          out.seLog[at] = INFINITY;
          out.ess[at] = 0;
        }
      }
    }
  };
  // A rate is never split, so threads beyond the number of rates would be idle. The calling thread
  // works too, hence one fewer in the pool.
  int threads = std::max(1, std::min<int>(opt.threads, static_cast<int>(nr)));
  std::vector<std::thread> pool;
  for (int i = 1; i < threads; ++i) pool.emplace_back(work);
  work();
  for (std::thread& th : pool) th.join();

  // A row no genealogy reached at some rate gets the smallest value of the
  // table less 10 (it stays flagged by its zero effective count).
  double lowest = INFINITY;
  for (double v : lik)
    if (std::isfinite(v)) lowest = std::min(lowest, v);
  // Must run after the joins, when every cell is final. If no cell is finite, -1000 stands in;
  // seLog stays infinite for the replaced cells.
  for (double& v : lik)
    if (!std::isfinite(v)) v = std::isfinite(lowest) ? lowest - 10 : -1000;
  return out;
}

// Returns zero-based rows, in order and once each, where at least one rate has an effective count
// strictly below minEss.
std::vector<int> weak_rows(const McTable& t, double minEss) {
  std::vector<int> out;
  size_t nr = t.table.num_rate();
  for (size_t r = 0; r < t.table.num_rows(); ++r)
    for (size_t k = 0; k < nr; ++k)
      if (t.ess[r * nr + k] < minEss) {
        out.push_back(static_cast<int>(r));
        break;
      }
  return out;
}

}  // namespace qz
