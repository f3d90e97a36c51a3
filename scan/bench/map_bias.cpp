// quenzar-bench-map: how well a scan's window measures the background rate
// and the length of the genetic map it writes.
//
// Simulated regions (the coalescent with recombination, by quenzar-sim's
// own simulator or by scrm) of a known map are analysed as a scan analyses a
// window, once with each background rule (the search's background and the
// refit outside the accepted hotspots). For every condition (sample size,
// map, simulator) it prints the median and the 10 % and 90 % quantiles of
// fitted / true background, the share of regions whose background sits at
// the smallest trial rate, and the median of the map length (the cumulative
// rate over the analysed span, background plus hotspots, as the genetic map
// gives it) over the true one; and the median one-rate fit of the whole
// region (the fit the search starts from) over the true background.
//
// The background's rule changes no hotspot call: the search runs once, and
// the refit comes after it.
//
// Options: --regions R (a condition, default 20), --seed S (default 101),
// --length KB (default 300), --theta T (per kb, default 1), --threads N,
// --data DIR (the shared data, for the 100-haplotype table), --sizes
// 20,50,100, --sims qz,scrm, --maps flat,hot, --rho R (the background, per
// kb, default 0.5), --history START:SIZE,... (the population's size history
// of both simulators, in 2N0 generations; scrm takes it as -eN at START / 2,
// its time unit being 4N0 generations). The analysis uses the constant-size
// tables either way, as a scan of such a population does, unless --table
// FILE names a table (for instance one computed under that history) to derive
// the smaller samples' tables from.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "coalescent_sim.h"
#include "fail.h"
#include "ms_format.h"
#include "recomb_map.h"
#include "region.h"
#include "rng.h"
#include "scan_options.h"
#include "scan_tables.h"
#include "sim_output.h"
#include "size_history.h"
#include "window_run.h"

namespace {

using namespace qz;

struct Options {
  int regions = 20;
  uint64_t seed = 101;
  double lengthKb = 300;
  double theta = 1.0;
  double rho = 0.5;
  int threads = 1;
  std::string data = QZ_SHARED_DATA;
  std::vector<int> sizes = {20, 50, 100};
  std::vector<std::string> sims = {"qz", "scrm"};
  std::vector<std::string> maps = {"flat", "hot"};
  SizeHistory history;
  std::string table;  // --table FILE: in place of the shared 100-haplotype table
  // --settings scan|quenzar: the analysis settings (quenzar-scan's defaults
  // or Quenzar's).
  RunOptions run = ScanDefaultRun();
};


// The hot map: a 2-kb hotspot every 50 kb, at 10 to 40 per kb.
std::vector<Hotspot> MapOf(const std::string& kind, double lengthKb) {
  std::vector<Hotspot> hot;
  if (kind != "hot") return hot;
  const double rates[] = {10, 20, 40, 15};
  int k = 0;
  for (double x = 25; x + 2 < lengthKb; x += 50) hot.push_back({x, x + 2, rates[k++ % 4]});
  return hot;
}

// The region's SNPs from quenzar-sim's simulator.
SnpData SimulateQz(int n, const Options& o, const std::vector<Hotspot>& hot, uint64_t seed) {
  SimParams p;
  p.numHap = n;
  p.theta = o.theta;
  p.seed = seed;
  p.sizes = o.history;
  const RecombMap map(o.lengthKb, o.rho, hot);
  return snps_from_mutations(n, simulate_region(p, map));
}

// The same from scrm (ms output): positions in (0, 1) of the region, the
// map through -sr, rounded to whole bp and kept strictly increasing.
bool SimulateScrm(int n, const Options& o, const std::vector<Hotspot>& hot, uint64_t seed, SnpData& data) {
  const double bp = o.lengthKb * 1000.0;
  ScrmRun run;
  run.numHap = n;
  run.theta = o.theta * o.lengthKb;
  run.rho = o.rho * o.lengthKb;
  run.bp = static_cast<long long>(bp);
  // -sr POS RATE: the rate (per locus-length unit, as -r's) from POS on.
  for (const Hotspot& h : hot) {
    run.rates.push_back({h.start * 1000, h.rate * o.lengthKb});
    run.rates.push_back({h.end * 1000, o.rho * o.lengthKb});
  }
  for (size_t e = 1; e < o.history.epochs(); ++e) run.sizes.push_back({o.history.start[e] / 2.0, o.history.size[e]});
  if (!o.history.constant() && o.history.size[0] != 1.0) run.sizes.push_back({0, o.history.size[0]});
  run.seeds = {static_cast<unsigned long long>(seed % 2000000000ULL + 1)};
  run.real = run.site = "%.10g";
  std::string text;
  if (RunCommand(ScrmCommand(run) + " 2>/dev/null", text) != CommandStatus::kOk) return false;
  MsSample ms;
  if (ReadMs(text, n, ms) != MsProblem::kNone) return false;
  data = SnpsFromMs(ms, [bp](double x) { return std::max(1LL, std::llround(x * bp)); });
  return true;
}


// The true cumulative rate over [a, b] kb.
double TrueLength(double a, double b, double rho, const std::vector<Hotspot>& hot) {
  double g = (b - a) * rho;
  for (const Hotspot& h : hot) {
    const double lo = std::max(a, h.start), hi = std::min(b, h.end);
    if (hi > lo) g += (hi - lo) * (h.rate - rho);
  }
  return g;
}

// The map's cumulative rate over the analysed span: the background
// everywhere but in the hotspots, each hotspot at its rate.
double FittedLength(const RegionResult& r, int bkInd) {
  const double a = r.selected.pos.front(), b = r.selected.pos.back();
  const double bk = r.trialRate[static_cast<size_t>(bkInd)];
  double g = (b - a) * bk;
  for (const HotspotCall& h : r.hotspots) {
    const double lo = std::max(a, h.start), hi = std::min(b, h.end);
    if (hi > lo) g += (hi - lo) * (r.trialRate[static_cast<size_t>(h.rateInd)] - bk);
  }
  return g;
}

double Quantile(std::vector<double> v, double q) {
  if (v.empty()) return NAN;
  std::sort(v.begin(), v.end());
  const double x = q * static_cast<double>(v.size() - 1);
  const size_t i = static_cast<size_t>(x);
  if (i + 1 >= v.size()) return v.back();
  return v[i] + (x - static_cast<double>(i)) * (v[i + 1] - v[i]);
}

struct Outcome {
  bool ok = false;
  int snps = 0;
  double bkSearch = 0, bkRefit = 0, whole = 0;
  bool floorSearch = false, floorRefit = false;
  double lenSearch = 0, lenRefit = 0, lenTrue = 0;
};

std::vector<std::string> Split(const std::string& s) {
  std::vector<std::string> out;
  std::stringstream in(s);
  for (std::string w; std::getline(in, w, ',');) out.push_back(w);
  return out;
}

}  // namespace

