#include "genetic_map.h"

#include <algorithm>
#include <map>

namespace qz {

namespace {

// A stretch of the rate function, [from, to) in bp (a SNP at POS p is the
// point p). Higher priorities win where stretches overlap: hotspots (2)
// over what no window saw (1) over window backgrounds (0); among hotspots
// the larger gain.
struct Piece {
  double from = 0, to = 0;
  double rate = 0;  // per kb
  int priority = 0;
  double gain = 0;
  std::string source;
  std::vector<std::string> flags;
};

// The flags in the order the companion lists them.
const char* const kFlagOrder[] = {"gap", "failed_window", "bk_at_min", "bk_at_max", "hot_at_min",
                                  "hot_at_max"};

void BoundFlags(int rateInd, size_t numTrial, const char* low, const char* high,
                std::vector<std::string>& flags) {
  if (rateInd == 0) flags.push_back(low);
  if (rateInd == static_cast<int>(numTrial) - 1) flags.push_back(high);
}

// The map of one chromosome: windows [a, b) of out.
void ChromosomeMap(const ScanOutput& out, size_t a, size_t b, std::vector<MapRow>& rows) {
  const std::string& chrom = out.windows[a].chrom;
  const size_t numTrial = out.trialRate.size();
  std::vector<long long> snps;
  bool anyOk = false;
  for (size_t w = a; w < b; ++w) {
    anyOk = anyOk || out.results[w].ok;
    snps.insert(snps.end(), out.results[w].mapSnps.begin(), out.results[w].mapSnps.end());
  }
  std::sort(snps.begin(), snps.end());
  snps.erase(std::unique(snps.begin(), snps.end()), snps.end());
  if (!anyOk || snps.empty()) return;

  auto background = [&](size_t w) {
    return out.trialRate[static_cast<size_t>(out.results[w].bkRateInd)];
  };
  // The mean background of the nearest analysed window at or before lo and
  // the nearest at or after hi (one of them at the ends).
  auto bridged = [&](size_t lo, size_t hi, const char* why) {
    Piece p;
    p.priority = 1;
    p.source = "bridged";
    p.flags.push_back(why);
    double sum = 0;
    int n = 0;
    auto take = [&](size_t w) {
      sum += background(w);
      ++n;
      BoundFlags(out.results[w].bkRateInd, numTrial, "bk_at_min", "bk_at_max", p.flags);
    };
    for (size_t w = lo + 1; w-- > a;)
      if (out.results[w].ok) {
        take(w);
        break;
      }
    for (size_t w = hi; w < b; ++w)
      if (out.results[w].ok) {
        take(w);
        break;
      }
    p.rate = sum / n;  // n >= 1: the chromosome has an analysed window
    return p;
  };

  std::vector<Piece> pieces;
  for (size_t w = a; w < b; ++w) {
    const WindowPlan& wp = out.windows[w];
    const WindowResult& r = out.results[w];
    Piece p;
    if (r.ok) {
      p.rate = background(w);
      p.source = "background:W" + std::to_string(wp.id);
      BoundFlags(r.bkRateInd, numTrial, "bk_at_min", "bk_at_max", p.flags);
    } else {
      p = bridged(w, w, "failed_window");
    }
    p.from = static_cast<double>(wp.coreFrom);
    p.to = static_cast<double>(wp.coreTo) + 1.0;
    pieces.push_back(p);
    // A stretch without SNPs between two windows: no window saw it.
    if (w + 1 < b && out.windows[w + 1].firstBp > wp.lastBp) {
      Piece g = bridged(w, w + 1, "gap");
      g.from = static_cast<double>(wp.lastBp);
      g.to = static_cast<double>(out.windows[w + 1].firstBp);
      pieces.push_back(g);
    }
  }
  // The hotspots, named as the BED names them: in start order over the
  // chromosome.
  struct Hot {
    long long start, end;
    size_t w;
    const WindowCall* c;
  };
  std::vector<Hot> hots;
  for (size_t w = a; w < b; ++w)
    if (out.results[w].ok)
      for (const WindowCall& c : out.results[w].calls)
        if (c.owned) hots.push_back({c.start, c.end, w, &c});
  std::stable_sort(hots.begin(), hots.end(), [](const Hot& x, const Hot& y) {
    return x.start != y.start ? x.start < y.start : x.end < y.end;
  });
  for (size_t k = 0; k < hots.size(); ++k) {
    Piece p;
    long long x = 0, y = 0;
    BedToGridBp(hots[k].start, hots[k].end, x, y);
    p.from = static_cast<double>(x);
    p.to = static_cast<double>(y);
    p.rate = out.trialRate[static_cast<size_t>(hots[k].c->rateInd)];
    p.priority = 2;
    p.gain = hots[k].c->gain;
    p.source = "hotspot:" + chrom + "_hs" + std::to_string(k + 1);
    BoundFlags(hots[k].c->rateInd, numTrial, "hot_at_min", "hot_at_max", p.flags);
    pieces.push_back(p);
  }

  // The steps of the rate function over [first SNP, last SNP].
  const double lo = static_cast<double>(snps.front()), hi = static_cast<double>(snps.back());
  std::vector<double> cuts = {lo, hi};
  for (const Piece& p : pieces)
    for (double x : {p.from, p.to})
      if (x > lo && x < hi) cuts.push_back(x);
  std::sort(cuts.begin(), cuts.end());
  cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
  const size_t numStep = cuts.size() - 1;
  std::vector<int> winner(numStep, -1);
  for (size_t k = 0; k < numStep; ++k) {
    const double mid = (cuts[k] + cuts[k + 1]) / 2.0;
    for (size_t q = 0; q < pieces.size(); ++q) {
      const Piece& p = pieces[q];
      if (!(mid >= p.from && mid < p.to)) continue;
      const int cur = winner[k];
      if (cur < 0 || p.priority > pieces[static_cast<size_t>(cur)].priority ||
          (p.priority == 2 && pieces[static_cast<size_t>(cur)].priority == 2 &&
           p.gain > pieces[static_cast<size_t>(cur)].gain))
        winner[k] = static_cast<int>(q);
    }
  }
  // A step no stretch covers (none is expected: cores tile what the windows
  // span, and gaps bridge them) takes the mean of the analysed backgrounds.
  Piece fallback;
  {
    double sum = 0;
    int n = 0;
    for (size_t w = a; w < b; ++w)
      if (out.results[w].ok) {
        sum += background(w);
        ++n;
      }
    fallback.rate = sum / n;
    fallback.source = "bridged";
    fallback.flags = {"gap"};
  }
  auto pieceOf = [&](size_t k) -> const Piece& {
    return winner[k] < 0 ? fallback : pieces[static_cast<size_t>(winner[k])];
  };
  // cum[k]: the rate integrated (per kb x kb) from lo to cuts[k].
  std::vector<double> cum(cuts.size(), 0.0);
  for (size_t k = 0; k < numStep; ++k)
    cum[k + 1] = cum[k] + pieceOf(k).rate * (cuts[k + 1] - cuts[k]) / 1000.0;

  size_t step = 0;
  for (size_t i = 0; i < snps.size(); ++i) {
    MapRow row;
    row.chrom = chrom;
    row.pos = snps[i];
    const double x = static_cast<double>(snps[i]);
    while (step + 1 < numStep && cuts[step + 1] <= x) ++step;
    row.cumRho = numStep == 0 ? 0.0 : cum[step] + pieceOf(step).rate * (x - cuts[step]) / 1000.0;
    if (i + 1 == snps.size()) {
      row.last = true;
      row.cumRho = cum.back();
      row.source = ".";
      row.flags = ".";
    } else {
      const double y = static_cast<double>(snps[i + 1]);
      std::vector<std::string> sources, flags;
      for (size_t k = step; k < numStep && cuts[k] < y; ++k) {
        const Piece& p = pieceOf(k);
        if (sources.empty() || sources.back() != p.source) sources.push_back(p.source);
        flags.insert(flags.end(), p.flags.begin(), p.flags.end());
      }
      for (size_t k = 0; k < sources.size(); ++k) row.source += (k ? "+" : "") + sources[k];
      for (const char* f : kFlagOrder)
        if (std::find(flags.begin(), flags.end(), f) != flags.end())
          row.flags += (row.flags.empty() ? "" : ",") + std::string(f);
      if (row.flags.empty()) row.flags = ".";
    }
    rows.push_back(row);
  }
  // The rate of each interval: the cumulative difference over its length,
  // so that rate x length is the map's difference.
  const size_t first = rows.size() - snps.size();
  for (size_t i = first; i + 1 < rows.size(); ++i)
    rows[i].rhoPerKb = (rows[i + 1].cumRho - rows[i].cumRho) /
                       (static_cast<double>(rows[i + 1].pos - rows[i].pos) / 1000.0);
}

}  // namespace

std::vector<MapRow> BuildGeneticMap(const ScanOutput& out) {
  // The windows of each chromosome in position order, the chromosomes in
  // the order they first come (regions of one chromosome given apart make
  // one map).
  std::vector<std::string> order;
  std::map<std::string, std::vector<size_t>> of;
  for (size_t w = 0; w < out.windows.size(); ++w) {
    std::vector<size_t>& list = of[out.windows[w].chrom];
    if (list.empty()) order.push_back(out.windows[w].chrom);
    list.push_back(w);
  }
  std::vector<MapRow> rows;
  for (const std::string& chrom : order) {
    std::vector<size_t>& list = of[chrom];
    std::stable_sort(list.begin(), list.end(), [&](size_t x, size_t y) {
      return out.windows[x].coreFrom < out.windows[y].coreFrom;
    });
    ScanOutput one;
    one.trialRate = out.trialRate;
    for (size_t w : list) {
      one.windows.push_back(out.windows[w]);
      one.results.push_back(out.results[w]);
    }
    ChromosomeMap(one, 0, one.windows.size(), rows);
  }
  return rows;
}

bool CheckGeneticMapOutputs(const std::string& prefix, const MapFormats& f, Error& error) {
  return CheckReplaceable(GeneticMapPaths(prefix, f), "the genetic map", error);
}

bool WriteGeneticMap(const std::string& prefix, const ScanOutput& out, const MapFormats& f,
                     const MapNe& ne, Error& error) {
  return ReplaceFiles(GeneticMapFiles(prefix, BuildGeneticMap(out), f, ne), "the genetic map", error);
}

}  // namespace qz
