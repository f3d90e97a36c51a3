// quenzar-bench-calibration: the validation figures of the calibrated
// p-values of quenzar-scan.
//
//   fpr       null regions (flat map) of two sample sizes, haplotypes and
//             genotypes, with and without missing characters: the fraction
//             whose first-iteration best candidate has p < 0.05, and the
//             fraction with a hotspot under --threshold calibrated --fpr 0.05
//   share     for some of those regions, p-values against the shared (binned)
//             null set beside those against a null set of the region's own
//             values: the differences over their Monte Carlo error
//   power     regions with one hotspot of 10, 20, 40 or 80 per kb: how often
//             it is found at the calibrated 5 % threshold and at the
//             settings' own -T (26 for Quenzar's, 35 for the scan's)
//   chr22     windows of the real chr22 VCF: each window's selected SNPs and
//             one-rate fit beside those of its null data sets
//   sensitivity  how null gains move with the values a null set is matched
//             to (the case for sharing null sets within bins)
//   history   null regions under four size histories (constant, a tenfold
//             bottleneck, recent growth, an old expansion) from quenzar-sim
//             and from scrm: calls at the calibrated 5 % with the true
//             history, without one and with a wrong one; the model check;
//             the null sets' match to the regions; the power under the
//             bottleneck beside constant size (--regions R a configuration
//             of 32, --power-regions P; --histories and --simulators
//             restrict it to some)
//
// Options: --nulls N (default 199), --regions R (null regions per
// configuration, default 125), --threads T, --data DIR (the shared data,
// default ../shared/data), --seed S, --null-seed S (fpr and share: the null
// sets' seed alone), --theta-nulls (fpr and share: nulls at the Watterson
// theta of the region instead of its number of sites).
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_region.h"
#include "calibrate.h"
#include "cli_util.h"
#include "coalescent_sim.h"
#include "fail.h"
#include "ms_format.h"
#include "parse_util.h"
#include "recomb_map.h"
#include "region.h"
#include "rng.h"
#include "scan_options.h"
#include "scan_tables.h"
#include "sim_output.h"
#include "size_history.h"
#include "vcf_input.h"
#include "window_plan.h"
#include "window_run.h"

namespace {

using namespace qz;

int gThreads = 1;
// --settings scan|quenzar: the analysis settings of every region and null
// data set (quenzar-scan's defaults, or Quenzar's).
RunOptions gRun = ScanDefaultRun();

void Parallel(int count, const std::function<void(int)>& work) {
  RunParallel(count, gThreads, work, [](int) {});
}

// A simulated region as the scan would read it: SNPs polymorphic among the
// calls that are not missing, positions in kb.
using Sample = ScanSample;

// A sample from simulated SNPs, with missing characters at random.
Sample SampleOf(bool genotypes, double missing, const SnpData& data, uint64_t seed) {
  OutputOptions oo;
  oo.genotypes = genotypes;
  oo.missing = missing;
  oo.seed = mix_seed(seed, 2);
  return scan_sample(data, oo);
}

Sample Simulate(int numHap, bool genotypes, double missing, double lengthKb, double theta,
                double rho, const std::vector<Hotspot>& hot, uint64_t seed,
                const SizeHistory& history = SizeHistory()) {
  SimParams p;
  p.numHap = numHap;
  p.theta = theta;
  p.seed = mix_seed(seed, 1);
  p.sizes = history;
  const RecombMap map(lengthKb, rho, hot);
  return SampleOf(genotypes, missing, snps_from_mutations(numHap, simulate_region(p, map)), seed);
}

// The same from scrm (ms-compatible): theta and rho per kb over lengthKb,
// the history's epochs as -eN. ms measures time in 4N0 generations, this
// project in 2N0: an epoch starting at t here starts at t / 2 there; theta
// (4 N0 mu) and rho (4 N0 r) mean the same in both.
Sample SimulateScrm(int numHap, bool genotypes, double lengthKb, double theta, double rho,
                    const SizeHistory& history, uint64_t seed) {
  if (history.size[0] != 1.0) fail("scrm histories here start at size 1");
  ScrmRun run;
  run.numHap = numHap;
  run.theta = theta * lengthKb;
  run.rho = rho * lengthKb;
  run.bp = std::llround(lengthKb * 1000);
  run.precision = 12;
  run.seeds = {static_cast<unsigned long long>(mix_seed(seed, 1) % 2000000000ULL + 1)};
  run.seedFirst = true;
  for (size_t e = 1; e < history.epochs(); ++e) run.sizes.push_back({history.start[e] / 2, history.size[e]});
  const std::string cmd = ScrmCommand(run);
  std::string out;
  const CommandStatus status = RunCommand(cmd + " 2>&1", out);
  if (status == CommandStatus::kCannotStart) fail("cannot run scrm (is it installed?)");
  if (status != CommandStatus::kOk) fail("scrm failed: " + cmd + ": " + out.substr(0, 200));
  MsSample ms;
  if (ReadMs(out, numHap, ms) != MsProblem::kNone) fail("scrm output cannot be read: " + cmd);
  // Positions in (0, 1) of the region, rounded to the bp as the simulator's.
  const SnpData data = SnpsFromMs(ms, [&](double x) { return std::llround(x * lengthKb * 1000.0); });
  return SampleOf(genotypes, 0.0, data, seed);
}

WindowFacts FactsOf(const Sample& s, int numHap, bool genotypes, int wholeRateInd) {
  WindowFacts f;
  f.numHap = numHap;
  f.genotypes = genotypes;
  f.sites = s.raw.numSnp;
  f.lengthKb = s.loci.numSnp > 1 ? s.loci.pos.back() - s.loci.pos.front() : 0.0;
  f.wholeRateInd = wholeRateInd;
  f.missing = MissingOf(s.raw);
  return f;
}

// Null sets by key, each simulated once, its replicates in parallel.
class NullSets {
 public:
  NullSets(const LikTable& table, const RunOptions& run, const std::vector<double>& rates,
           int numNull, uint64_t seed, bool fixedSites = true)
      : table_(table), run_(run), rates_(rates), n_(numNull), seed_(seed), fixed_(fixedSites) {}

