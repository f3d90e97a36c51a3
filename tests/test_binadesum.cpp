// Runs of values added to a running sum at once: the same bits as adding
// them one after the other, or a refusal.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "binadesum.h"

namespace {

// S as the rounding rule defines it: the nearest integer of each quotient.
long long ReferenceSum(const std::vector<double>& v, int e) {
  const double scale = std::ldexp(1.0, 52 - e);
  long long sum = 0;
  for (double c : v) {
    if (!(c <= 0.0) || -c > std::ldexp(1.0, e - 1)) return binadesum::kUnusable;
    const double r = c * scale;
    if (std::fabs(r - std::trunc(r)) == 0.5) return binadesum::kUnusable;
    sum += static_cast<long long>(std::nearbyint(r));
  }
  return sum;
}

}  // namespace

// Random runs in sums of many binades: wherever AddRun accepts, its result
// is the one-by-one sum to the bit, and S is the reference rounding's;
// runs that leave the binade are refused, not rounded wrongly.
TEST(BinadeSum, RunsAddAsOneByOneAdditionsOrAreRefused) {
  std::mt19937_64 rng(20261225);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  int accepted = 0, refused = 0;
  for (int trial = 0; trial < 4000; ++trial) {
    const double start = -std::ldexp(1.0 + unit(rng), 8 + static_cast<int>(unit(rng) * 20));
    const int e = binadesum::ExponentOf(start);
    std::vector<double> run(64);
    const double scale = std::ldexp(1.0, static_cast<int>(unit(rng) * 12) - 8);
    for (double& c : run) c = -unit(rng) * scale;
    if (trial % 7 == 0) run[trial % 64] = 0.0;
    if (trial % 11 == 0) run[trial % 64] = -std::ldexp(static_cast<double>(trial % 5), e - 52);
    const long long s = binadesum::QuotientSum(64, e, [&](int k) { return run[k]; });
    EXPECT_EQ(s, ReferenceSum(run, e)) << "trial " << trial;
    double fast = start;
    if (!binadesum::AddRun(fast, e, s)) {
      ++refused;
      EXPECT_EQ(fast, start);
      continue;
    }
    double slow = start;
    for (double c : run) slow += c;
    EXPECT_EQ(std::memcmp(&fast, &slow, sizeof fast), 0)
        << "trial " << trial << ": " << fast << " against " << slow;
    ++accepted;
  }
  EXPECT_GT(accepted, 1000);
  EXPECT_GT(refused, 10);
}

// Quotients exactly halfway between two integers (whose rounding depends on
// the running sum), values above 0 or too large for the binade, and NaN
// make a run unusable; quotients just either side of a half are rounded.
TEST(BinadeSum, QuotientsThatCannotBeRoundedAloneRefuseTheRun) {
  const int e = 10;
  const double u = std::ldexp(1.0, e - 52);
  struct Case {
    double value;
    bool usable;
  } cases[] = {
      {-2.5 * u, false},
      {-0.5 * u, false},
      {-std::nextafter(2.5, 0.0) * u, true},
      {-std::nextafter(2.5, 3.0) * u, true},
      {-3.0 * u, true},
      {0.0, true},
      {1e-300, false},
      {-std::ldexp(1.0, e), false},
      {std::nan(""), false},
  };
  for (const Case& c : cases) {
    const std::vector<double> run{-1.0 * u, c.value, -7.0 * u};
    const long long s = binadesum::QuotientSum(3, e, [&](int k) { return run[k]; });
    EXPECT_EQ(s != binadesum::kUnusable, c.usable) << c.value / u << " units";
    EXPECT_EQ(s, ReferenceSum(run, e)) << c.value / u << " units";
  }
}
