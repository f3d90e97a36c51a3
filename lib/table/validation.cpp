#include "validation.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "coalescent_sim.h"
#include "fail.h"
#include "ld_stats.h"
#include "lk_table.h"
#include "recomb_map.h"
#include "sim_output.h"
#include "size_history.h"
#include "table_compute.h"
#include "table_derive.h"
#include "two_locus_mc.h"

namespace qz {

namespace {

bool file_exists(const std::string& p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0;
}

double quantile(std::vector<double> v, double q) {
  if (v.empty()) return NAN;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(q * static_cast<double>(v.size())))];
}

qz::SnpData simulate(int n, double theta, const qz::RecombMap& map, uint64_t seed) {
  qz::SimParams p;
  p.numHap = n;
  p.theta = theta;
  p.seed = seed;
  return qz::snps_from_mutations(n, qz::simulate_region(p, map));
}

}  // namespace

void check_simulator(int seeds) {
  const int n = 20;
  const double theta = 1.0, length = 50;
  std::printf("== quenzar-sim: %d haplotypes, %.0f kb, theta %.1f/kb, rho 0.5/kb, %d seeds\n", n, length, theta, seeds);
  qz::RecombMap map(length, 0.5, {});
  double an = 0;
  for (int i = 1; i < n; ++i) an += 1.0 / i;
  double s1 = 0, s2 = 0;
  std::vector<double> sfs(n + 1, 0.0), sfs2(n + 1, 0.0);
  for (int r = 0; r < seeds; ++r) {
    qz::SnpData d = simulate(n, theta, map, 1 + static_cast<uint64_t>(r));
    double s = static_cast<double>(d.num_snp() + static_cast<size_t>(d.dropped));
    s1 += s;
    s2 += s * s;
    std::vector<double> f = qz::site_frequency_spectrum(d);
    for (int i = 1; i < n; ++i) {
      sfs[static_cast<size_t>(i)] += f[static_cast<size_t>(i)];
      sfs2[static_cast<size_t>(i)] += f[static_cast<size_t>(i)] * f[static_cast<size_t>(i)];
    }
  }
  double mean = s1 / seeds, se = std::sqrt((s2 / seeds - mean * mean) / (seeds - 1));
  std::printf("segregating sites: mean %.2f (standard error %.2f), expected theta*L*a_n = %.2f\n", mean, se,
              theta * length * an);
  std::printf("site frequency spectrum, observed i*xi_i/(theta*L) (expected 1):\n ");
  double worstZ = 0, sumZ2 = 0;
  for (int i = 1; i < n; ++i) {
    double obs = sfs[static_cast<size_t>(i)] / seeds, want = theta * length / i;
    double sd = std::sqrt((sfs2[static_cast<size_t>(i)] / seeds - obs * obs) / (seeds - 1));
    double zi = (obs - want) / sd;
    std::printf(" %d:%.3f", i, obs / want);
    worstZ = std::max(worstZ, std::fabs(zi));
    sumZ2 += zi * zi;
  }
  std::printf("\n  (observed - expected)/standard error: largest |z| %.2f, sum of z^2 %.1f over %d classes\n", worstZ,
              sumZ2, n - 1);

  int ldSeeds = std::max(20, seeds / 10);
  std::printf("LD decay: mean r^2 (SNPs with minor count >= 2) by distance, 40 kb, %d seeds each\n", ldSeeds);
  std::printf("  distance kb:");
  for (int b = 0; b < 8; ++b) std::printf("  %4.1f-%-4.1f", b * 1.0, b + 1.0);
  std::printf("\n");
  for (double rho : {0.2, 1.0, 5.0}) {
    qz::LdBins bins;
    for (int r = 0; r < ldSeeds; ++r) qz::add_ld_by_distance(simulate(n, 2.0, qz::RecombMap(40, rho, {}), 700 + static_cast<uint64_t>(r)), 1.0, 8, 2, &bins);
    std::printf("  rho %3.1f/kb: ", rho);
    for (int b = 0; b < 8; ++b) std::printf("  %9.3f", bins.mean(static_cast<size_t>(b)));
    std::printf("\n");
  }
  qz::RecombMap hot(40, 0.1, {{19, 21, 100.0}});
  qz::LdAcross acc;
  for (int r = 0; r < ldSeeds; ++r) qz::add_ld_across(simulate(n, 2.0, hot, 900 + static_cast<uint64_t>(r)), 19, 21, 2.5, 6.0, 2, &acc);
  std::printf("hotspot 19-21 kb at 100/kb over background 0.1/kb: mean r^2 of pairs 2.5-6 kb apart\n"
              "  straddling the hotspot %.3f (%lld pairs), beside it %.3f (%lld pairs)\n",
              acc.across(), acc.nAcross, acc.beside(), acc.nBeside);
}