  // Simulates the null sets of the keys not simulated yet (pilots, then
  // null data sets), all their runs in parallel.
  void Prepare(const std::vector<NullKey>& keys) {
    std::vector<NullKey> fresh;
    for (const NullKey& k : keys)
      if (!sets_.count(k) && std::find(fresh.begin(), fresh.end(), k) == fresh.end()) fresh.push_back(k);
    std::vector<NullModel> models;
    for (const NullKey& k : fresh) {
      models.push_back(ModelOf(k, rates_, seed_));
      models.back().fixedSites = fixed_;
    }
    std::vector<NullSet> made =
        SimulateNullSets(models, n_, table_, run_, rates_, gThreads, [](int, int) {});
    for (size_t f = 0; f < fresh.size(); ++f) sets_[fresh[f]] = std::move(made[f]);
  }
  const NullSet& Of(const NullKey& k) const { return sets_.at(k); }
  size_t size() const { return sets_.size(); }

  // A null set of a model (its pilot first), with its replicates' runs.
  std::pair<NullSet, std::vector<NullRun>> Simulate(const NullModel& m) const {
    std::vector<NullModel> models = {m};
    std::vector<std::vector<NullRun>> runs;
    std::vector<NullSet> made =
        SimulateNullSets(models, n_, table_, run_, rates_, gThreads, [](int, int) {}, &runs);
    return {made[0], runs[0]};
  }

 private:
  const LikTable& table_;
  RunOptions run_;
  const std::vector<double>& rates_;
  int n_;
  uint64_t seed_;
  bool fixed_;
  std::map<NullKey, NullSet> sets_;
};

// Regions of 50 haplotypes (g.s) analysed at the one-rate fit (g.first):
// each is keyed under the history h, the null sets of the keys are made,
// and each region is analysed again at its calibrated threshold for a 5 %
// false-positive rate (g.calibrated).
template <class Region>
void CalibrateRegions(std::vector<Region>& all, NullSets& sets, const LikTable& table,
                      const RunOptions& run, const SizeHistory& h) {
  std::vector<NullKey> keys;
  for (Region& g : all) {
    if (!g.first.ok) continue;
    WindowFacts f = FactsOf(g.s, 50, false, g.first.wholeRateInd);
    f.history = h;
    g.key = KeyOf(f);
    keys.push_back(g.key);
  }
  sets.Prepare(keys);
  Parallel(static_cast<int>(all.size()), [&](int r) {
    Region& g = all[static_cast<size_t>(r)];
    if (!g.first.ok) return;
    RunOptions c = run;
    c.llrThrd = FprThreshold(sets.Of(g.key), 0.05);
    g.calibrated = AnalyseBenchRegion(table, g.s, c, false);
  });
}

struct Options {
  bool fixedSites = true;  // --theta-nulls: nulls at the Watterson theta instead
  int nulls = 199;
  int regions = 125;
  uint64_t seed = 1;
  // --null-seed: the seed of the null sets of fpr and share alone, so that
  // the same null regions can be tested against other null draws.
  uint64_t nullSeed = 0;
  bool haveNullSeed = false;
  std::string data = QZ_SHARED_DATA;
  int powerRegions = 25;  // history: regions a hotspot rate and history
  // history: the histories and simulators to run (empty: all).
  std::vector<std::string> histories, simulators;
};

// The comma-separated names of an option, each one of `allowed`.
std::vector<std::string> NamesOf(const std::string& text, const std::string& option,
                                 const std::vector<std::string>& allowed) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string w; std::getline(in, w, ',');) {
    if (std::find(allowed.begin(), allowed.end(), w) == allowed.end())
      fail(OptionError(option, w, "unknown name '" + w + "'", Error::Join::kColon));
    out.push_back(w);
  }
  return out;
}

double BinomialHalfWidth(double p, int n) { return 1.96 * std::sqrt(p * (1 - p) / n); }

// The published table of n haplotypes from the shared data.
void LoadPublished(const Options& o, int n, ScanTables& tables) {
  Error error;
  if (!tables.Load(o.data + "/tables/lk_n" + std::to_string(n) + "_t0.001.txt", error)) {
    error.text += " (the published tables are needed: --data DIR)";
    fail(error);
  }
}

const LikTable& Table(ScanTables& tables, int n) {
  Error error;
  const LikTable* t = tables.For(n, error);
  if (!t) fail(error);
  return *t;
}

// The null regions of the false-positive check: 200 kb, theta 1 per kb, a
// flat map of 0.5 per kb.
struct NullRegion {
  Sample sample;
  RegionResult first;
  WindowFacts facts;
  NullKey key;
};

