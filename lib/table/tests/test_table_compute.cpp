// quenzar-table --compute: the parity-moment method against the recursion on
// typed lineages, the identities every table satisfies, size histories
// against the constant-size model and the Monte Carlo, and checkpoints.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "brute_two_locus.h"
#include "fail.h"
#include "lk_table.h"
#include "table_compute.h"
#include "table_derive.h"
#include "two_locus_mc.h"

namespace qz {
namespace {

std::vector<Config> all_configs(int n) {
  std::vector<Config> out;
  for (int a = 0; a <= n; ++a)
    for (int b = 0; a + b <= n; ++b)
      for (int c = 0; a + b + c <= n; ++c) out.push_back({a, b, c, n - a - b - c});
  return out;
}

double log_multinomial(const Config& c) {
  double v = std::lgamma(c[0] + c[1] + c[2] + c[3] + 1.0);
  for (int x : c) v -= std::lgamma(x + 1.0);
  return v;
}

ComputeOptions options(int n, double theta, std::vector<double> rates, const std::string& sizes = "") {
  ComputeOptions o;
  o.numHap = n;
  o.theta = theta;
  o.rates = std::move(rates);
  o.threads = 2;
  if (!sizes.empty()) o.sizes = parse_size_history(sizes, "sizes");
  return o;
}

// Every configuration, monomorphic ones included, for n = 2..4 at a small
// and a large theta and rates from full linkage to near independence.
TEST(TableCompute, EqualsTheTypedLineageRecursion) {
  for (int n : {2, 3, 4})
    for (double theta : {0.001, 0.2}) {
      ComputeOptions o = options(n, theta, {0.0, 1.5, 30.0});
      std::vector<Config> cs = all_configs(n);
      std::vector<double> lp = compute_config_logprobs(o, cs);
      for (size_t k = 0; k < o.rates.size(); ++k) {
        auto want = qz_test::brute_two_locus(n, theta, o.rates[k]);
        for (size_t i = 0; i < cs.size(); ++i)
          EXPECT_NEAR(lp[i * o.rates.size() + k], want[cs[i]], 1e-9)
              << "n " << n << " theta " << theta << " rho " << o.rates[k] << " config " << cs[i][0] << cs[i][1]
              << cs[i][2] << cs[i][3];
      }
    }
}

// Rows weighted by their class sizes give the chance that both sites
// segregate, P(A segregates) - P(A segregates, B does not); all
// configurations together give 1; and the configurations summed over B give
// the one-locus closed form: an ordered sample with k alleles 1 of n has
// probability Gamma(theta+k) Gamma(theta+n-k) Gamma(2 theta) /
// (Gamma(theta)^2 Gamma(2 theta+n)).
TEST(TableCompute, RowsSumToTheChanceThatBothSitesSegregate) {
  const int n = 10;
  const double theta = 0.01;
  ComputeOptions o = options(n, theta, {0.0, 4.0, 40.0});
  LdhatTable t = compute_table(o);
  std::vector<Config> all = all_configs(n);
  std::vector<double> lp = compute_config_logprobs(o, all);
  double segA = 0;
  for (int k = 1; k < n; ++k)
    segA += std::exp(std::lgamma(n + 1.0) - std::lgamma(k + 1.0) - std::lgamma(n - k + 1.0) + std::lgamma(theta + k) +
                     std::lgamma(theta + n - k) + std::lgamma(2 * theta) - 2 * std::lgamma(theta) -
                     std::lgamma(2 * theta + n));
  for (size_t k = 0; k < o.rates.size(); ++k) {
    double rows = 0, total = 0, margA = 0, segAmonoB = 0;
    for (size_t i = 0; i < all.size(); ++i) {
      const Config& c = all[i];
      bool sa = c[1] + c[3] > 0 && c[1] + c[3] < n, sb = c[2] + c[3] > 0 && c[2] + c[3] < n;
      double p = std::exp(log_multinomial(c) + lp[i * o.rates.size() + k]);
      total += p;
      if (sa) margA += p;
      if (sa && !sb) segAmonoB += p;
      if (sa && sb) {
        size_t row = static_cast<size_t>(config_row_index(canonical_config(c, n)));
        rows += std::exp(log_multinomial(c) + t.at(row, k));
      }
    }
    EXPECT_NEAR(total, 1.0, 1e-12) << "rho " << o.rates[k];
    EXPECT_NEAR(margA / segA, 1.0, 1e-12) << "rho " << o.rates[k];
    EXPECT_NEAR(rows / (segA - segAmonoB), 1.0, 1e-10) << "rho " << o.rates[k];
    EXPECT_GT(rows, 1e-4);
  }
}

// Tables computed for more haplotypes and derived down (an exact step) equal
// the ones computed directly: a check of the inversion's arithmetic at
// sizes where it cancels over many bits.
TEST(TableCompute, DerivedFromMoreHaplotypesEqualsComputed) {
  ComputeOptions o = options(17, 0.001, {0.0, 10.0, 100.0});
  LdhatTable big = compute_table(o);
  o.numHap = 13;
  LdhatTable small = compute_table(o);
  LdhatTable derived = derive_table(big, 13);
  ASSERT_EQ(derived.values().size(), small.values().size());
  for (size_t i = 0; i < small.values().size(); ++i) EXPECT_NEAR(derived.values()[i], small.values()[i], 1e-10) << i;
}

// Epochs of size 1 go through the transient (uniformization) path and must
// give the stationary result; a size c from the start equals the constant
// model with theta and rho multiplied by c; a history scaled in time and
// size by c equals the original with theta and rho divided by c.
TEST(TableCompute, SizeHistoriesReduceToTheConstantModel) {
  const std::vector<double> rates = {0.0, 3.0, 40.0};
  LdhatTable plain = compute_table(options(7, 0.004, rates));
  LdhatTable ones = compute_table(options(7, 0.004, rates, "0:1,0.1:1,0.6:1"));
  for (size_t i = 0; i < plain.values().size(); ++i) EXPECT_NEAR(ones.values()[i], plain.values()[i], 1e-10) << i;

  LdhatTable twice = compute_table(options(7, 0.004, rates, "0:2"));
  LdhatTable scaled = compute_table(options(7, 0.008, {0.0, 6.0, 80.0}));
  for (size_t i = 0; i < plain.values().size(); ++i) EXPECT_NEAR(twice.values()[i], scaled.values()[i], 1e-10) << i;

  LdhatTable hist = compute_table(options(7, 0.004, rates, "0:1,0.2:0.25,0.5:3"));
  LdhatTable hist2 = compute_table(options(7, 0.002, {0.0, 1.5, 20.0}, "0:2,0.4:0.5,1:6"));
  double moved = 0;
  for (size_t i = 0; i < hist.values().size(); ++i) {
    EXPECT_NEAR(hist.values()[i], hist2.values()[i], 1e-10) << i;
    moved = std::max(moved, std::fabs(hist.values()[i] - plain.values()[i]));
  }
  EXPECT_GT(moved, 0.1);  // the bottleneck changes the table
}

// The Monte Carlo over two-locus genealogies under the same size history
// (and under none) agrees within its reported standard errors.
TEST(TableCompute, AgreesWithTheMonteCarloWithinItsErrors) {
  for (const char* sizes : {"", "0:1,0.1:0.2,0.5:3"}) {
    ComputeOptions o = options(6, 0.005, {0.0, 5.0, 50.0}, sizes);
    LdhatTable exact = compute_table(o);
    McOptions m;
    m.numHap = 6;
    m.theta = o.theta;
    m.rates = o.rates;
    m.genealogies = 40000;
    m.threads = 3;
    m.seed = 11;
    m.sizes = o.sizes;
    McTable mc = simulate_table(m);
    std::vector<double> z;
    for (size_t i = 0; i < exact.values().size(); ++i) z.push_back(std::fabs(exact.values()[i] - mc.table.values()[i]) / mc.seLog[i]);
    std::sort(z.begin(), z.end());
    EXPECT_LT(z[z.size() / 2], 1.2) << "sizes '" << sizes << "'";
    EXPECT_LT(z.back(), 4.5) << "sizes '" << sizes << "'";
  }
}

TEST(TableCompute, TooFewBitsFailInsteadOfPrintingNoise) {
  ComputeOptions o = options(20, 0.001, {0.0, 50.0});
  o.precisionBits = 64;
  try {
    compute_table(o);
    FAIL() << "64 bits cannot hold a 20-haplotype table";
  } catch (const ToolError& e) {
    EXPECT_NE(std::string(e.what()).find("raise it"), std::string::npos) << e.what();
  }
  o.precisionBits = 0;
  ComputeInfo info;
  compute_table(o, &info);
  EXPECT_GE(info.marginBits, kMinMarginBits);
}

// A refusal names the option at fault in its record, with the value refused
// where it has one, also when a worker thread meets it (the history's
// transient is worked out per rate, on the threads of both methods).
TEST(TableCompute, RefusalsCarryTheirOptionFromEveryThread) {
  const std::string dir = testing::TempDir() + "qz_ckpt_refused_" + std::to_string(getpid());
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  std::ofstream(dir + "/run.txt") << "another run\n";
  std::ofstream(dir + "/file.txt") << "not a folder\n";
  auto with = [](bool reference, int precision, const std::string& checkpoint, const std::string& sizes) {
    ComputeOptions o = options(precision ? 20 : 6, 0.001, {0.0, 7.0, 50.0}, sizes);
    o.reference = reference;
    o.precisionBits = precision;
    o.checkpointDir = checkpoint;
    return o;
  };
  const std::string steep = "0:1,0.5:1e-6,100:1";
  const std::string tooLong = "--sizes: an epoch of length 99.500000 at relative size 0.000001 needs about";
  struct Case {
    ComputeOptions o;
    std::string start, place, token;  // start: the beginning of the line
  } cases[] = {
      {with(false, 0, "", steep), tooLong, "--sizes", ""},
      {with(true, 0, "", steep), tooLong, "--sizes", ""},
      {with(false, 64, "", ""), "the fixed-point precision of 64 bits leaves", "--precision", "64"},
      {with(false, 0, dir, ""), "--checkpoint: '" + dir + "' holds a checkpoint of another run (see its run.txt)",
       "--checkpoint", dir},
      {with(false, 0, dir + "/file.txt/x", ""), "--checkpoint: cannot create folder '" + dir + "/file.txt/x': ",
       "--checkpoint", dir + "/file.txt/x"},
  };
  for (const Case& c : cases) {
    try {
      compute_table(c.o);
      ADD_FAILURE() << "accepted: " << c.start;
    } catch (const ToolError& e) {
      EXPECT_EQ(std::string(e.what()).substr(0, c.start.size()), c.start) << e.what();
      EXPECT_EQ(e.error().file, "") << e.what();
      EXPECT_EQ(e.error().place, c.place) << e.what();
      EXPECT_EQ(e.error().token, c.token) << e.what();
    }
  }
  std::filesystem::remove_all(dir);
}

// The earlier implementation's checkpoint: blocks of rows, and G per rate
// under a size history.
TEST(TableCompute, CheckpointResumesAndRefusesAnotherRun) {
  std::string dir = testing::TempDir() + "qz_ckpt_" + std::to_string(getpid());
  std::filesystem::remove_all(dir);
  for (const char* sizes : {"", "0:1,0.3:0.5"}) {
    std::filesystem::remove_all(dir);
    ComputeOptions o = options(12, 0.002, {0.0, 7.0, 70.0}, sizes);
    o.reference = true;
    LdhatTable fresh = compute_table(o);
    o.checkpointDir = dir;
    ComputeInfo first, second;
    LdhatTable a = compute_table(o, &first);
    EXPECT_EQ(first.resumedRows, 0u);
    LdhatTable b = compute_table(o, &second);
    EXPECT_EQ(second.resumedRows, fresh.num_rows());
    EXPECT_EQ(second.resumedRates, o.sizes.constant() ? 0u : o.rates.size());
    EXPECT_EQ(a.values(), fresh.values());
    EXPECT_EQ(b.values(), fresh.values());
    // A stop part-way: the rows of some blocks are gone and are redone.
    for (const auto& f : std::filesystem::directory_iterator(dir))
      if (f.path().filename().string().rfind("rows_000000", 0) == 0) std::filesystem::remove(f.path());
    ComputeInfo third;
    EXPECT_EQ(compute_table(o, &third).values(), fresh.values());
    EXPECT_LT(third.resumedRows, fresh.num_rows());
    o.theta = 0.003;
    EXPECT_THROW(compute_table(o), ToolError);
  }
  std::filesystem::remove_all(dir);
}

// The fast implementation's checkpoint holds whole rates: a second run takes
// every rate from it, a lost or damaged rate file is recomputed, and the
// values are the same as without a checkpoint.
TEST(TableCompute, FastCheckpointResumesWholeRates) {
  std::string dir = testing::TempDir() + "qz_fast_ckpt_" + std::to_string(getpid());
  for (const char* sizes : {"", "0:1,0.3:0.5"}) {
    std::filesystem::remove_all(dir);
    ComputeOptions o = options(12, 0.002, {0.0, 7.0, 35.0, 70.0}, sizes);
    o.threads = 3;
    LdhatTable fresh = compute_table(o);
    o.checkpointDir = dir;
    ComputeInfo first, second, third;
    EXPECT_EQ(compute_table(o, &first).values(), fresh.values());
    EXPECT_EQ(first.resumedRates, 0u);
    EXPECT_EQ(compute_table(o, &second).values(), fresh.values());
    EXPECT_EQ(second.resumedRates, o.rates.size());
    // A stop part-way through: one rate's file gone, another cut short.
    std::filesystem::remove(dir + "/rate_00001.txt");
    {
      std::string p = dir + "/rate_00002.txt";
      auto size = std::filesystem::file_size(p);
      std::filesystem::resize_file(p, size / 2);
    }
    EXPECT_EQ(compute_table(o, &third).values(), fresh.values()) << "sizes '" << sizes << "'";
    EXPECT_EQ(third.resumedRates, o.rates.size() - 2);
    o.theta = 0.003;
    EXPECT_THROW(compute_table(o), ToolError);
  }
  std::filesystem::remove_all(dir);
}

// The fast implementation against the earlier one, which computes the same
// quantities by other arithmetic (moment sums row by row, the transient on
// every level with GMP integers): constant size, a bottleneck, a ten-epoch
// growth, odd and even n, small and large theta; every configuration.
TEST(TableCompute, FastEqualsTheReferenceImplementation) {
  const std::string growth =
      "0:1,0.01:0.794328,0.02:0.630957,0.03:0.501187,0.04:0.398107,0.05:0.316228,0.06:0.251189,0.07:0.199526,"
      "0.08:0.158489,0.09:0.125893,0.1:0.1";
  struct Case {
    int n;
    double theta;
    std::string sizes;
  } cases[] = {{16, 0.001, ""},
               {13, 0.05, ""},
               {14, 0.001, "0:1,0.05:0.1,0.15:1,0.5:2"},
               {11, 0.01, growth},
               {9, 0.2, "0:2,0.3:0.5"}};
  for (const Case& c : cases) {
    ComputeOptions o = options(c.n, c.theta, {0.0, 2.5, 40.0, 101.0}, c.sizes);
    o.threads = 3;
    std::vector<Config> cs = all_configs(c.n);
    std::vector<double> fast = compute_config_logprobs(o, cs);
    o.reference = true;
    std::vector<double> ref = compute_config_logprobs(o, cs);
    ASSERT_EQ(fast.size(), ref.size());
    double worst = 0;
    for (size_t i = 0; i < ref.size(); ++i) worst = std::max(worst, std::fabs(fast[i] - ref[i]));
    EXPECT_LT(worst, 1e-11) << "n " << c.n << " theta " << c.theta << " sizes '" << c.sizes << "'";
  }
}

// The transient's kernels of every width give the same values: 4, 5, 7
// and 10 limbs, and beyond the compiled kernels (18 limbs) the GMP path.
TEST(TableCompute, WideFixedPointGivesTheSameValues) {
  ComputeOptions o = options(8, 0.004, {0.0, 6.0, 60.0}, "0:1,0.1:0.3,0.4:2");
  LdhatTable plain = compute_table(o);
  for (int bits : {256, 320, 448, 640, 1100}) {
    o.precisionBits = bits;
    ComputeInfo info;
    LdhatTable wide = compute_table(o, &info);
    EXPECT_EQ(info.precisionBits, bits);
    for (size_t i = 0; i < plain.values().size(); ++i) EXPECT_NEAR(wide.values()[i], plain.values()[i], 1e-12) << bits << " bits, " << i;
  }
}

// The published 20-haplotype table was estimated by importance sampling and
// printed to 2 decimals; the exact table lies within that noise (measured:
// median 0.006, 99th percentile 0.051 over all rows and rates).
TEST(TableCompute, AgreesWithThePublishedTable) {
  std::string path = std::string(QZ_SHARED_DATA) + "/tables/lk_n20_t0.001.txt";
  std::ifstream probe(path);
  if (!probe) GTEST_SKIP() << "shared data not present (" << path << ")";
  LdhatTable ref = read_lk_table_file(path);
  ComputeOptions o = options(20, ref.theta, ref.rates());
  o.threads = 4;
  LdhatTable t = compute_table(o);
  std::vector<double> d;
  for (size_t i = 0; i < t.values().size(); ++i) d.push_back(std::fabs(t.values()[i] - ref.values()[i]));
  std::sort(d.begin(), d.end());
  EXPECT_LT(d[d.size() / 2], 0.01);
  EXPECT_LT(d[d.size() * 99 / 100], 0.06);
  EXPECT_LT(d.back(), 0.12);
}

}  // namespace
}  // namespace qz
