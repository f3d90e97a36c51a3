// quenzar-bench-power: the power of the scan's calibrated analysis against
// hotspots of 10, 20, 40 and 80 per kb laid out as in real maps (some alone,
// some next to a stronger one), with flat-map regions alongside for the
// false-positive rate.
//
// Every condition (simulator x haplotypes x haplotypes/genotypes x missing
// fraction) simulates its hot regions and flat regions once; each named set
// of settings then analyses the same data as quenzar-scan does with
// --calibrate N --fpr ALPHA --threshold calibrated: the first-iteration run
// gives the region's one-rate fit, the region's null set (shared by key and
// made by the scan's own SimulateNullSets, its pilot's null rate included,
// analysed under the same settings) gives the gain threshold, and the full
// search runs at that threshold. A
// region is shorter than the scan's window of 3,000 SNPs, so the scan would
// analyse it as one window, which is what is done here.
//
// Simulators: "project" is quenzar-sim's coalescent; "scrm" runs the scrm
// program (Debian package scrm) with ms-format output. scrm's times are in
// units of 4 N0 generations and its rates are per locus: -t is theta per kb
// x the region's length in kb, -r the background's 4 N0 r per kb x the
// length in kb over length x 1000 sites, and each hotspot is a -sr segment
// at its start (the hotspot's rate per kb x the length in kb, the rate the
// whole locus would have at that rate) and one back to the background at
// its end; positions are in bp (-SC abs), rounded to the bp, a SNP at the
// same bp as an earlier one dropped.
//
// Seeds: hot region k of a run uses seed FIRST + k (k = 0 .. R-1), flat
// region k seed FIRST + k in a stream of its own; the hotspot layout of a
// seed is the same in every condition. Keep the seeds a choice of settings
// was tuned on apart from the ones it is judged on (bench/power.sh: tuning
// seeds 1-999, judging seeds 1000 and up).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <sys/stat.h>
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
#include "window_run.h"