void CheckFpr(const Options& o, bool share) {
  ScanTables t20, t50;
  LoadPublished(o, 20, t20);
  LoadPublished(o, 50, t50);
  const std::vector<double> rates = TrialRates();
  const RunOptions run = gRun;
  std::printf("null regions: 200 kb, theta 1 per kb, flat map 0.5 per kb; %d null data sets a null set"
              " (%s)\n",
              o.nulls, o.fixedSites ? "a fixed number of sites" : "Poisson sites at the Watterson theta");
  int allRegions = 0, allBelow = 0, allCalled = 0;
  size_t allSets = 0;
  double shareSum = 0;
  int shareCount = 0, shareBeyond = 0;
  for (int n : {20, 50}) {
    for (bool genotypes : {false, true}) {
      for (double missing : {0.0, 0.03}) {
        const LikTable& table = n == 20 ? Table(t20, 20) : Table(t50, 50);
        std::vector<NullRegion> regions(static_cast<size_t>(o.regions));
        const uint64_t cfg = mix_seed(o.seed, static_cast<uint64_t>(n * 4 + genotypes * 2 + (missing > 0)));
        Parallel(o.regions, [&](int r) {
          NullRegion& g = regions[static_cast<size_t>(r)];
          g.sample = Simulate(n, genotypes, missing, 200, 1.0, 0.5, {}, mix_seed(cfg, static_cast<uint64_t>(r)));
          g.first = AnalyseBenchRegion(table, g.sample, run, true);
        });
        std::vector<NullKey> keys;
        for (NullRegion& g : regions) {
          if (!g.first.ok) continue;
          g.facts = FactsOf(g.sample, n, genotypes, g.first.wholeRateInd);
          g.key = KeyOf(g.facts);
          keys.push_back(g.key);
        }
        NullSets sets(table, run, rates, o.nulls, o.haveNullSeed ? o.nullSeed : o.seed, o.fixedSites);
        sets.Prepare(keys);
        int counted = 0, below = 0, called = 0;
        for (const NullRegion& g : regions) {
          if (!g.first.ok) continue;
          const NullSet& set = sets.Of(g.key);
          const double gain = g.first.haveFirstBest ? g.first.firstBest.gain : 0.0;
          const double p = PValue(set, gain);
          ++counted;
          below += p < 0.05;
          called += gain >= FprThreshold(set, 0.05);
        }
        // The regions' gains and fitted rates beside the pooled nulls'.
        std::vector<double> mine, pooled, logRate;
        for (const NullRegion& g : regions) {
          if (!g.first.ok) continue;
          mine.push_back(g.first.haveFirstBest ? g.first.firstBest.gain : 0.0);
          logRate.push_back(std::log(rates[static_cast<size_t>(g.first.wholeRateInd)] / 0.5));
          for (double x : sets.Of(g.key).gains) pooled.push_back(x);
        }
        std::sort(mine.begin(), mine.end());
        std::sort(pooled.begin(), pooled.end());
        auto q = [](const std::vector<double>& v, double f) {
          return v.empty() ? 0.0 : v[std::min(v.size() - 1, static_cast<size_t>(f * v.size()))];
        };
        double lr = 0;
        for (double x : logRate) lr += x;
        std::printf("n %2d %-10s missing %.2f: %3d regions, %2zu null sets; p < 0.05 in %.3f, "
                    "a hotspot at calibrated 5%% in %.3f; gains q50/q90 %.1f/%.1f, nulls' %.1f/%.1f; "
                    "fitted rate / 0.5: %.2f\n",
                    n, genotypes ? "genotypes" : "haplotypes", missing, counted, sets.size(),
                    static_cast<double>(below) / counted, static_cast<double>(called) / counted,
                    q(mine, 0.5), q(mine, 0.9), q(pooled, 0.5), q(pooled, 0.9),
                    std::exp(lr / std::max<size_t>(1, logRate.size())));
        std::fflush(stdout);
        allRegions += counted;
        allBelow += below;
        allCalled += called;
        allSets += sets.size();
        if (!share) continue;
        // Some regions against null sets of their own values.
        const int own = std::min(o.regions, 8);
        for (int r = 0; r < own; ++r) {
          const NullRegion& g = regions[static_cast<size_t>(r)];
          if (!g.first.ok) continue;
          const NullModel exact = ExactModelOf(g.facts, rates, o.haveNullSeed ? o.nullSeed : o.seed);
          const NullSet mine = sets.Simulate(exact).first;
          const double gain = g.first.haveFirstBest ? g.first.firstBest.gain : 0.0;
          const double pShared = PValue(sets.Of(g.key), gain), pOwn = PValue(mine, gain);
          // The Monte Carlo error of the difference of two independent
          // estimates of the same p.
          const double pm = (pShared + pOwn) / 2;
          const double sd = std::sqrt(2 * pm * (1 - pm) / o.nulls) + 1.0 / (o.nulls + 1);
          shareSum += std::fabs(pShared - pOwn) / sd;
          ++shareCount;
          shareBeyond += std::fabs(pShared - pOwn) > 2 * sd;
        }
      }
    }
  }
  const double fb = static_cast<double>(allBelow) / allRegions, fc = static_cast<double>(allCalled) / allRegions;
  std::printf("all: %d null regions, %zu null sets: p < 0.05 in %.4f (+- %.4f), a hotspot at calibrated "
              "5%% in %.4f (+- %.4f); target 0.035 to 0.065\n",
              allRegions, allSets, fb, BinomialHalfWidth(fb, allRegions), fc,
              BinomialHalfWidth(fc, allRegions));
  if (share && shareCount > 0)
    std::printf("shared null sets against each region's own: mean |difference| / Monte Carlo sd %.2f "
                "(about 0.8 when they agree), beyond 2 sd in %d of %d regions (about 5%% expected)\n",
                shareSum / shareCount, shareBeyond, shareCount);
}

