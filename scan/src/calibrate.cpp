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

class NullBuf : public std::streambuf {
 protected:
  int overflow(int c) override { return c == traits_type::eof() ? 0 : c; }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

}  // namespace

bool NullKey::operator<(const NullKey& o) const {
  return std::tie(numHap, genotypes, siteBin, lengthBin, rateBin, missingBin) <
         std::tie(o.numHap, o.genotypes, o.siteBin, o.lengthBin, o.rateBin, o.missingBin);
}

bool NullKey::operator==(const NullKey& o) const { return !(*this < o) && !(o < *this); }

std::string NullKey::Text() const {
  char buf[160];
  std::snprintf(buf, sizeof buf, "n%d:%s:s%d:l%d:r%d:m%d", numHap, genotypes ? "geno" : "hap",
                siteBin, lengthBin, rateBin, missingBin);
  return buf;
}

bool ParseNullKey(const std::string& text, NullKey& key) {
  NullKey k;
  char mode[8] = {0};
  int used = 0;
  if (std::sscanf(text.c_str(), "n%d:%4[a-z]:s%d:l%d:r%d:m%d%n", &k.numHap, mode, &k.siteBin, &k.lengthBin,
                  &k.rateBin, &k.missingBin, &used) != 6 ||
      used != static_cast<int>(text.size()))
    return false;
  const std::string m = mode;
  if (m != "hap" && m != "geno") return false;
  k.genotypes = m == "geno";
  // Only the one text of each key: no signs, blanks or leading zeros.
  if (k.Text() != text) return false;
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
  m.rho = std::sqrt(trialRate[static_cast<size_t>(lo)] * trialRate[static_cast<size_t>(hi)]);
  m.missing = key.missingBin < 0 ? 0.0 : (key.missingBin + 0.5) * kMissingStep;
  uint64_t h = mix_seed(seed, static_cast<uint64_t>(key.numHap));
  for (int v : {key.genotypes ? 1 : 0, key.siteBin, key.lengthBin, key.rateBin, key.missingBin})
    h = mix_seed(h, static_cast<uint64_t>(static_cast<int64_t>(v)));
  m.seed = h;
  return m;
}

NullModel ExactModelOf(const WindowFacts& f, const std::vector<double>& trialRate, uint64_t seed) {
  NullModel m;
  m.numHap = f.numHap;
  m.genotypes = f.genotypes;
  m.sites = std::max(2, f.sites);
  m.lengthKb = f.lengthKb * (m.sites + 1.0) / std::max(1.0, m.sites - 1.0);
  m.rho = trialRate[static_cast<size_t>(f.wholeRateInd)];
  m.missing = f.missing;
  uint64_t h = mix_seed(seed, static_cast<uint64_t>(f.numHap) * 2 + (f.genotypes ? 1 : 0));
  h = mix_seed(h, static_cast<uint64_t>(f.sites));
  h = mix_seed(h, static_cast<uint64_t>(std::llround(f.lengthKb * 1000)));
  h = mix_seed(h, static_cast<uint64_t>(f.wholeRateInd));
  h = mix_seed(h, static_cast<uint64_t>(std::llround(f.missing * 1e6)));
  m.seed = h;
  return m;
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
  const RecombMap map(model.lengthKb, model.rho, {});
  const SnpData data = snps_from_mutations(p.numHap, simulate_region(p, map));
  OutputOptions oo;
  oo.genotypes = model.genotypes;
  oo.missing = model.missing;
  oo.seed = mix_seed(model.seed, 2 * static_cast<uint64_t>(replicate) + 1);
  const std::vector<std::string> rows = sequence_rows(data, oo);
  // A SNP whose copies of one allele were all masked is no SNP of the
  // sample, as the VCF reader would not keep it.
  std::vector<size_t> keep;
  for (size_t j = 0; j < data.num_snp(); ++j) {
    bool zero = false, one = false;
    for (const std::string& r : rows) {
      const char c = r[j];
      zero = zero || c == '0' || c == '2';
      one = one || c == '1' || c == '2';
    }
    if (zero && one) keep.push_back(j);
  }
  Sequ raw;
  raw.numSeq = static_cast<int>(rows.size());
  raw.numSnp = static_cast<int>(keep.size());
  raw.ploidy = model.genotypes ? 2 : 1;
  raw.seq.reserve(rows.size() * keep.size());
  for (const std::string& r : rows)
    for (size_t j : keep) raw.seq.push_back(r[j]);
  Loci loci;
  loci.numSnp = raw.numSnp;
  for (size_t j : keep) loci.pos.push_back(static_cast<double>(data.posMilli[j]) / 1000.0);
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
  return out;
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