namespace {

using namespace qz;

const double kRates[] = {10, 20, 40, 80};
constexpr int kClasses = 4;
constexpr double kHotWidth = 2.0;  // kb

struct Options {
  std::vector<std::string> sims = {"project", "scrm"};
  std::vector<int> haps = {20, 50};
  std::vector<bool> genotypes = {false};
  std::vector<double> missing = {0.0};
  std::vector<std::string> settings = {"quenzar", "scan"};
  int regions = 4;      // hot regions a condition
  int nullRegions = 4;  // flat regions a condition
  uint64_t seed = 1;    // the first region seed
  uint64_t nullSeed = 1;  // the null sets' (the scan's --seed)
  int nulls = 100;
  double fpr = 0.05;
  double lengthKb = 200;
  double theta = 1.0;       // per kb
  double background = 0.5;  // per kb
  int threads = 1;
  std::string data = QZ_SHARED_DATA;
  std::string table;  // one table for every sample size (derived), or per size
  std::string scrm = "scrm";
  std::string dump;  // --dump FILE: every region's threshold, calls and true hotspots
  double probeThreshold = 0;  // --probe T: also the hot regions' calls at gain threshold T, in the dump
};

// A named set of analysis settings: "scan" (quenzar-scan's defaults),
// "quenzar" (Quenzar's, quenzar-scan --settings quenzar) or letters and
// values joined by '_' over Quenzar's, such as W20 or W12_F0.1 (-W, -F, -P;
// w, l and L for the pair weights and the candidate lengths).
struct Settings {
  std::string name;
  RunOptions run;
};

// A refused name of --settings, which the text names itself; the token is
// the part of it refused.
[[noreturn]] void RefuseSettings(const std::string& part, const std::string& text) {
  fail(OptionError("--settings", part, text));
}

Settings ParseSettings(const std::string& name) {
  Settings s;
  s.name = name;
  if (name == "quenzar") return s;
  if (name == "scan") {
    s.run = ScanDefaultRun();
    return s;
  }
  std::stringstream in(name);
  std::string part;
  while (std::getline(in, part, '_')) {
    if (part.size() < 2)
      RefuseSettings(part, "settings '" + name + "': expected scan, quenzar or parts such as W20, F0.1, P12000");
    const std::string v = part.substr(1);
    switch (part[0]) {
      case 'W': s.run.winLen = static_cast<int>(parse_int(v, "W of " + name)); break;
      case 'F': s.run.maf = parse_double(v, "F of " + name); break;
      case 'P': s.run.popuSize = static_cast<int>(parse_int(v, "P of " + name)); break;
      case 'w': s.run.weightPower = parse_double(v, "w of " + name); break;
      case 'l': s.run.minHotLen = static_cast<int>(parse_int(v, "l of " + name)); break;
      case 'L': s.run.maxHotLen = static_cast<int>(parse_int(v, "L of " + name)); break;
      default: RefuseSettings(part, "settings '" + name + "': unknown part '" + part + "' (W, F, P, w, l or L)");
    }
  }
  if (s.run.winLen < 1 || s.run.winLen > 10000 || s.run.maf < 0 || s.run.maf >= 0.5 || s.run.popuSize < 1 ||
      s.run.weightPower < 0 || s.run.minHotLen < 1 || s.run.maxHotLen < s.run.minHotLen)
    RefuseSettings(name, "settings '" + name + "': a value out of range");
  return s;
}

// A true hotspot and its class.
struct TrueHot {
  Hotspot h;
  int rateClass = 0;
  bool isolated = false;      // no other hotspot within 20 kb
  bool nextStronger = false;  // one of at least twice the rate within 10 kb
};

// Distance between two spans: 0 when they touch or overlap, otherwise the
// gap from the end of one to the start of the other.
double Gap(const Hotspot& a, const Hotspot& b) {
  return std::max(0.0, std::max(a.start, b.start) - std::min(a.end, b.end));
}

// The hotspots of a seed: from 10 kb in, units one after another, each an
// isolated hotspot of a random class or a pair, a weaker one (10, 20 or 40)
// 2 to 8 kb from a stronger one of at least twice its rate, in random order;
// units 21 to 30 kb apart, the last ending at least 10 kb before the end.
std::vector<TrueHot> Layout(double lengthKb, uint64_t seed) {
  Rng rng(mix_seed(seed, 0x4c41594f5554ULL));
  std::vector<Hotspot> hot;
  double pos = 10 + 10 * rng.uniform();
  bool pair = rng.uniform() < 0.5;
  for (;; pair = !pair) {
    std::vector<Hotspot> unit;
    if (!pair) {
      const double r = kRates[rng.bits() % 4];
      unit.push_back({pos, pos + kHotWidth, r});
    } else {
      const int weak = static_cast<int>(rng.bits() % 3);            // 10, 20, 40
      const int strong = weak + 1 + static_cast<int>(rng.bits() % (3 - weak));  // at least twice
      const double gap = 2 + 6 * rng.uniform();
      double a = kRates[weak], b = kRates[strong];
      if (rng.uniform() < 0.5) std::swap(a, b);
      unit.push_back({pos, pos + kHotWidth, a});
      unit.push_back({pos + kHotWidth + gap, pos + 2 * kHotWidth + gap, b});
    }
    if (unit.back().end > lengthKb - 10) break;
    for (const Hotspot& h : unit) hot.push_back(h);
    pos = unit.back().end + 21 + 9 * rng.uniform();
  }
  // Positions on the bp, as the simulators place the map.
  for (Hotspot& h : hot) {
    h.start = std::round(h.start * 1000) / 1000;
    h.end = h.start + kHotWidth;
  }
  std::vector<TrueHot> out;
  for (size_t i = 0; i < hot.size(); ++i) {
    TrueHot t;
    t.h = hot[i];
    t.rateClass = static_cast<int>(std::find(std::begin(kRates), std::end(kRates), hot[i].rate) - std::begin(kRates));
    t.isolated = true;
    for (size_t j = 0; j < hot.size(); ++j) {
      if (j == i) continue;
      const double g = Gap(hot[i], hot[j]);
      if (g <= 20) t.isolated = false;
      if (g <= 10 && hot[j].rate >= 2 * hot[i].rate) t.nextStronger = true;
    }
    out.push_back(t);
  }
  return out;
}

// A simulated region as the scan reads it: SNPs polymorphic among the calls
// that are not missing, positions in kb.
using Sample = ScanSample;

Sample FromSnps(const SnpData& data, bool genotypes, double missing, uint64_t seed) {
  OutputOptions oo;
  oo.genotypes = genotypes;
  oo.missing = missing;
  oo.seed = mix_seed(seed, 2);
  return scan_sample(data, oo);
}

SnpData SimulateProject(const Options& o, int numHap, const std::vector<Hotspot>& hot, uint64_t seed) {
  SimParams p;
  p.numHap = numHap;
  p.theta = o.theta;
  p.seed = mix_seed(seed, 1);
  const RecombMap map(o.lengthKb, o.background, hot);
  return snps_from_mutations(numHap, simulate_region(p, map));
}

// scrm's ms-format output read into SNPs (see the top of the file for the
// units).
SnpData SimulateScrm(const Options& o, int numHap, const std::vector<Hotspot>& hot, uint64_t seed) {
  const double L = o.lengthKb;
  ScrmRun run;
  run.program = o.scrm;
  run.numHap = numHap;
  run.theta = o.theta * L;
  run.rho = o.background * L;
  run.bp = std::llround(L * 1000);
  run.absolute = true;
  run.precision = 12;
  for (const Hotspot& h : hot) {
    run.rates.push_back({h.start * 1000, h.rate * L});
    run.rates.push_back({h.end * 1000, o.background * L});
  }
  const uint64_t s = mix_seed(seed, 3);
  run.seeds = {static_cast<unsigned long long>(s % 2000000000ULL + 1),
               static_cast<unsigned long long>((s >> 20) % 2000000000ULL + 1),
               static_cast<unsigned long long>((s >> 40) % 2000000000ULL + 1)};
  run.real = "%.6f";
  run.site = "%.0f";
  const std::string cmd = ScrmCommand(run);
  std::string text;
  const CommandStatus status = RunCommand(cmd, text);
  if (status == CommandStatus::kCannotStart) fail("cannot run " + cmd);
  if (status != CommandStatus::kOk) fail("scrm failed (is the Debian package scrm installed?): " + cmd);
  MsSample ms;
  const MsProblem problem = ReadMs(text, numHap, ms);
  if (problem == MsProblem::kRowCount) fail("scrm gave " + std::to_string(ms.rows.size()) + " haplotypes: " + cmd);
  if (problem != MsProblem::kNone) fail("scrm: a haplotype of the wrong length: " + cmd);
  const long long bp = run.bp;
  return SnpsFromMs(ms, [bp](double x) { return std::min(bp, std::max(1LL, std::llround(x))); });
}

struct Region {
  bool hot = false;
  std::vector<TrueHot> truth;
  Sample sample;
  double spanKb = 0;  // first to last SNP
};

// One region's calls under one settings: the calibrated full search.
struct Calls {
  bool ok = false;
  std::vector<HotspotCall> calls;
};

bool Overlaps(const HotspotCall& c, const Hotspot& h) { return c.start < h.end && c.end > h.start; }

double Median(std::vector<double> v) {
  if (v.empty()) return std::nan("");
  std::sort(v.begin(), v.end());
  const size_t m = v.size() / 2;
  return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

// "share±se (found/count)", "-" when there is no hotspot of the kind.
std::string Cell(int found, int count) {
  if (count == 0) return "- (0/0)";
  const double p = static_cast<double>(found) / count;
  char b[64];
  std::snprintf(b, sizeof b, "%.2f±%.2f (%d/%d)", p, std::sqrt(p * (1 - p) / count), found, count);
  return b;
}

void PrintHeader(const Options& o) {
  std::printf("# quenzar-bench-power: %.0f-kb regions, theta %.3g per kb, background %.3g per kb, 2-kb hotspots of "
              "10, 20, 40 and 80 per kb; %d hot and %d flat regions a condition, seeds %llu..%llu; calibrated as "
              "quenzar-scan --calibrate %d --fpr %.3g --threshold calibrated (null seed %llu); %d threads\n",
              o.lengthKb, o.theta, o.background, o.regions, o.nullRegions, static_cast<unsigned long long>(o.seed),
              static_cast<unsigned long long>(o.seed + static_cast<uint64_t>(std::max(o.regions, o.nullRegions)) - 1),
              o.nulls, o.fpr, static_cast<unsigned long long>(o.nullSeed), o.threads);
  std::printf("# simulators: project = quenzar-sim's coalescent with the map's rates per kb; scrm (times in units "
              "of 4 N0 generations, rates per locus) = scrm N 1 -t %.6g -r %.6g %lld -SC abs, and for each hotspot "
              "-sr START_bp RATE*%.6g -sr END_bp %.6g (theta and rates per kb x %.6g kb), ms-format output\n",
              o.theta * o.lengthKb, o.background * o.lengthKb, std::llround(o.lengthKb * 1000), o.lengthKb,
              o.background * o.lengthKb, o.lengthKb);
  std::printf("# found: a true hotspot is found when a call overlaps its span\n");
  std::printf("# isolated: no other hotspot within 20 kb (distances between spans, from the end of one to the "
              "start of the other)\n");
  std::printf("# next to a stronger one: one of at least twice the rate within 10 kb\n");
  std::printf("# R_all, R_iso, R_near: share of the hotspots of R per kb found, all of them / isolated / next to a "
              "stronger one, as share±standard error (found/count)\n");
  std::printf("# false call: a call overlapping no true hotspot; fc_hot_per_Mb and fc_flat_per_Mb: false calls per "
              "Mb (first to last SNP) on the hot regions and on the flat null regions, ±sqrt(calls)/Mb\n");
  std::printf("# flat_with_call: share of the flat regions with a call, ±standard error (regions with a call/regions)\n");
  std::printf("# boundary_kb: boundary error of found hotspots, the median over found hotspots and their two ends of "
              "the distance of the call's end to the true end (the overlapping call of largest overlap), in kb "
              "(number of ends)\n");
  std::printf("# seconds: wall time of the condition's analyses under the settings (first pass, null sets, "
              "calibrated pass), on the threads given; sim_seconds: the condition's simulations\n");
  std::printf("settings\tsim\thaplotypes\tmode\tmissing\thot_regions\tflat_regions");
  for (double r : kRates) std::printf("\t%.0f_all\t%.0f_iso\t%.0f_near", r, r, r);
  std::printf("\tfc_hot_per_Mb\tfc_flat_per_Mb\tflat_with_call\tboundary_kb\tseconds\tsim_seconds\n");
  std::fflush(stdout);
}

const LikTable& TableFor(const Options& o, int n, std::map<std::string, std::unique_ptr<ScanTables>>& tables) {
  std::string file = o.table;
  if (file.empty()) {
    // The shared table of n haplotypes, or the one of 100 derived to n.
    file = o.data + "/tables/lk_n" + std::to_string(n) + "_t0.001.txt";
    struct stat st;
    if (stat(file.c_str(), &st) != 0) file = o.data + "/tables/lk_n100_t0.001.txt";
  }
  Error error;
  auto& t = tables[file];
  if (!t) {
    t = std::make_unique<ScanTables>();
    if (!t->Load(file, error)) {
      error.text += " (the shared tables are needed: --data DIR or --table FILE)";
      fail(error);
    }
  }
  const LikTable* lt = t->For(n, error);
  if (!lt) fail(error);
  return *lt;
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The --dump rows of one condition under one settings: per region its kind,
// one-rate fit, calibrated threshold, calls (start-end:gain) and, for hot
// regions, the true hotspots (start-end:rate, with i for isolated and n for
// next to a stronger one) and, under --probe T, the calls at threshold T.
void DumpRegions(const Options& o, const Settings& set, const std::string& sim, int numHap, bool genotypes,
                 double missing, const LikTable& table, const std::vector<Region>& regions,
                 const std::vector<RegionResult>& first, const std::vector<NullKey>& keys,
                 const std::map<NullKey, NullSet>& sets, const std::vector<Calls>& calls) {
  FILE* f = std::fopen(o.dump.c_str(), "a");
  if (!f) fail(OptionError("--dump", o.dump, "cannot open --dump file " + o.dump));
  const std::vector<double> rates = TrialRates();
  for (size_t i = 0; i < regions.size(); ++i) {
    if (!first[i].ok || !calls[i].ok) continue;
    const double t = FprThreshold(sets.at(keys[i]), o.fpr);
    std::fprintf(f, "%s\t%s\t%d\t%s\t%.2f\t%zu\t%s\t%.4g\t%.3f\t%d\t", set.name.c_str(), sim.c_str(), numHap,
                 genotypes ? "genotypes" : "haplotypes", missing, i, regions[i].hot ? "hot" : "flat",
                 rates[static_cast<size_t>(first[i].wholeRateInd)], t, regions[i].sample.loci.numSnp);
    for (const HotspotCall& c : calls[i].calls) std::fprintf(f, "%.1f-%.1f:%.1f,", c.start, c.end, c.gain);
    std::fprintf(f, "\t");
    for (const TrueHot& h : regions[i].truth)
      std::fprintf(f, "%.1f-%.1f:%.0f%s%s,", h.h.start, h.h.end, h.h.rate, h.isolated ? "i" : "", h.nextStronger ? "n" : "");
    std::fprintf(f, "\t");
    // The null set's gains: the share at or above 26 (Quenzar's threshold)
    // and the 90th and 95th percentiles.
    const std::vector<double>& g = sets.at(keys[i]).gains;  // descending
    const double at26 = static_cast<double>(std::count_if(g.begin(), g.end(), [](double x) { return x >= 26; }));
    std::fprintf(f, "%.3f\t%.2f\t%.2f\t", at26 / static_cast<double>(g.size()), g[g.size() / 10], g[g.size() / 20]);
    for (double t = 30; t <= 50; t += 2)
      std::fprintf(f, "%g:%.3f,", t,
                   static_cast<double>(std::count_if(g.begin(), g.end(), [t](double x) { return x >= t; })) /
                       static_cast<double>(g.size()));
    std::fprintf(f, "\t");
    if (o.probeThreshold > 0 && regions[i].hot) {
      RunOptions run = set.run;
      run.llrThrd = o.probeThreshold;
      const RegionResult r = AnalyseBenchRegion(table, regions[i].sample, run, false);
      for (const HotspotCall& c : r.hotspots) std::fprintf(f, "%.1f-%.1f:%.1f,", c.start, c.end, c.gain);
    }
    std::fprintf(f, "\n");
  }
  std::fclose(f);
}

void RunCondition(const Options& o, const std::vector<Settings>& settings, const std::string& sim, int numHap,
                  bool genotypes, double missing, std::map<std::string, std::unique_ptr<ScanTables>>& tables) {
  const LikTable& table = TableFor(o, numHap, tables);
  const int total = o.regions + o.nullRegions;
  std::vector<Region> regions(static_cast<size_t>(total));
  const uint64_t cond = static_cast<uint64_t>(numHap) * 8 + (sim == "scrm" ? 4 : 0) + (genotypes ? 2 : 0) +
                        (missing > 0 ? 1 : 0);
  const auto simStart = std::chrono::steady_clock::now();
  RunParallel(total, o.threads, [&](int i) {
    Region& g = regions[static_cast<size_t>(i)];
    g.hot = i < o.regions;
    const uint64_t seed = o.seed + static_cast<uint64_t>(g.hot ? i : i - o.regions);
    std::vector<Hotspot> map;
    if (g.hot) {
      g.truth = Layout(o.lengthKb, seed);
      for (const TrueHot& t : g.truth) map.push_back(t.h);
    }
    const uint64_t dataSeed = mix_seed(mix_seed(seed, g.hot ? 11 : 12), cond);
    const SnpData d = sim == "scrm" ? SimulateScrm(o, numHap, map, dataSeed) : SimulateProject(o, numHap, map, dataSeed);
    g.sample = FromSnps(d, genotypes, missing, dataSeed);
    g.spanKb = g.sample.loci.numSnp > 1 ? g.sample.loci.pos.back() - g.sample.loci.pos.front() : 0.0;
  }, [](int) {});
  const double simSeconds = Seconds(simStart);
  const std::vector<double> rates = TrialRates();
  for (const Settings& set : settings) {
    const auto start = std::chrono::steady_clock::now();
    std::vector<RegionResult> first(static_cast<size_t>(total));
    RunParallel(total, o.threads, [&](int i) {
      first[static_cast<size_t>(i)] = AnalyseBenchRegion(table, regions[static_cast<size_t>(i)].sample, set.run, true);
    }, [](int) {});
    std::vector<NullKey> keys(static_cast<size_t>(total));
    std::vector<NullKey> fresh;
    for (int i = 0; i < total; ++i) {
      if (!first[static_cast<size_t>(i)].ok) continue;
      const Sample& s = regions[static_cast<size_t>(i)].sample;
      WindowFacts f;
      f.numHap = numHap;
      f.genotypes = genotypes;
      f.sites = s.raw.numSnp;
      f.lengthKb = s.loci.numSnp > 1 ? s.loci.pos.back() - s.loci.pos.front() : 0.0;
      f.wholeRateInd = first[static_cast<size_t>(i)].wholeRateInd;
      f.missing = MissingOf(s.raw);
      keys[static_cast<size_t>(i)] = KeyOf(f);
      if (std::find(fresh.begin(), fresh.end(), keys[static_cast<size_t>(i)]) == fresh.end())
        fresh.push_back(keys[static_cast<size_t>(i)]);
    }
    // The scan's own null sets: each key's model, its pilot's null rate,
    // then its data sets, analysed under the settings.
    std::vector<NullModel> models;
    for (const NullKey& k : fresh) models.push_back(ModelOf(k, rates, o.nullSeed));
    const std::vector<NullSet> made = SimulateNullSets(models, o.nulls, table, set.run, rates, o.threads, [](int, int) {});
    std::map<NullKey, NullSet> sets;
    for (size_t f = 0; f < fresh.size(); ++f) sets[fresh[f]] = made[f];
    std::vector<Calls> calls(static_cast<size_t>(total));
    RunParallel(total, o.threads, [&](int i) {
      if (!first[static_cast<size_t>(i)].ok) return;
      RunOptions run = set.run;
      const double t = FprThreshold(sets.at(keys[static_cast<size_t>(i)]), o.fpr);
      if (t > 0) run.llrThrd = t;
      const RegionResult r = AnalyseBenchRegion(table, regions[static_cast<size_t>(i)].sample, run, false);
      calls[static_cast<size_t>(i)].ok = r.ok;
      calls[static_cast<size_t>(i)].calls = r.hotspots;
    }, [](int) {});
    const double seconds = Seconds(start);
    if (!o.dump.empty()) DumpRegions(o, set, sim, numHap, genotypes, missing, table, regions, first, keys, sets, calls);

    int found[kClasses][3] = {}, count[kClasses][3] = {};
    int hotRegions = 0, flatRegions = 0, flatWithCall = 0, falseHot = 0, falseFlat = 0;
    double hotKb = 0, flatKb = 0;
    std::vector<double> boundary;
    for (int i = 0; i < total; ++i) {
      const Region& g = regions[static_cast<size_t>(i)];
      const Calls& c = calls[static_cast<size_t>(i)];
      if (!c.ok) continue;  // a region the analysis could not take (counted out)
      if (!g.hot) {
        ++flatRegions;
        flatKb += g.spanKb;
        falseFlat += static_cast<int>(c.calls.size());
        flatWithCall += !c.calls.empty();
        continue;
      }
      ++hotRegions;
      hotKb += g.spanKb;
      for (const HotspotCall& h : c.calls) {
        bool any = false;
        for (const TrueHot& t : g.truth) any = any || Overlaps(h, t.h);
        falseHot += !any;
      }
      for (const TrueHot& t : g.truth) {
        const HotspotCall* best = nullptr;
        double bestOverlap = 0;
        for (const HotspotCall& h : c.calls) {
          if (!Overlaps(h, t.h)) continue;
          const double ov = std::min(h.end, t.h.end) - std::max(h.start, t.h.start);
          if (!best || ov > bestOverlap) {
            best = &h;
            bestOverlap = ov;
          }
        }
        const int k = t.rateClass;
        const bool splits[3] = {true, t.isolated, t.nextStronger};
        for (int s = 0; s < 3; ++s) {
          if (!splits[s]) continue;
          ++count[k][s];
          found[k][s] += best != nullptr;
        }
        if (best) {
          boundary.push_back(std::fabs(best->start - t.h.start));
          boundary.push_back(std::fabs(best->end - t.h.end));
        }
      }
    }
    auto perMb = [](int k, double kb) {
      char b[64];
      if (kb <= 0) return std::string("-");
      std::snprintf(b, sizeof b, "%.2f±%.2f (%d/%.2f Mb)", k / (kb / 1000), std::sqrt(k) / (kb / 1000), k, kb / 1000);
      return std::string(b);
    };
    std::printf("%s\t%s\t%d\t%s\t%.2f\t%d\t%d", set.name.c_str(), sim.c_str(), numHap,
                genotypes ? "genotypes" : "haplotypes", missing, hotRegions, flatRegions);
    for (int k = 0; k < kClasses; ++k)
      for (int s = 0; s < 3; ++s) std::printf("\t%s", Cell(found[k][s], count[k][s]).c_str());
    const double b = Median(boundary);
    std::printf("\t%s\t%s\t%s\t", perMb(falseHot, hotKb).c_str(), perMb(falseFlat, flatKb).c_str(),
                Cell(flatWithCall, flatRegions).c_str());
    if (boundary.empty())
      std::printf("- (0)");
    else
      std::printf("%.2f (%zu)", b, boundary.size());
    std::printf("\t%.1f\t%.1f\n", seconds, simSeconds);
    std::fflush(stdout);
  }
}

// A refused value of an option: "OPTION: TEXT", the record's place the
// option and its token the value refused ("" when the text names none).
[[noreturn]] void RefuseValue(const std::string& option, const std::string& token, const std::string& text) {
  fail(OptionError(option, token, text, Error::Join::kColon));
}

std::vector<std::string> Split(const std::string& v) {
  std::vector<std::string> out;
  std::stringstream in(v);
  std::string part;
  while (std::getline(in, part, ','))
    if (!part.empty()) out.push_back(part);
  if (out.empty()) fail("an empty list: '" + v + "'");
  return out;
}

const char* kUsage =
    "usage: quenzar-bench-power [--sims project,scrm] [--haps 20,50] [--modes haplotypes,genotypes]\n"
    "                           [--missing 0,0.03] [--settings quenzar,scan,W20,...] [--regions R]\n"
    "                           [--null-regions R] [--seed FIRST] [--null-seed S] [--nulls N] [--fpr A]\n"
    "                           [--length KB] [--background RHO] [--theta THETA] [--threads T] [--data DIR]\n"
    "                           [--table FILE] [--scrm PROGRAM]\n"
    "                           [--dump FILE [--probe T]]\n"
    "settings: scan (quenzar-scan's defaults), quenzar (Quenzar's), or parts joined by '_' over Quenzar's:\n"
    "          W<pairs window>, F<minor-allele threshold>, P<pop. size>,\n"
    "          w<pair weight power: 1/d^w>, l<shortest candidate, blocks>, L<longest candidate, blocks>\n";

int Run(int argc, char** argv) {
  Options o;
  o.threads = 1;
  int status = 0;
  const std::vector<ToolOption> options = {
      {{"--sims"}, true, [&](const std::string& v) { o.sims = Split(v); }},
      {{"--haps"}, true, [&](const std::string& v) {
         o.haps.clear();
         for (const std::string& w : Split(v)) o.haps.push_back(static_cast<int>(parse_int(w, "--haps")));
       }},
      {{"--modes"}, true, [&](const std::string& v) {
         o.genotypes.clear();
         for (const std::string& w : Split(v)) {
           if (w != "haplotypes" && w != "genotypes")
             RefuseValue("--modes", w, "haplotypes or genotypes, not '" + w + "'");
           o.genotypes.push_back(w == "genotypes");
         }
       }},
      {{"--missing"}, true, [&](const std::string& v) {
         o.missing.clear();
         for (const std::string& w : Split(v)) o.missing.push_back(parse_double(w, "--missing"));
       }},
      {{"--settings"}, true, [&](const std::string& v) { o.settings = Split(v); }},
      {{"--regions"}, true, [&](const std::string& v) { o.regions = static_cast<int>(parse_int(v, "--regions")); }},
      {{"--null-regions"}, true,
       [&](const std::string& v) { o.nullRegions = static_cast<int>(parse_int(v, "--null-regions")); }},
      {{"--seed"}, true, [&](const std::string& v) { o.seed = parse_seed(v, "--seed"); }},
      {{"--null-seed"}, true, [&](const std::string& v) { o.nullSeed = parse_seed(v, "--null-seed"); }},
      {{"--nulls"}, true, [&](const std::string& v) { o.nulls = static_cast<int>(parse_int(v, "--nulls")); }},
      {{"--fpr"}, true, [&](const std::string& v) { o.fpr = parse_double(v, "--fpr"); }},
      {{"--length"}, true, [&](const std::string& v) { o.lengthKb = parse_double(v, "--length"); }},
      {{"--background"}, true, [&](const std::string& v) { o.background = parse_double(v, "--background"); }},
      {{"--theta"}, true, [&](const std::string& v) { o.theta = parse_double(v, "--theta"); }},
      {{"--threads"}, true, [&](const std::string& v) { o.threads = static_cast<int>(parse_int(v, "--threads")); }},
      {{"--data"}, true, [&](const std::string& v) { o.data = v; }},
      {{"--table"}, true, [&](const std::string& v) { o.table = v; }},
      {{"--scrm"}, true, [&](const std::string& v) { o.scrm = v; }},
      {{"--dump"}, true, [&](const std::string& v) { o.dump = v; }},
      {{"--probe"}, true, [&](const std::string& v) { o.probeThreshold = parse_double(v, "--probe"); }},
  };
  if (!ReadToolOptions(argc, argv, options, kUsage, status, EmptyLine::kDefaults)) return status;
  for (const std::string& s : o.sims)
    if (s != "project" && s != "scrm") RefuseValue("--sims", s, "project or scrm, not '" + s + "'");
  for (int n : o.haps)
    if (n < 4 || n % 2) RefuseValue("--haps", std::to_string(n), "even sample sizes of at least 4");
  for (double m : o.missing)
    if (m < 0 || m >= 0.5) RefuseValue("--missing", "", "fractions from 0 to below 0.5");
  if (o.regions < 0 || o.nullRegions < 0 || o.regions + o.nullRegions < 1) fail("--regions and --null-regions: not both 0");
  if (o.threads < 1) RefuseValue("--threads", "", "at least 1");
  if (o.fpr <= 0 || o.fpr >= 1) RefuseValue("--fpr", "", "between 0 and 1");
  if (o.nulls + 1 < 1.0 / o.fpr) RefuseValue("--nulls", "", "at least 1 / fpr - 1");
  if (o.lengthKb < 60) RefuseValue("--length", "", "at least 60 kb");
  if (!(o.background > 0 && o.background <= 10)) RefuseValue("--background", "", "a rate per kb above 0, at most 10");
  if (!(o.theta > 0 && o.theta <= 10)) RefuseValue("--theta", "", "per kb, above 0, at most 10");
  std::vector<Settings> settings;
  for (const std::string& s : o.settings) settings.push_back(ParseSettings(s));
  PrintHeader(o);
  std::map<std::string, std::unique_ptr<ScanTables>> tables;
  for (const std::string& sim : o.sims)
    for (int n : o.haps)
      for (bool g : o.genotypes)
        for (double m : o.missing) RunCondition(o, settings, sim, n, g, m, tables);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  return qz::ToolMain("quenzar-bench-power", [&]() { return Run(argc, argv); });
}