void CheckPower(const Options& o) {
  ScanTables t50;
  LoadPublished(o, 50, t50);
  const LikTable& table = Table(t50, 50);
  const std::vector<double> rates = TrialRates();
  const RunOptions run = gRun;
  NullSets sets(table, run, rates, o.nulls, o.seed);
  std::printf("power: 50 haplotypes, 200 kb, theta 1 per kb, background 0.5 per kb, one 2-kb hotspot at "
              "99-101 kb; %d regions a rate\n",
              o.regions);
  for (double rate : {10.0, 20.0, 40.0, 80.0}) {
    struct One {
      Sample s;
      RegionResult first, fixed, calibrated;
      NullKey key;
    };
    std::vector<One> all(static_cast<size_t>(o.regions));
    Parallel(o.regions, [&](int r) {
      One& g = all[static_cast<size_t>(r)];
      g.s = Simulate(50, false, 0.0, 200, 1.0, 0.5, {{99, 101, rate}},
                     mix_seed(o.seed, 1000 + static_cast<uint64_t>(rate) * 1000 + static_cast<uint64_t>(r)));
      g.fixed = AnalyseBenchRegion(table, g.s, run, false);
      g.first = AnalyseBenchRegion(table, g.s, run, true);
    });
    CalibrateRegions(all, sets, table, run, SizeHistory());
    auto found = [](const RegionResult& res) {
      for (const HotspotCall& h : res.hotspots)
        if (h.start < 101 && h.end > 99) return true;
      return false;
    };
    int fixed = 0, calibrated = 0, n = 0, extraFixed = 0, extraCal = 0;
    for (const One& g : all) {
      if (!g.first.ok) continue;
      ++n;
      fixed += found(g.fixed);
      calibrated += found(g.calibrated);
      for (const HotspotCall& h : g.fixed.hotspots) extraFixed += !(h.start < 101 && h.end > 99);
      for (const HotspotCall& h : g.calibrated.hotspots) extraCal += !(h.start < 101 && h.end > 99);
    }
    std::printf("hotspot %4.0f per kb: found at calibrated 5%% in %.2f, at -T %g in %.2f of %d regions "
                "(calls elsewhere: %d and %d)\n",
                rate, static_cast<double>(calibrated) / n, run.llrThrd, static_cast<double>(fixed) / n, n,
                extraCal, extraFixed);
    std::fflush(stdout);
  }
}

void CheckChr22(const Options& o) {
  const std::string vcf = o.data + "/real/chr22.vcf.gz";
  ScanTables tables;
  LoadPublished(o, 20, tables);
  Error error;
  VcfRequest req;
  req.file = vcf;
  VcfPlan plan;
  if (!PlanVcf(req, plan, error)) fail(error);
  ScanOptions opt;
  opt.windowSnps = 600;
  opt.overlapSnps = 60;
  const std::vector<double> rates = TrialRates();
  std::printf("chr22 (5 samples, 10 haplotypes), windows of %d SNPs; %d null data sets a window\n",
              opt.windowSnps, o.nulls);
  auto onStretch = [&](Stretch& s, Error& err) {
    const std::vector<WindowPlan> ws = PlanWindows(s, false, opt, 1, 0.0);
    const LikTable* table = tables.For(10, err);
    if (!table) return false;
    for (WindowPlan w : ws) {
      w.tableHap = 10;
      const WindowResult r = AnalyseWindow(s, w, *table, opt.run, true);
      if (!r.ok) continue;
      WindowFacts f;
      f.numHap = 10;
      f.sites = w.last - w.first + 1;
      f.lengthKb = (w.lastBp - w.firstBp) / 1000.0;
      f.wholeRateInd = r.wholeRateInd;
      f.missing = MissingFraction(s, w);
      NullSets sets(*table, opt.run, rates, o.nulls, o.seed);
      const auto [set, runs] = sets.Simulate(ModelOf(KeyOf(f), rates, o.seed));
      double ms = 0, ms2 = 0, mr = 0, mr2 = 0;
      int k = 0;
      for (const NullRun& n : runs) {
        if (!n.ok) continue;
        const double rr = std::log(rates[static_cast<size_t>(n.wholeRateInd)]);
        ms += n.selected;
        ms2 += static_cast<double>(n.selected) * n.selected;
        mr += rr;
        mr2 += rr * rr;
        ++k;
      }
      const double sm = ms / k, ss = std::sqrt(std::max(0.0, ms2 / k - sm * sm));
      const double rm = mr / k, rs = std::sqrt(std::max(0.0, mr2 / k - rm * rm));
      std::printf("window %d (%lld-%lld bp, %d SNPs): selected %d, nulls %.0f +- %.0f; one-rate fit %.3f "
                  "per kb, nulls %.3f (log sd %.2f); best gain %.1f, p %.3f\n",
                  w.id, w.firstBp, w.lastBp, f.sites, r.selected, sm, ss,
                  rates[static_cast<size_t>(r.wholeRateInd)], std::exp(rm), rs,
                  r.haveFirstBest ? r.firstBest.gain : 0.0,
                  PValue(set, r.haveFirstBest ? r.firstBest.gain : 0.0));
      std::fflush(stdout);
    }
    return true;
  };
  if (!ReadStretches(req, plan, onStretch, error)) fail(error);
}

