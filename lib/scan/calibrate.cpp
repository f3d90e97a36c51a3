#include "calibrate.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <ostream>
#include <streambuf>
#include <tuple>

#include "coalescent_sim.h"
#include "recomb_map.h"
#include "rng.h"
#include "sim_output.h"
#include "window_run.h"

namespace qz {

namespace {

// Bin widths: ratios of SNP counts and of lengths, trial rates of a rate
// bin, missing fraction. The null gains move little within them (see
// calibration_bench sensitivity and share).
const double kSiteRatio = 1.25;
const double kLengthRatio = 1.4;
const int kRateStep = 6;
const double kMissingStep = 0.01;

int LogBin(double x, double ratio) { return static_cast<int>(std::floor(std::log(x) / std::log(ratio))); }
double LogCentre(int bin, double ratio) { return std::pow(ratio, bin + 0.5); }

// A 64-bit hash of a text (FNV-1a): the history's part of keys and seeds.
uint64_t TextHash(const std::string& text) {
  uint64_t h = 1469598103934665603ULL;
  for (unsigned char c : text) {
    h ^= c;
    h *= 1099511628211ULL;
  }
  return h;
}

// Seeds with a history mix its text in; a constant history leaves them as
// they are, so that a history of one epoch of size 1 is no history.
uint64_t WithHistory(uint64_t seed, const std::string& historyText) {
  return historyText.empty() ? seed : mix_seed(seed, TextHash(historyText));
}

class NullBuf : public std::streambuf {
 protected:
  int overflow(int c) override { return c == traits_type::eof() ? 0 : c; }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

}  // namespace

bool NullKey::operator<(const NullKey& o) const {
  return std::tie(numHap, genotypes, siteBin, lengthBin, rateBin, missingBin, historyText) <
         std::tie(o.numHap, o.genotypes, o.siteBin, o.lengthBin, o.rateBin, o.missingBin,
                  o.historyText);
}

bool NullKey::operator==(const NullKey& o) const { return !(*this < o) && !(o < *this); }

std::string NullKey::Text() const {
  char buf[160];
  std::snprintf(buf, sizeof buf, "n%d:%s:s%d:l%d:r%d:m%d", numHap, genotypes ? "geno" : "hap",
                siteBin, lengthBin, rateBin, missingBin);
  if (historyText.empty()) return buf;
  char h[24];
  std::snprintf(h, sizeof h, ":h%08llx",
                static_cast<unsigned long long>(TextHash(historyText) & 0xffffffffULL));
  return buf + std::string(h);
}

namespace {

// Whether some window's facts give the key's bins (KeyOf): a rate bin of the
// trial rates, a missing bin of a fraction below 1 (or -1, none missing), a
// site bin of at least one site whose centre an int holds, and a length bin
// from that of 1 bp on, up to the longest span of positions htslib reads
// (2^63 bp). Any other bin would read outside the trial rates or give the
// simulator no region it can make.
bool BinsOfAWindow(const NullKey& k) {
  const int rateBins = (static_cast<int>(TrialRates().size()) - 1) / kRateStep + 1;
  const int maxMissingBin = static_cast<int>(std::ceil(1.0 / kMissingStep)) - 1;
  const int minLengthBin = LogBin(0.001, kLengthRatio);
  const int maxLengthBin = LogBin(std::ldexp(1.0, 63) / 1000.0, kLengthRatio);
  return k.rateBin >= 0 && k.rateBin < rateBins && k.missingBin >= -1 && k.missingBin <= maxMissingBin &&
         k.siteBin >= 0 && LogCentre(k.siteBin, kSiteRatio) <= std::numeric_limits<int>::max() &&
         k.lengthBin >= minLengthBin && k.lengthBin <= maxLengthBin;
}

}  // namespace

bool ParseNullKey(const std::string& text, NullKey& key, const SizeHistory& history) {
  NullKey k;
  char mode[8] = {0};
  int used = 0;
  if (std::sscanf(text.c_str(), "n%d:%4[a-z]:s%d:l%d:r%d:m%d%n", &k.numHap, mode, &k.siteBin, &k.lengthBin,
                  &k.rateBin, &k.missingBin, &used) != 6)
    return false;
  // The history's part, ":h" and its hash, is that of the history given.
  if (!history.constant()) {
    k.history = history;
    k.historyText = history.text();
  }
  const std::string m = mode;
  if (m != "hap" && m != "geno") return false;
  k.genotypes = m == "geno";
  // Only the one text of each key: no signs, blanks or leading zeros.
  if (k.Text() != text) return false;
  if (!BinsOfAWindow(k)) return false;
  key = k;
  return true;
}

NullKey KeyOf(const WindowFacts& f) {
  NullKey k;
  k.numHap = f.numHap;
  k.genotypes = f.genotypes;
  k.siteBin = LogBin(std::max(1, f.sites), kSiteRatio);
  k.lengthBin = LogBin(std::max(0.001, f.lengthKb), kLengthRatio);
  k.rateBin = f.wholeRateInd / kRateStep;
  k.missingBin = f.missing > 0 ? static_cast<int>(std::floor(f.missing / kMissingStep)) : -1;
  if (!f.history.constant()) {
    k.history = f.history;
    k.historyText = f.history.text();
  }
  return k;
}

NullModel ModelOf(const NullKey& key, const std::vector<double>& trialRate, uint64_t seed) {
  NullModel m;
  m.numHap = key.numHap;
  m.genotypes = key.genotypes;
  m.sites = std::max(2, static_cast<int>(std::lround(LogCentre(key.siteBin, kSiteRatio))));
  // SNPs uniform over a region span it to (S - 1) / (S + 1) of its length
  // on average: the simulated region is longer by that ratio.
  const double span = LogCentre(key.lengthBin, kLengthRatio);
  m.lengthKb = span * (m.sites + 1.0) / std::max(1.0, m.sites - 1.0);
  const int lo = std::min(key.rateBin * kRateStep, static_cast<int>(trialRate.size()) - 1);
  const int hi = std::min(lo + kRateStep - 1, static_cast<int>(trialRate.size()) - 1);
  // The geometric middle of the bin's trial rates.
  m.targetFit = std::sqrt(trialRate[static_cast<size_t>(lo)] * trialRate[static_cast<size_t>(hi)]);
  m.rho = m.targetFit;
  m.fitHalfBin = std::log(trialRate[static_cast<size_t>(hi)] / trialRate[static_cast<size_t>(lo)]) / 2;
  m.missing = key.missingBin < 0 ? 0.0 : (key.missingBin + 0.5) * kMissingStep;
  m.history = key.history;
  uint64_t h = mix_seed(seed, static_cast<uint64_t>(key.numHap));
  for (int v : {key.genotypes ? 1 : 0, key.siteBin, key.lengthBin, key.rateBin, key.missingBin})
    h = mix_seed(h, static_cast<uint64_t>(static_cast<int64_t>(v)));
  m.seed = WithHistory(h, key.historyText);
  return m;
}

NullModel ExactModelOf(const WindowFacts& f, const std::vector<double>& trialRate, uint64_t seed) {
  NullModel m;
  m.numHap = f.numHap;
  m.genotypes = f.genotypes;
  m.sites = std::max(2, f.sites);
  m.lengthKb = f.lengthKb * (m.sites + 1.0) / std::max(1.0, m.sites - 1.0);
  m.targetFit = trialRate[static_cast<size_t>(f.wholeRateInd)];
  m.rho = m.targetFit;
  m.missing = f.missing;
  if (!f.history.constant()) m.history = f.history;
  uint64_t h = mix_seed(seed, static_cast<uint64_t>(f.numHap) * 2 + (f.genotypes ? 1 : 0));
  h = mix_seed(h, static_cast<uint64_t>(f.sites));
  h = mix_seed(h, static_cast<uint64_t>(std::llround(f.lengthKb * 1000)));
  h = mix_seed(h, static_cast<uint64_t>(f.wholeRateInd));
  h = mix_seed(h, static_cast<uint64_t>(std::llround(f.missing * 1e6)));
  m.seed = WithHistory(h, f.history.constant() ? std::string() : f.history.text());
  return m;
}

SampleStats StatsOf(const Sequ& raw, int numHap) {
  SampleStats st;
  if (raw.numSeq <= 0 || raw.numSnp <= 0) return st;
  const bool geno = raw.ploidy == 2;
  double pi = 0;
  int single = 0;
  for (int j = 0; j < raw.numSnp; ++j) {
    int n = 0, k = 0;
    for (int q = 0; q < raw.numSeq; ++q) {
      const char c = raw.seq[static_cast<size_t>(q) * static_cast<size_t>(raw.numSnp) + static_cast<size_t>(j)];
      if (c == '?' || c == 'N') continue;
      if (geno) {
        n += 2;
        k += c == '1' ? 2 : c == '2' ? 1 : 0;
      } else {
        n += 1;
        k += c == '1';
      }
    }
    if (k == 0 || k == n || n < 2) continue;
    ++st.segregating;
    pi += 2.0 * k * (n - k) / (static_cast<double>(n) * (n - 1));
    single += std::min(k, n - k) == 1;
  }
  if (st.segregating == 0) return st;
  st.singletons = static_cast<double>(single) / st.segregating;
  if (st.segregating < 2 || numHap < 2) return st;
  // Tajima (1989): D = (pi - S / a1) / sqrt(e1 S + e2 S (S - 1)).
  const double n = numHap;
  double a1 = 0, a2 = 0;
  for (int i = 1; i < numHap; ++i) {
    a1 += 1.0 / i;
    a2 += 1.0 / (static_cast<double>(i) * i);
  }
  const double b1 = (n + 1) / (3 * (n - 1)), b2 = 2 * (n * n + n + 3) / (9 * n * (n - 1));
  const double c1 = b1 - 1 / a1, c2 = b2 - (n + 2) / (a1 * n) + a2 / (a1 * a1);
  const double e1 = c1 / a1, e2 = c2 / (a1 * a1 + a2);
  const double S = st.segregating;
  const double var = e1 * S + e2 * S * (S - 1);
  st.tajimaD = var > 0 ? (pi - S / a1) / std::sqrt(var) : 0.0;
  return st;
}

NullRun RunNull(const NullModel& model, int replicate, const LikTable& table,
                const RunOptions& run) {
  SimParams p;
  p.numHap = model.numHap;
  if (model.fixedSites) {
    p.fixedSites = model.sites;
  } else {
    double an = 0;
    for (int i = 1; i < model.numHap; ++i) an += 1.0 / i;
    p.theta = model.sites / (an * model.lengthKb);
  }
  p.seed = mix_seed(model.seed, 2 * static_cast<uint64_t>(replicate));
  p.sizes = model.history;
  const RecombMap map(model.lengthKb, model.rho, {});
  const SnpData data = snps_from_mutations(p.numHap, simulate_region(p, map));
  OutputOptions oo;
  oo.genotypes = model.genotypes;
  oo.missing = model.missing;
  oo.seed = mix_seed(model.seed, 2 * static_cast<uint64_t>(replicate) + 1);
  const ScanSample sample = scan_sample(data, oo);
  const Sequ& raw = sample.raw;
  const Loci& loci = sample.loci;
  RegionSettings s;
  s.run = run;
  s.firstIterationOnly = true;
  s.program = "quenzar-scan";
  s.dataName = s.locsName = "null";
  NullBuf null;
  std::ostream transcript(&null);
  const RegionResult res = AnalyseRegion(table, raw, loci, s, transcript);
  NullRun out;
  out.ok = res.ok;
  out.selected = res.selected.numSnp;
  out.wholeRateInd = res.wholeRateInd;
  out.gain = res.ok && res.haveFirstBest ? res.firstBest.gain : 0.0;
  out.stats = StatsOf(raw, model.numHap);
  return out;
}

namespace {

// The model of pilot step `step`: the target fit times 2^(step - 3), with a
// seed of its own.
NullModel PilotModelOf(const NullModel& model, int step) {
  NullModel p = model;
  p.rho = model.targetFit * std::pow(2.0, step - (kPilotSteps - 1) / 2);
  p.seed = mix_seed(mix_seed(model.seed, 0x70696c6f74ULL), static_cast<uint64_t>(step));
  return p;
}

}  // namespace

NullRun RunPilot(const NullModel& model, int run, const LikTable& table, const RunOptions& opt) {
  return RunNull(PilotModelOf(model, run / kPilotSets), run % kPilotSets, table, opt);
}

double NullRate(const NullModel& model, const std::vector<NullRun>& pilot,
                const std::vector<double>& trialRate) {
  // Mean log fit at each step with an analysed data set.
  std::vector<double> x, y, w;
  for (int step = 0; step < kPilotSteps; ++step) {
    double sum = 0;
    int k = 0;
    for (int r = 0; r < kPilotSets; ++r) {
      const size_t i = static_cast<size_t>(step * kPilotSets + r);
      if (i >= pilot.size() || !pilot[i].ok || pilot[i].wholeRateInd < 0) continue;
      sum += std::log(trialRate[static_cast<size_t>(pilot[i].wholeRateInd)]);
      ++k;
    }
    if (k == 0) continue;
    x.push_back(std::log(PilotModelOf(model, step).rho));
    y.push_back(sum / k);
    w.push_back(k);
  }
  const double target = std::log(model.targetFit);
  if (x.empty()) return model.targetFit;
  // Pool adjacent violators: the fit grows with the rate, the noise of a
  // few data sets aside.
  std::vector<double> py, pw;
  std::vector<size_t> count;
  for (size_t i = 0; i < y.size(); ++i) {
    py.push_back(y[i]);
    pw.push_back(w[i]);
    count.push_back(1);
    while (py.size() > 1 && py[py.size() - 2] > py.back()) {
      const double ww = pw[pw.size() - 2] + pw.back();
      const double v = (py[py.size() - 2] * pw[pw.size() - 2] + py.back() * pw.back()) / ww;
      const size_t c = count[count.size() - 2] + count.back();
      py.pop_back();
      pw.pop_back();
      count.pop_back();
      py.back() = v;
      pw.back() = ww;
      count.back() = c;
    }
  }
  std::vector<double> m;
  for (size_t b = 0; b < py.size(); ++b) m.insert(m.end(), count[b], py[b]);
  const double lowest = std::log(trialRate.front()), highest = std::log(trialRate.back());
  double logRate;
  if (target <= m.front()) {
    // Below the ladder: a fit at the grid's smallest rate says no more.
    logRate = m.front() <= lowest + 1e-9 ? x.front() : x.front() - (m.front() - target);
  } else if (target >= m.back()) {
    logRate = m.back() >= highest - 1e-9 ? x.back() : x.back() + (target - m.back());
  } else {
    size_t i = 0;
    while (!(m[i] < target && target <= m[i + 1])) ++i;
    logRate = x[i] + (x[i + 1] - x[i]) * (target - m[i]) / (m[i + 1] - m[i]);
  }
  // Within twice the ladder's span.
  const double lo = x.front() - std::log(2.0), hi = x.back() + std::log(2.0);
  return std::exp(std::min(hi, std::max(lo, logRate)));
}

NullSet CollectNullSet(const std::vector<NullRun>& runs, const NullModel& model,
                       const std::vector<double>& trialRate) {
  NullSet set;
  set.rho = model.rho;
  set.fitHalfBin = model.fitHalfBin;
  for (const NullRun& r : runs) {
    set.gains.push_back(r.gain);
    if (!r.ok || r.wholeRateInd < 0) continue;
    set.logFit.push_back(std::log(trialRate[static_cast<size_t>(r.wholeRateInd)]));
    set.tajimaD.push_back(r.stats.tajimaD);
    set.singletons.push_back(r.stats.singletons);
    set.selected.push_back(r.selected);
  }
  std::sort(set.gains.begin(), set.gains.end(), std::greater<double>());
  for (std::vector<double>* v : {&set.logFit, &set.tajimaD, &set.singletons, &set.selected}) std::sort(v->begin(), v->end());
  return set;
}

std::vector<NullSet> SimulateNullSets(std::vector<NullModel>& models, int numNull,
                                      const LikTable& table, const RunOptions& run,
                                      const std::vector<double>& trialRate, int threads,
                                      const std::function<void(int, int)>& progress,
                                      std::vector<std::vector<NullRun>>* runsOut) {
  const int count = static_cast<int>(models.size());
  const int total = count * (kPilotRuns + numNull);
  int done = 0;
  std::vector<std::vector<NullRun>> pilot(models.size(), std::vector<NullRun>(kPilotRuns));
  RunParallel(
      count * kPilotRuns, threads,
      [&](int j) {
        pilot[static_cast<size_t>(j / kPilotRuns)][static_cast<size_t>(j % kPilotRuns)] =
            RunPilot(models[static_cast<size_t>(j / kPilotRuns)], j % kPilotRuns, table, run);
      },
      [&](int) { progress(++done, total); });
  for (size_t m = 0; m < models.size(); ++m) models[m].rho = NullRate(models[m], pilot[m], trialRate);
  std::vector<std::vector<NullRun>> runs(models.size(), std::vector<NullRun>(static_cast<size_t>(numNull)));
  RunParallel(
      count * numNull, threads,
      [&](int j) {
        runs[static_cast<size_t>(j / numNull)][static_cast<size_t>(j % numNull)] =
            RunNull(models[static_cast<size_t>(j / numNull)], j % numNull, table, run);
      },
      [&](int) { progress(++done, total); });
  std::vector<NullSet> sets;
  for (size_t m = 0; m < models.size(); ++m) sets.push_back(CollectNullSet(runs[m], models[m], trialRate));
  if (runsOut) *runsOut = std::move(runs);
  return sets;
}

double Percentile(const std::vector<double>& v, double q) {
  if (v.empty()) return 0.0;
  size_t rank = static_cast<size_t>(std::ceil(q * static_cast<double>(v.size())));
  rank = std::min(std::max<size_t>(rank, 1), v.size());
  return v[rank - 1];
}

std::string ModelCheck::Flags() const {
  std::string s;
  if (outD) s += "tajima_d";
  if (outSingletons) s += std::string(s.empty() ? "" : ",") + "singletons";
  if (outFit) s += std::string(s.empty() ? "" : ",") + "one_rate";
  return s.empty() ? "." : s;
}

ModelCheck CheckWindow(const NullSet& set, const SampleStats& window, double windowFit) {
  ModelCheck c;
  c.tajimaD = window.tajimaD;
  c.singletons = window.singletons;
  c.fit = windowFit;
  if (set.logFit.empty()) return c;
  c.tajimaLo = Percentile(set.tajimaD, 0.025);
  c.tajimaHi = Percentile(set.tajimaD, 0.975);
  c.singletonsLo = Percentile(set.singletons, 0.025);
  c.singletonsHi = Percentile(set.singletons, 0.975);
  c.fitLo = std::exp(Percentile(set.logFit, 0.025) - set.fitHalfBin);
  c.fitHi = std::exp(Percentile(set.logFit, 0.975) + set.fitHalfBin);
  c.outD = c.tajimaD < c.tajimaLo || c.tajimaD > c.tajimaHi;
  c.outSingletons = c.singletons < c.singletonsLo || c.singletons > c.singletonsHi;
  // A relative margin: the fit and the bounds are grid rates.
  c.outFit = windowFit < c.fitLo * (1 - 1e-9) || windowFit > c.fitHi * (1 + 1e-9);
  return c;
}

double PValue(const NullSet& set, double gain) {
  // gains descend: the number at or above gain is where they pass below it.
  const auto below = std::partition_point(set.gains.begin(), set.gains.end(),
                                          [&](double g) { return g >= gain; });
  const double atOrAbove = static_cast<double>(below - set.gains.begin());
  return (1.0 + atOrAbove) / (static_cast<double>(set.gains.size()) + 1.0);
}

double NullQuantile(const NullSet& set, double q) {
  if (set.gains.empty()) return 0.0;
  // Ascending rank ceil(q N), nearest-rank definition.
  const size_t n = set.gains.size();
  size_t rank = static_cast<size_t>(std::ceil(q * static_cast<double>(n)));
  rank = std::min(std::max<size_t>(rank, 1), n);
  return set.gains[n - rank];
}

namespace {

// The most nulls at or above a gain whose p-value is at most alpha.
long long AllowedAbove(double alpha, size_t numNull) {
  return static_cast<long long>(std::floor(alpha * (static_cast<double>(numNull) + 1.0) + 1e-9)) - 1;
}

}  // namespace

bool AtMost(double p, double alpha, int numNull) {
  const long long above = std::llround(p * (numNull + 1.0)) - 1;
  return above <= AllowedAbove(alpha, static_cast<size_t>(numNull));
}

double FprThreshold(const NullSet& set, double alpha) {
  const long long k = AllowedAbove(alpha, set.gains.size());
  if (k < 0) return std::numeric_limits<double>::infinity();
  if (k >= static_cast<long long>(set.gains.size())) return std::numeric_limits<double>::min();
  // Above the (k+1)-th largest null gain: at most k nulls reach a gain.
  return std::nextafter(set.gains[static_cast<size_t>(k)], std::numeric_limits<double>::infinity());
}

std::vector<double> QValues(const std::vector<double>& p) {
  const size_t m = p.size();
  std::vector<size_t> order(m);
  for (size_t i = 0; i < m; ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return p[a] < p[b]; });
  std::vector<double> q(m);
  double running = 1.0;
  for (size_t r = m; r-- > 0;) {
    const double v = std::min(1.0, p[order[r]] * static_cast<double>(m) / static_cast<double>(r + 1));
    running = std::min(running, v);
    q[order[r]] = running;
  }
  return q;
}

}  // namespace qz