void check_from(const std::string& dir) {
  std::printf("== quenzar-table --from\n");
  std::string n50 = dir + "/tables/lk_n50_t0.001.txt", n48 = dir + "/tables/lk_n48_t0.001.txt",
              n20 = dir + "/tables/lk_n20_t0.001.txt";
  if (!file_exists(n50) || !file_exists(n48)) {
    std::printf("skipped: shared tables not found in %s\n", dir.c_str());
    return;
  }
  qz::LdhatTable from = qz::read_lk_table_file(n50);
  for (auto [target, path] : {std::pair<int, std::string>{48, n48}, {20, n20}}) {
    if (!file_exists(path)) continue;
    qz::LdhatTable want = qz::read_lk_table_file(path);
    qz::LdhatTable d = qz::derive_table(from, target);
    std::vector<double> diff;
    for (size_t i = 0; i < d.values().size(); ++i) diff.push_back(std::fabs(d.values()[i] - want.values()[i]));
    std::printf("lk_n50 derived to %d vs %s: %zu values, max abs difference %.4f, median %.4f, 95th percentile %.4f\n",
                target, path.substr(path.rfind('/') + 1).c_str(), diff.size(), quantile(diff, 1.0), quantile(diff, 0.5),
                quantile(diff, 0.95));
  }
}

void check_simulate(const std::string& dir, long long genealogies, int threads) {
  std::printf("== quenzar-table --simulate -n 10 vs lk_n20 derived to 10\n");
  std::string n20 = dir + "/tables/lk_n20_t0.001.txt";
  if (!file_exists(n20)) {
    std::printf("skipped: %s not found\n", n20.c_str());
    return;
  }
  qz::LdhatTable ref = qz::derive_table(qz::read_lk_table_file(n20), 10);
  qz::McOptions o;
  o.numHap = 10;
  o.rates = ref.rates();
  o.genealogies = genealogies;
  o.threads = threads;
  o.seed = 1;
  qz::McTable t = qz::simulate_table(o);
  std::vector<double> diff, z, se, diffOk;
  std::vector<int> weak = qz::weak_rows(t, 100);
  std::vector<bool> isWeak(ref.num_rows(), false);
  for (int w : weak) isWeak[static_cast<size_t>(w)] = true;
  for (size_t i = 0; i < t.table.values().size(); ++i) {
    double d = std::fabs(t.table.values()[i] - ref.values()[i]);
    diff.push_back(d);
    se.push_back(t.seLog[i]);
    // The reference is rounded to 2 decimals: a uniform error of sd 0.0029.
    z.push_back(d / std::hypot(t.seLog[i], 0.005 / std::sqrt(3.0)));
    if (!isWeak[i / ref.num_rate()]) diffOk.push_back(d);
  }
  int within2 = 0;
  for (double x : z) within2 += x < 2;
  std::printf("%lld genealogies at each of %zu rates; %zu of %zu rows flagged weak (effective genealogies < 100 at some rate)\n",
              genealogies, o.rates.size(), weak.size(), ref.num_rows());
  std::printf("abs difference of log-likelihoods: median %.4f, 95th percentile %.4f, max %.4f\n", quantile(diff, 0.5),
              quantile(diff, 0.95), quantile(diff, 1.0));
  std::printf("  rows not flagged: median %.4f, 95th percentile %.4f\n", quantile(diffOk, 0.5), quantile(diffOk, 0.95));
  std::printf("reported Monte Carlo standard error: median %.4f, 95th percentile %.4f\n", quantile(se, 0.5), quantile(se, 0.95));
  std::printf("difference / error: median %.2f (|N(0,1)|: 0.67), 95th percentile %.2f (1.96), %.1f%% below 2\n",
              quantile(z, 0.5), quantile(z, 0.95), 100.0 * within2 / static_cast<double>(z.size()));
}