// How null gains move with the values a null set is matched to: for a base
// window of 50 haplotypes, null sets with each value changed by -20 % and
// +20 %: their quantiles, and how often their gains pass the base's 95th
// percentile (5 % when the change does not matter).
void CheckSensitivity(const Options& o) {
  ScanTables t50;
  LoadPublished(o, 50, t50);
  const LikTable& table = Table(t50, 50);
  const std::vector<double> rates = TrialRates();
  const RunOptions run = gRun;
  NullSets sets(table, run, rates, o.nulls, o.seed);
  for (double length : {200.0, 1000.0}) {
    WindowFacts base;
    base.numHap = 50;
    base.sites = static_cast<int>(length * 4.48);
    base.lengthKb = length;
    base.wholeRateInd = static_cast<int>(std::lround(std::log(0.5 / 0.015) / std::log(rates[1] / rates[0])));
    const NullSet b = sets.Simulate(ExactModelOf(base, rates, o.seed)).first;
    const double q95 = NullQuantile(b, 0.95);
    std::printf("base: %.0f kb, %d sites, %.3f per kb: null gains q50 %.1f, q95 %.1f\n", length, base.sites,
                rates[static_cast<size_t>(base.wholeRateInd)], NullQuantile(b, 0.5), q95);
    struct Change {
      const char* what;
      std::function<void(WindowFacts&, double)> apply;
    } changes[] = {
        {"sites", [](WindowFacts& f, double x) { f.sites = static_cast<int>(std::lround(f.sites * x)); }},
        {"length", [](WindowFacts& f, double x) { f.lengthKb *= x; }},
        {"sites and length", [](WindowFacts& f, double x) {
           f.sites = static_cast<int>(std::lround(f.sites * x));
           f.lengthKb *= x;
         }},
        {"rate", [&](WindowFacts& f, double x) {
           f.wholeRateInd += static_cast<int>(std::lround(std::log(x) / std::log(rates[1] / rates[0])));
         }},
    };
    for (const Change& c : changes) {
      for (double x : {0.8, 1.25}) {
        WindowFacts f = base;
        c.apply(f, x);
        const NullSet v = sets.Simulate(ExactModelOf(f, rates, o.seed + 7)).first;
        const double beyond = 1.0 - PValue(v, q95) + 1.0 / (o.nulls + 1);
        std::printf("  %-16s x %.2f: q50 %.1f, q95 %.1f; beyond the base's q95 in %.3f\n", c.what, x,
                    NullQuantile(v, 0.5), NullQuantile(v, 0.95),
                    static_cast<double>(std::count_if(v.gains.begin(), v.gains.end(),
                                                      [&](double g) { return g > q95; })) /
                        v.gains.size());
        (void)beyond;
        std::fflush(stdout);
      }
    }
  }
}

// The validation under size histories: flat-map null regions (200 kb,
// theta 1 and rho 0.5 per kb) under four histories, simulated by
// quenzar-sim and by scrm, 20 and 50 haplotypes, haplotypes and
// genotypes; each region's call at --fpr 0.05 --threshold calibrated
// (its first-iteration best gain at or above its null set's threshold)
// with the true history given, without a history and, for the bottleneck,
// with its depth off by a factor of two either way; the model check's
// flags; how the null sets match the regions' selected SNPs and one-rate
// fits; and the power for a 2-kb hotspot under the bottleneck beside
// constant size.
struct History {
  const char* name;
  SizeHistory h;
};

std::vector<History> ValidationHistories() {
  std::string growth = "0:1";
  for (int k = 1; k <= 10; ++k) {
    char b[64];
    std::snprintf(b, sizeof b, ",%.2f:%.17g", 0.01 * k, std::pow(10.0, -k / 10.0));
    growth += b;
  }
  return {{"constant", SizeHistory()},
          {"bottleneck", parse_size_history("0:1,0.02:0.1,0.06:1", "bottleneck")},
          {"growth", parse_size_history(growth, "growth")},
          {"expansion", parse_size_history("0:1,0.4:0.25", "expansion")}};
}

struct HRegion {
  Sample sample;
  RegionResult first;
  int hist = 0, n = 0;
  bool genotypes = false, scrm = false;
  SampleStats stats;
  double gain = 0;
};

double BinomialSd(double p, int n) { return std::sqrt(p * (1 - p) / std::max(1, n)); }

