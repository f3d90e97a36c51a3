#include "window_plan.h"

#include <algorithm>
#include <cmath>

#include "readfile.h"
#include "singlelik.h"
#include "vcf_calls.h"

namespace qz {

std::vector<char> SelectedSnps(const Stretch& s, bool genotypes, double maf) {
  int numSeq = 0;
  for (int i = 0; i < s.numSample; ++i) numSeq += genotypes ? 1 : s.ploidy[static_cast<size_t>(i)];
  const long long thr = MafThreshold(maf, numSeq);
  std::vector<char> sel(s.pos.size(), 0);
  for (size_t k = 0; k < s.pos.size(); ++k) {
    long long c0 = 0, c1 = 0;
    const unsigned char* c = s.calls.data() + k * s.numSample * 2;
    for (int i = 0; i < s.numSample; ++i) {
      const unsigned char a = c[2 * i], b = c[2 * i + 1];
      if (genotypes) {
        AddAlleleCopies(GenotypeChar(a, b), c0, c1);
      } else {
        AddAlleleCopies(AlleleChar(a), c0, c1);
        if (s.ploidy[static_cast<size_t>(i)] == 2) AddAlleleCopies(AlleleChar(b), c0, c1);
      }
    }
    sel[k] = c0 > thr && c1 > thr;
  }
  return sel;
}

namespace {

// Memory of the analysis of a window of n selected SNPs over span kb, in MB:
// 4 bytes a SNP pair, the candidates of every grid block, the window terms
// and segment sums of the fits, and the table.
double EstimateMb(long long n, double spanKb, int winLen, double tableMb) {
  const double pairs = 4.0 * n * (n - 1) / 2.0;
  const double blocks = spanKb / 0.2 + 2;
  const double candidates = blocks * 9 * 48.0;
  const double caches = n * 8.0 * (std::min(winLen, 50) + 1) * 24 + n * 16.0 * 200;
  return 16.0 + tableMb + (pairs + candidates + caches) / 1e6;
}

}  // namespace

std::vector<WindowPlan> PlanWindows(const Stretch& s, bool genotypes, const ScanOptions& opt,
                                    int firstId, double tableMb) {
  std::vector<WindowPlan> out;
  if (s.pos.empty()) return out;
  const std::vector<char> flag = SelectedSnps(s, genotypes, opt.run.maf);
  std::vector<int> sel;  // indices of the selected SNPs among the kept ones
  for (size_t k = 0; k < flag.size(); ++k)
    if (flag[k]) sel.push_back(static_cast<int>(k));
  auto make = [&](int first, int last, int numSel) {
    WindowPlan w;
    w.id = firstId + static_cast<int>(out.size());
    w.chrom = s.chrom;
    w.genotypes = genotypes;
    w.samples = s.numSample;
    w.first = first;
    w.last = last;
    w.firstBp = s.pos[static_cast<size_t>(first)];
    w.lastBp = s.pos[static_cast<size_t>(last)];
    w.records = std::upper_bound(s.recordPos.begin(), s.recordPos.end(), w.lastBp) -
                std::lower_bound(s.recordPos.begin(), s.recordPos.end(), w.firstBp);
    w.selected = numSel;
    w.memMb = EstimateMb(numSel, (w.lastBp - w.firstBp) / 1000.0, opt.run.winLen, tableMb);
    return w;
  };
  if (sel.empty()) {
    // Nothing passes the threshold: one window over every kept SNP, which
    // the analysis refuses with its reason.
    out.push_back(make(0, static_cast<int>(s.pos.size()) - 1, 0));
    out.back().coreFrom = s.from;
    out.back().coreTo = s.to;
    return out;
  }
  // Segments: runs of selected SNPs without a gap longer than --max-gap
  // between neighbours. An excluded region's SNPs are gone from the stretch,
  // so it counts only through the stretch without SNPs it leaves.
  auto broken = [&](long long a, long long b) {
    return static_cast<double>(b - a) > opt.maxGapKb * 1000.0;
  };
  const int S = static_cast<int>(sel.size());
  const int W = opt.windowSnps, O = opt.overlapSnps;
  int segStart = 0;
  long long coreFrom = s.from;
  for (int j = 0; j < S; ++j) {
    const long long pj = s.pos[static_cast<size_t>(sel[static_cast<size_t>(j)])];
    const bool end = j == S - 1 || broken(pj, s.pos[static_cast<size_t>(sel[static_cast<size_t>(j + 1)])]);
    if (!end) continue;
    // Windows over the selected SNPs segStart .. j.
    const int n = j - segStart + 1;
    const int k = n <= W ? 1 : (n - O + (W - O) - 1) / (W - O);
    std::vector<int> a(static_cast<size_t>(k)), b(static_cast<size_t>(k));
    for (int i = 0; i < k; ++i) {
      a[static_cast<size_t>(i)] =
          segStart + static_cast<int>(std::llround(static_cast<double>(i) * (n - O) / k));
      b[static_cast<size_t>(i)] =
          i == k - 1 ? j
                     : segStart + static_cast<int>(std::llround(static_cast<double>(i + 1) * (n - O) / k)) +
                           O - 1;
    }
    if (k == 1) a[0] = segStart, b[0] = j;
    for (int i = 0; i < k; ++i) {
      const int first = sel[static_cast<size_t>(a[static_cast<size_t>(i)])];
      const int last = sel[static_cast<size_t>(b[static_cast<size_t>(i)])];
      WindowPlan w = make(first, last, b[static_cast<size_t>(i)] - a[static_cast<size_t>(i)] + 1);
      w.coreFrom = coreFrom;
      if (i + 1 < k) {
        // The middle of the SNPs shared with the next window.
        const int lo = a[static_cast<size_t>(i + 1)], hi = b[static_cast<size_t>(i)];
        const int m = lo + (hi - lo + 1) / 2;
        const long long p0 = s.pos[static_cast<size_t>(sel[static_cast<size_t>(m - 1)])];
        const long long p1 = s.pos[static_cast<size_t>(sel[static_cast<size_t>(m)])];
        w.coreTo = p0 + (p1 - p0) / 2;
      } else if (j + 1 < S) {
        // The middle of the gap that ends the segment.
        const long long p1 = s.pos[static_cast<size_t>(sel[static_cast<size_t>(j + 1)])];
        w.coreTo = pj + (p1 - pj) / 2;
        w.nextGap = s.chrom + ":" + std::to_string(pj + 1) + "-" + std::to_string(p1 - 1);
      } else {
        w.coreTo = s.to;
      }
      // The last core ends at the stretch's end, which a header may put at
      // the largest position there is.
      if (w.coreTo < s.to) coreFrom = w.coreTo + 1;
      out.push_back(w);
    }
    segStart = j + 1;
  }
  return out;
}

}  // namespace qz