namespace {

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

qz::LdhatTable compute(int n, double theta, const std::vector<double>& rates, const qz::SizeHistory& sizes, int threads,
                    qz::ComputeInfo* info) {
  qz::ComputeOptions o;
  o.numHap = n;
  o.theta = theta;
  o.rates = rates;
  o.sizes = sizes;
  o.threads = threads;
  return qz::compute_table(o, info);
}

// The differences of a computed table from Monte Carlo estimates, in units
// of their reported standard errors.
void print_against_mc(const qz::LdhatTable& exact, const qz::McOptions& o) {
  qz::McTable mc = qz::simulate_table(o);
  std::vector<double> z, diff;
  std::vector<int> weak = qz::weak_rows(mc, 100);
  for (size_t i = 0; i < exact.values().size(); ++i) {
    diff.push_back(std::fabs(exact.values()[i] - mc.table.values()[i]));
    z.push_back(diff.back() / mc.seLog[i]);
  }
  int within2 = 0;
  for (double x : z) within2 += x < 2;
  std::printf("  %lld genealogies at each of %zu rates (%zu rows weak): |difference| median %.4f, 95th percentile %.4f\n",
              o.genealogies, o.rates.size(), weak.size(), quantile(diff, 0.5), quantile(diff, 0.95));
  std::printf("  |difference| / reported error: median %.2f (|N(0,1)|: 0.67), 95th percentile %.2f (1.96), max %.2f, "
              "%.1f%% below 2\n",
              quantile(z, 0.5), quantile(z, 0.95), quantile(z, 1.0), 100.0 * within2 / static_cast<double>(z.size()));
}

}  // namespace