void CheckHistory(const Options& o) {
  ScanTables t20, t50;
  LoadPublished(o, 20, t20);
  LoadPublished(o, 50, t50);
  const LikTable& table20 = Table(t20, 20);
  const LikTable& table50 = Table(t50, 50);
  auto tableOf = [&](int n) -> const LikTable& { return n == 20 ? table20 : table50; };
  const std::vector<double> rates = TrialRates();
  const RunOptions run = gRun;
  const std::vector<History> hs = ValidationHistories();
  std::printf("null regions: 200 kb, theta 1 and rho 0.5 per kb (4N0 mu, 4N0 r), flat map; %d regions "
              "a configuration (history x simulator x 20/50 haplotypes x haplotypes/genotypes); %d null "
              "data sets a null set, seed %llu; times in 2N0 generations (scrm's -eN at half)\n",
              o.regions, o.nulls, static_cast<unsigned long long>(o.seed));
  for (const History& h : hs) std::printf("  %-10s %s\n", h.name, h.h.text().c_str());
  std::fflush(stdout);
  std::vector<HRegion> regions;
  auto wanted = [](const std::vector<std::string>& list, const std::string& name) {
    return list.empty() || std::find(list.begin(), list.end(), name) != list.end();
  };
  for (int n : {20, 50})
    for (bool geno : {false, true})
      for (int hi = 0; hi < static_cast<int>(hs.size()); ++hi)
        for (bool scrm : {false, true})
          for (int r = 0; r < o.regions; ++r) {
            if (!wanted(o.histories, hs[static_cast<size_t>(hi)].name) ||
                !wanted(o.simulators, scrm ? "scrm" : "quenzar-sim"))
              continue;
            HRegion g;
            g.n = n;
            g.genotypes = geno;
            g.hist = hi;
            g.scrm = scrm;
            regions.push_back(std::move(g));
          }
  Parallel(static_cast<int>(regions.size()), [&](int i) {
    HRegion& g = regions[static_cast<size_t>(i)];
    const uint64_t seed = mix_seed(mix_seed(o.seed, 0x68697374ULL), static_cast<uint64_t>(i));
    g.sample = g.scrm ? SimulateScrm(g.n, g.genotypes, 200, 1.0, 0.5, hs[static_cast<size_t>(g.hist)].h, seed)
                      : Simulate(g.n, g.genotypes, 0.0, 200, 1.0, 0.5, {}, seed, hs[static_cast<size_t>(g.hist)].h);
    g.first = AnalyseBenchRegion(tableOf(g.n), g.sample, run, true);
    g.stats = StatsOf(g.sample.raw, g.n);
    g.gain = g.first.ok && g.first.haveFirstBest ? g.first.firstBest.gain : 0.0;
  });
  std::printf("%zu regions simulated and analysed\n", regions.size());
  std::fflush(stdout);
  NullSets sets20(table20, run, rates, o.nulls, o.seed), sets50(table50, run, rates, o.nulls, o.seed);
  auto setsOf = [&](int n) -> NullSets& { return n == 20 ? sets20 : sets50; };
  // The null key of a region under a given history.
  auto keyOf = [&](const HRegion& g, const SizeHistory& h) {
    WindowFacts f = FactsOf(g.sample, g.n, g.genotypes, g.first.wholeRateInd);
    f.history = h;
    return KeyOf(f);
  };
  struct Outcome {
    bool called = false;
    ModelCheck check;
    const NullSet* set = nullptr;
    NullKey key;
  };
  // Each region's outcome against null sets under history(g) (skipped
  // where it gives nullptr).
  auto against = [&](const std::function<const SizeHistory*(const HRegion&)>& history) {
    std::vector<NullKey> k20, k50;
    for (const HRegion& g : regions) {
      const SizeHistory* h = history(g);
      if (!g.first.ok || !h) continue;
      (g.n == 20 ? k20 : k50).push_back(keyOf(g, *h));
    }
    sets20.Prepare(k20);
    sets50.Prepare(k50);
    std::vector<Outcome> out(regions.size());
    for (size_t i = 0; i < regions.size(); ++i) {
      const HRegion& g = regions[i];
      const SizeHistory* h = history(g);
      if (!g.first.ok || !h) continue;
      Outcome& c = out[i];
      c.key = keyOf(g, *h);
      c.set = &setsOf(g.n).Of(c.key);
      c.called = g.gain >= FprThreshold(*c.set, 0.05);
      c.check = CheckWindow(*c.set, g.stats, rates[static_cast<size_t>(g.first.wholeRateInd)]);
    }
    return out;
  };
  // The share of regions with a call, by history and overall.
  auto report = [&](const char* what, const std::vector<Outcome>& out, bool perConfig) {
    std::printf("%s\n", what);
    int all = 0, allCalled = 0;
    for (int hi = 0; hi < static_cast<int>(hs.size()); ++hi) {
      int n = 0, called = 0, flagD = 0, flagS = 0, flagF = 0;
      for (size_t i = 0; i < regions.size(); ++i) {
        if (regions[i].hist != hi || !out[i].set) continue;
        ++n;
        called += out[i].called;
        flagD += out[i].check.outD;
        flagS += out[i].check.outSingletons;
        flagF += out[i].check.outFit;
      }
      if (n == 0) continue;
      all += n;
      allCalled += called;
      const double p = static_cast<double>(called) / n;
      std::printf("  %-10s %4d regions: a call in %3d = %.3f (binomial sd %.3f; %+.1f sd from 0.05); "
                  "model check outside: Tajima's D %.3f, singletons %.3f, one-rate fit %.3f\n",
                  hs[static_cast<size_t>(hi)].name, n, called, p, BinomialSd(0.05, n),
                  (p - 0.05) / BinomialSd(0.05, n), static_cast<double>(flagD) / n,
                  static_cast<double>(flagS) / n, static_cast<double>(flagF) / n);
      if (!perConfig) continue;
      for (bool scrm : {false, true})
        for (int nh : {20, 50})
          for (bool geno : {false, true}) {
            int m = 0, c = 0, d = 0;
            for (size_t i = 0; i < regions.size(); ++i) {
              const HRegion& g = regions[i];
              if (g.hist != hi || g.scrm != scrm || g.n != nh || g.genotypes != geno || !out[i].set) continue;
              ++m;
              c += out[i].called;
              d += out[i].check.outD;
            }
            if (m == 0) continue;
            std::printf("      %-11s n %d %-10s %d of %d (outside on Tajima's D: %d)\n",
                        scrm ? "scrm" : "quenzar-sim", nh, geno ? "genotypes" : "haplotypes", c, m, d);
          }
    }
    const double p = static_cast<double>(allCalled) / std::max(1, all);
    std::printf("  all        %4d regions: a call in %3d = %.4f (binomial sd %.4f)\n", all, allCalled, p,
                BinomialSd(p, all));
    std::fflush(stdout);
  };
  const std::vector<Outcome> truth = against([&](const HRegion& g) { return &hs[static_cast<size_t>(g.hist)].h; });
  report("with the true history given (target: 0.035 to 0.065 overall, each history within 2 sd of 0.05):",
         truth, true);
  // How the null sets match the regions: the selected share of SNPs and
  // the one-rate fit, region minus its null set's mean, over the regions.
  std::printf("null sets against their regions (true history): region minus null-set mean, mean over "
              "regions (+- its standard error), beside the null sets' own sd\n");
  for (int hi = 0; hi < static_cast<int>(hs.size()); ++hi) {
    std::vector<double> dSel, dFit, sdSel, sdFit;
    for (size_t i = 0; i < regions.size(); ++i) {
      const HRegion& g = regions[i];
      const Outcome& c = truth[i];
      if (g.hist != hi || !c.set || c.set->logFit.empty()) continue;
      const NullModel m = ModelOf(c.key, rates, o.seed);
      auto meanSd = [](const std::vector<double>& v, double scale, double& mean, double& sd) {
        double a = 0, b = 0;
        for (double x : v) {
          a += x * scale;
          b += x * scale * x * scale;
        }
        mean = a / v.size();
        sd = std::sqrt(std::max(0.0, b / v.size() - mean * mean));
      };
      double ms, ss, mf, sf;
      meanSd(c.set->selected, 1.0 / m.sites, ms, ss);
      meanSd(c.set->logFit, 1.0, mf, sf);
      dSel.push_back(static_cast<double>(g.first.selected.numSnp) / g.sample.raw.numSnp - ms);
      sdSel.push_back(ss);
      dFit.push_back(std::log(rates[static_cast<size_t>(g.first.wholeRateInd)]) - mf);
      sdFit.push_back(sf);
    }
    auto summary = [](const std::vector<double>& v, double& mean, double& se) {
      double a = 0, b = 0;
      for (double x : v) {
        a += x;
        b += x * x;
      }
      mean = a / std::max<size_t>(1, v.size());
      se = std::sqrt(std::max(0.0, b / std::max<size_t>(1, v.size()) - mean * mean) / std::max<size_t>(1, v.size()));
    };
    if (dSel.empty()) continue;
    double a, ae, b, be, c, ce, d, de;
    summary(dSel, a, ae);
    summary(sdSel, c, ce);
    summary(dFit, b, be);
    summary(sdFit, d, de);
    std::printf("  %-10s selected share of SNPs %+.4f (+- %.4f; null sd %.4f); log one-rate fit %+.3f "
                "(+- %.3f; null sd %.3f)\n",
                hs[static_cast<size_t>(hi)].name, a, ae, c, b, be, d);
  }
  // Regions at the edge of their key's bins: the model check should flag
  // them no more often than the others.
  {
    int edge = 0, edgeOut = 0, inner = 0, innerOut = 0;
    for (size_t i = 0; i < regions.size(); ++i) {
      const HRegion& g = regions[i];
      if (!truth[i].set) continue;
      const int r = g.first.wholeRateInd % 6;
      const double sitePos = std::log(std::max(1, g.sample.raw.numSnp)) / std::log(1.25);
      const double frac = sitePos - std::floor(sitePos);
      const bool atEdge = r == 0 || r == 5 || frac < 0.15 || frac > 0.85;
      (atEdge ? edge : inner) += 1;
      (atEdge ? edgeOut : innerOut) += truth[i].check.Outside();
    }
    std::printf("model check, true history: outside on any statistic in %.3f of %d regions at a bin's edge "
                "(rate bin's first or last trial rate, or SNPs in the outer 15%% of their bin), %.3f of %d "
                "others\n",
                static_cast<double>(edgeOut) / std::max(1, edge), edge,
                static_cast<double>(innerOut) / std::max(1, inner), inner);
  }
  std::fflush(stdout);
  const SizeHistory constant;
  report("without a history (null sets at constant size):", against([&](const HRegion&) { return &constant; }),
         false);
  const SizeHistory deeper = parse_size_history("0:1,0.02:0.05,0.06:1", "deeper");
  const SizeHistory shallower = parse_size_history("0:1,0.02:0.2,0.06:1", "shallower");
  report("bottleneck regions with a wrong history, size 0.05 (twice as deep):",
         against([&](const HRegion& g) { return g.hist == 1 ? &deeper : nullptr; }), false);
  report("bottleneck regions with a wrong history, size 0.2 (half as deep):",
         against([&](const HRegion& g) { return g.hist == 1 ? &shallower : nullptr; }), false);
  // Power: 50 haplotypes, one 2-kb hotspot at 99-101 kb, quenzar-sim.
  std::printf("power: 50 haplotypes, 2-kb hotspot at 99-101 kb, %d regions a rate and history "
              "(quenzar-sim), the history given, found at --fpr 0.05 --threshold calibrated\n",
              o.powerRegions);
  for (int hi : {0, 1}) {
    if (o.powerRegions == 0 || !wanted(o.histories, hs[static_cast<size_t>(hi)].name)) continue;
    const SizeHistory& h = hs[static_cast<size_t>(hi)].h;
    for (double rate : {10.0, 20.0, 40.0, 80.0}) {
      struct One {
        Sample s;
        RegionResult first, calibrated;
        NullKey key;
      };
      std::vector<One> all(static_cast<size_t>(o.powerRegions));
      Parallel(o.powerRegions, [&](int r) {
        One& g = all[static_cast<size_t>(r)];
        g.s = Simulate(50, false, 0.0, 200, 1.0, 0.5, {{99, 101, rate}},
                       mix_seed(mix_seed(o.seed, 0x706f776572ULL + static_cast<uint64_t>(hi)),
                                static_cast<uint64_t>(rate) * 1000 + static_cast<uint64_t>(r)),
                       h);
        g.first = AnalyseBenchRegion(table50, g.s, run, true);
      });
      CalibrateRegions(all, sets50, table50, run, h);
      int found = 0, n = 0, elsewhere = 0;
      for (const One& g : all) {
        if (!g.first.ok) continue;
        ++n;
        bool hit = false;
        for (const HotspotCall& c : g.calibrated.hotspots) {
          const bool here = c.start < 101 && c.end > 99;
          hit = hit || here;
          elsewhere += !here;
        }
        found += hit;
      }
      std::printf("  %-10s hotspot %3.0f per kb: found in %.2f of %d regions (calls elsewhere: %d)\n",
                  hs[static_cast<size_t>(hi)].name, rate, static_cast<double>(found) / std::max(1, n), n,
                  elsewhere);
      std::fflush(stdout);
    }
  }
}