int Run(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (i + 1 >= argc) fail(OptionError(a, "", "option " + a + " needs a value"));
    const std::string v = argv[++i];
    if (a == "--regions") o.regions = std::atoi(v.c_str());
    else if (a == "--seed") o.seed = std::strtoull(v.c_str(), nullptr, 10);
    else if (a == "--length") o.lengthKb = std::atof(v.c_str());
    else if (a == "--theta") o.theta = std::atof(v.c_str());
    else if (a == "--rho") o.rho = std::atof(v.c_str());
    else if (a == "--threads") o.threads = std::atoi(v.c_str());
    else if (a == "--settings") {
      if (v != "scan" && v != "quenzar")
        fail(OptionError("--settings", v, "scan or quenzar, not '" + v + "'", Error::Join::kColon));
      o.run = v == "quenzar" ? RunOptions() : ScanDefaultRun();
    }
    else if (a == "--data") o.data = v;
    else if (a == "--table") o.table = v;
    else if (a == "--sims") o.sims = Split(v);
    else if (a == "--maps") o.maps = Split(v);
    else if (a == "--history") o.history = parse_size_history(v, "--history");
    else if (a == "--sizes") {
      o.sizes.clear();
      for (const std::string& w : Split(v)) o.sizes.push_back(std::atoi(w.c_str()));
    } else fail(OptionError(a, a, "unknown option " + a));
  }
  if (o.regions < 1 || o.threads < 1 || !(o.lengthKb > 10)) fail("bad option value");
  ScanTables tables;
  Error error;
  if (!tables.Load(o.table.empty() ? o.data + "/tables/lk_n100_t0.001.txt" : o.table, error)) {
    error.text += " (the 100-haplotype table of the shared data is needed: --data DIR)";
    fail(error);
  }
  const bool haveScrm = std::system("command -v scrm >/dev/null 2>&1") == 0;
  std::printf("# regions of %g kb, theta %g per kb, background %g per kb; %d regions a condition,"
              " seed %llu\n",
              o.lengthKb, o.theta, o.rho, o.regions, static_cast<unsigned long long>(o.seed));
  std::printf("# size history of the simulated population: %s (in 2N0 generations); tables from %s\n",
              o.history.text().c_str(), o.table.empty() ? "the shared 100-haplotype table" : o.table.c_str());
  std::printf("# bk: fitted / true background (median [10%%, 90%%]); floor: share at the smallest "
              "trial rate; len: map length / true (median [10%%, 90%%])\n");
  std::printf("# whole: the median one-rate fit of the whole region over the true background\n");
  std::printf("%-4s %-5s %-5s %5s | %-26s %6s %-31s | %-26s %6s %-31s | %5s\n", "n", "map", "sim",
              "snps", "search: bk", "floor", "len", "refit: bk", "floor", "len", "whole");
  for (const std::string& sim : o.sims) {
    if (sim == "scrm" && !haveScrm) {
      std::printf("# scrm is not installed: its rows are skipped\n");
      continue;
    }
    for (const std::string& mapKind : o.maps) {
      const std::vector<Hotspot> hot = MapOf(mapKind, o.lengthKb);
      for (int n : o.sizes) {
        const LikTable* table = tables.For(n, error);
        if (!table) fail(error);
        std::vector<Outcome> res(static_cast<size_t>(o.regions));
        RunParallel(
            o.regions, o.threads,
            [&](int k) {
              const uint64_t seed =
                  mix_seed(mix_seed(o.seed, static_cast<uint64_t>(n)),
                           static_cast<uint64_t>(k) * 4 + (mapKind == "hot" ? 1 : 0) +
                               (sim == "scrm" ? 2 : 0));
              SnpData data;
              if (sim == "scrm") {
                if (!SimulateScrm(n, o, hot, seed, data)) return;
              } else {
                data = SimulateQz(n, o, hot, seed);
              }
              // Haplotypes, no missing calls: the SNPs polymorphic in the sample.
              const ScanSample s = scan_sample(data, OutputOptions());
              RegionSettings set;
              set.program = "bench";
              set.dataName = set.locsName = "region";
              set.refitBackground = true;
              set.run = o.run;
              std::ostringstream sink;
              const RegionResult r = AnalyseRegion(*table, s.raw, s.loci, set, sink);
              if (!r.ok) return;
              Outcome& out = res[static_cast<size_t>(k)];
              out.ok = true;
              out.snps = r.selected.numSnp;
              out.bkSearch = r.trialRate[static_cast<size_t>(r.bkRateInd)] / o.rho;
              out.bkRefit = r.trialRate[static_cast<size_t>(r.refitBkRateInd)] / o.rho;
              out.whole = r.trialRate[static_cast<size_t>(r.wholeRateInd)] / o.rho;
              out.floorSearch = r.bkRateInd == 0;
              out.floorRefit = r.refitBkRateInd == 0;
              out.lenTrue = TrueLength(r.selected.pos.front(), r.selected.pos.back(), o.rho, hot);
              out.lenSearch = FittedLength(r, r.bkRateInd) / out.lenTrue;
              out.lenRefit = FittedLength(r, r.refitBkRateInd) / out.lenTrue;
            },
            [](int) {});
        std::vector<double> bs, br, ls, lr, wh;
        int fs = 0, fr = 0, ok = 0;
        double snps = 0;
        for (const Outcome& x : res) {
          if (!x.ok) continue;
          ++ok;
          snps += x.snps;
          bs.push_back(x.bkSearch);
          br.push_back(x.bkRefit);
          wh.push_back(x.whole);
          ls.push_back(x.lenSearch);
          lr.push_back(x.lenRefit);
          fs += x.floorSearch;
          fr += x.floorRefit;
        }
        auto q3 = [](const std::vector<double>& v) {
          char b[64];
          std::snprintf(b, sizeof b, "%.3f [%.3f, %.3f]", Quantile(v, 0.5), Quantile(v, 0.1),
                        Quantile(v, 0.9));
          return std::string(b);
        };
        // The pass mark (flat maps): median fitted / true background within
        // 0.8-1.25, under 5 % of windows at the floor (every true background
        // here is at least 0.1 per kb when --rho is), median map length
        // within 20 % of the truth.
        auto pass = [&](const std::vector<double>& bk, int floor, const std::vector<double>& len) {
          if (mapKind != "flat" || o.rho < 0.1 || ok == 0) return "";
          const double m = Quantile(bk, 0.5), l = Quantile(len, 0.5);
          return m >= 0.8 && m <= 1.25 && floor < 0.05 * ok && std::fabs(l - 1) <= 0.2 ? " pass" : " FAIL";
        };
        std::printf("%-4d %-5s %-5s %5.0f | %-26s %5.1f%% %-26s%s | %-26s %5.1f%% %-26s%s | %5.3f  (%d/%d ok)\n",
                    n, mapKind.c_str(), sim.c_str(), ok ? snps / ok : 0.0, q3(bs).c_str(),
                    ok ? 100.0 * fs / ok : 0.0, q3(ls).c_str(), pass(bs, fs, ls), q3(br).c_str(),
                    ok ? 100.0 * fr / ok : 0.0, q3(lr).c_str(), pass(br, fr, lr), Quantile(wh, 0.5), ok,
                    o.regions);
        std::fflush(stdout);
      }
    }
  }
  return 0;
}

int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const qz::ToolError& e) {
    std::fprintf(stderr, "quenzar-bench-map: %s\n", e.what());
    return 1;
  }
}