void check_compute(const std::string& dir, const std::string& computedDir, long long genealogies, int threads,
                   int maxN) {
  std::printf("== quenzar-table --compute\n");
  for (int n : {20, 48, 50, 100}) {
    std::string path = dir + "/tables/lk_n" + std::to_string(n) + "_t0.001.txt";
    if (!file_exists(path)) {
      std::printf("lk_n%d: skipped, %s not found\n", n, path.c_str());
      continue;
    }
    if (n > maxN) {
      std::printf("lk_n%d: skipped (--max-n %d)\n", n, maxN);
      continue;
    }
    qz::LdhatTable ref = qz::read_lk_table_file(path);
    auto t0 = std::chrono::steady_clock::now();
    qz::ComputeInfo info;
    std::string given = computedDir.empty() ? "" : computedDir + "/lk_n" + std::to_string(n) + ".txt";
    qz::LdhatTable t;
    if (!given.empty() && file_exists(given)) {
      t = qz::read_lk_table_file(given);
      if (t.numHap() != n || t.rates() != ref.rates() || t.theta != ref.theta)
        qz::fail(qz::FileError(given, "not a table for the grid and theta of " + path));
      std::printf("lk_n%d: computed table read from %s\n", n, given.c_str());
    } else {
      t = compute(n, ref.theta, ref.rates(), qz::SizeHistory(), threads, &info);
    }
    double secs = seconds_since(t0);
    std::vector<double> diff;
    double signedSum = 0;
    for (size_t i = 0; i < t.values().size(); ++i) {
      diff.push_back(std::fabs(t.values()[i] - ref.values()[i]));
      signedSum += t.values()[i] - ref.values()[i];
    }
    char how[160] = "";
    if (info.precisionBits > 0)
      std::snprintf(how, sizeof how, ", computed in %.1f s, %d-bit fixed point, >= %.0f significant bits", secs,
                    info.precisionBits, info.marginBits);
    std::printf("lk_n%d (%zu rows x %zu rates%s):\n"
                "  |computed - published| median %.4f, 99th percentile %.4f, max %.4f; mean signed %+.4f\n",
                n, ref.num_rows(), ref.num_rate(), how, quantile(diff, 0.5), quantile(diff, 0.99),
                quantile(diff, 1.0), signedSum / static_cast<double>(diff.size()));
  }

  std::printf("against --simulate, 10 haplotypes, theta 0.001, the published grid:\n");
  std::vector<double> grid = qz::uniform_rate_grid(100, 101.0);
  qz::LdhatTable exact10 = compute(10, 0.001, grid, qz::SizeHistory(), threads, nullptr);
  qz::McOptions mo;
  mo.numHap = 10;
  mo.theta = 0.001;
  mo.rates = grid;
  mo.genealogies = genealogies;
  mo.threads = threads;
  mo.seed = 1;
  print_against_mc(exact10, mo);

  qz::SizeHistory bottleneck = qz::parse_size_history("0:1,0.05:0.1,0.15:1,0.5:2", "size history");
  std::printf("against --simulate under the size history %s, 8 haplotypes, theta 0.005, 10 rates:\n",
              bottleneck.text().c_str());
  std::vector<double> grid10 = qz::uniform_rate_grid(10, 101.0);
  auto t0 = std::chrono::steady_clock::now();
  qz::LdhatTable exact8 = compute(8, 0.005, grid10, bottleneck, threads, nullptr);
  std::printf("  computed in %.2f s\n", seconds_since(t0));
  mo.numHap = 8;
  mo.theta = 0.005;
  mo.rates = grid10;
  mo.sizes = bottleneck;
  mo.genealogies = std::max(genealogies, 100000LL);
  print_against_mc(exact8, mo);

  for (int n : {20, 50}) {
    const double theta = 0.001;
    qz::ComputeOptions o;
    o.numHap = n;
    o.theta = theta;
    o.rates = grid;
    o.threads = threads;
    std::vector<qz::Config> all;
    for (int a = 0; a <= n; ++a)
      for (int b = 0; a + b <= n; ++b)
        for (int c = 0; a + b + c <= n; ++c) all.push_back({a, b, c, n - a - b - c});
    std::vector<double> lp = qz::compute_config_logprobs(o, all);
    // P(A segregates) as a positive sum over the one-locus closed form: an
    // ordered sample with k alleles 1 of n has probability
    // Gamma(theta+k) Gamma(theta+n-k) Gamma(2 theta) / (Gamma(theta)^2 Gamma(2 theta+n)).
    double segA = 0;
    for (int k = 1; k < n; ++k)
      segA += std::exp(std::lgamma(n + 1.0) - std::lgamma(k + 1.0) - std::lgamma(n - k + 1.0) +
                       std::lgamma(theta + k) + std::lgamma(theta + n - k) + std::lgamma(2 * theta) -
                       2 * std::lgamma(theta) - std::lgamma(2 * theta + n));
    double worstTotal = 0, worstSeg = 0, worstMarg = 0, segLo = INFINITY, segHi = 0;
    for (size_t k = 0; k < grid.size(); ++k) {
      double rows = 0, total = 0, margA = 0, segAmonoB = 0;
      for (size_t i = 0; i < all.size(); ++i) {
        const qz::Config& c = all[i];
        double lm = std::lgamma(n + 1.0);
        for (int x : c) lm -= std::lgamma(x + 1.0);
        double p = std::exp(lm + lp[i * grid.size() + k]);
        int a = c[1] + c[3], b = c[2] + c[3];
        bool sa = a > 0 && a < n, sb = b > 0 && b < n;
        total += p;
        if (sa) margA += p;
        if (sa && sb) rows += p;
        if (sa && !sb) segAmonoB += p;
      }
      worstTotal = std::max(worstTotal, std::fabs(total - 1));
      worstMarg = std::max(worstMarg, std::fabs(margA / segA - 1));
      worstSeg = std::max(worstSeg, std::fabs(rows / (segA - segAmonoB) - 1));
      segLo = std::min(segLo, rows);
      segHi = std::max(segHi, rows);
    }
    std::printf("row sums, %d haplotypes, theta %.3f, all %zu rates: class-size-weighted rows from %.4e to %.4e;\n"
                "  largest |rows / (P(A segregates) - P(A segregates, B not)) - 1| %.1e, |P(A segregates) / closed "
                "form - 1| %.1e, |all configurations - 1| %.1e\n",
                n, theta, grid.size(), segLo, segHi, worstSeg, worstMarg, worstTotal);
  }
}

}  // namespace qz