const char* kUsage =
    "usage: quenzar-bench-calibration fpr|share|power|chr22|sensitivity|history [--theta-nulls] [--nulls N]\n"
    "                                 [--regions R] [--power-regions P] [--threads T] [--data DIR] [--seed S]\n"
    "                                 [--null-seed S] [--histories constant,bottleneck,growth,expansion]\n"
    "                                 [--simulators quenzar-sim,scrm] [--settings scan|quenzar]\n";

int Run(int argc, char** argv) {
  Options o;
  gThreads = AvailableCores();
  std::vector<std::string> what;
  int status = 0;
  const std::vector<ToolOption> options = {
      {{"--nulls"}, true, [&](const std::string& v) { o.nulls = static_cast<int>(parse_int(v, "--nulls")); }},
      {{"--regions"}, true, [&](const std::string& v) { o.regions = static_cast<int>(parse_int(v, "--regions")); }},
      {{"--threads"}, true, [&](const std::string& v) { gThreads = static_cast<int>(parse_int(v, "--threads")); }},
      {{"--settings"}, true, [&](const std::string& v) {
         if (v != "scan" && v != "quenzar")
           fail(OptionError("--settings", v, "scan or quenzar, not '" + v + "'", Error::Join::kColon));
         gRun = v == "quenzar" ? RunOptions() : ScanDefaultRun();
       }},
      {{"--data"}, true, [&](const std::string& v) { o.data = v; }},
      {{"--seed"}, true, [&](const std::string& v) { o.seed = parse_seed(v, "--seed"); }},
      {{"--null-seed"}, true, [&](const std::string& v) {
         o.nullSeed = parse_seed(v, "--null-seed");
         o.haveNullSeed = true;
       }},
      {{"--power-regions"}, true, [&](const std::string& v) {
         o.powerRegions = static_cast<int>(parse_int(v, "--power-regions"));
       }},
      {{"--histories"}, true, [&](const std::string& v) {
         o.histories = NamesOf(v, "--histories", {"constant", "bottleneck", "growth", "expansion"});
       }},
      {{"--simulators"}, true, [&](const std::string& v) {
         o.simulators = NamesOf(v, "--simulators", {"quenzar-sim", "scrm"});
       }},
      {{"--theta-nulls"}, false, [&](const std::string&) { o.fixedSites = false; }},
  };
  auto word = [&](const std::string& w) {
    if (w != "fpr" && w != "share" && w != "power" && w != "chr22" && w != "sensitivity" &&
        w != "history")
      return false;
    what.push_back(w);
    return true;
  };
  if (!ReadToolOptions(argc, argv, options, kUsage, status, EmptyLine::kUsage, word)) return status;
  if (o.nulls < 9 || o.regions < 1 || gThreads < 1 || o.powerRegions < 0)
    fail("--nulls >= 9, --regions >= 1, --threads >= 1, --power-regions >= 0");
  for (const std::string& w : what) {
    if (w == "fpr" || w == "share") CheckFpr(o, w == "share");
    if (w == "power") CheckPower(o);
    if (w == "chr22") CheckChr22(o);
    if (w == "sensitivity") CheckSensitivity(o);
    if (w == "history") CheckHistory(o);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  return qz::ToolMain("quenzar-bench-calibration", [&]() { return Run(argc, argv); });
}
