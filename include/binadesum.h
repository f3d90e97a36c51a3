// Adding a run of values to a running sum at once, to the bit of adding
// them one after the other.
//
// Round to nearest: when a double a and the exact a + c lie in one binade
// [2^E, 2^(E+1)) of magnitude, whose spacing is u = 2^(E-52), a is a
// multiple of u and a + c rounds to a + u * round(c / u), the nearest
// multiple of u, unless c / u lies exactly halfway between two integers
// (then the even result, which depends on a, is taken). So adding the
// values c_1 .. c_k one after the other to a gives a + u * S, S the sum of
// their rounded quotients, as long as every partial sum stays in the
// binade. With a below 0 and every c_k at most 0 the partial sums only grow
// in magnitude, so a final magnitude below 2^(E+1) - u keeps every exact
// partial sum inside, and a itself is at least 2^E.
//
// A caller keeps S of each run of values per binade exponent E
// (QuotientSum), and adds a run through AddRun where the running sum lies
// in that binade.
#ifndef QUENZAR_BINADESUM_H
#define QUENZAR_BINADESUM_H

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace binadesum {

// S of a run that cannot be added at once (a value above 0, one too large
// for the binade, or a halfway quotient).
constexpr long long kUnusable = std::numeric_limits<long long>::min();

// 2^k for a normal power (-1022 .. 1023), from its bits.
inline double PowerOfTwo(int k) {
  const uint64_t bits = static_cast<uint64_t>(k + 1023) << 52;
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

// The binade exponent E of a normal number (2^E <= |v| < 2^(E+1)), from
// its bits.
inline int ExponentOf(double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return static_cast<int>((bits >> 52) & 0x7ff) - 1023;
}

// S of the values value(0) .. value(count - 1) in binade e (-960 to 960),
// or kUnusable.
template <class Value>
long long QuotientSum(int count, int e, const Value& value) {
  const double scale = PowerOfTwo(52 - e);
  const double largest = PowerOfTwo(e - 1);
  long long sum = 0;
  for (int k = 0; k < count; ++k) {
    const double c = value(k);
    if (!(c <= 0.0) || -c > largest) return kUnusable;
    // Exact: scale is a power of two, and |r| <= 2^51, so its integer part
    // converts exactly and the fraction is exact too.
    const double r = c * scale;
    const long long whole = static_cast<long long>(r);  // toward zero
    const double frac = r - static_cast<double>(whole);
    if (std::fabs(frac) == 0.5) return kUnusable;
    // The nearest integer (r is at most 0, so frac lies in (-1, 0]).
    sum += frac < -0.5 ? whole - 1 : whole;
  }
  return sum;
}

// Adds the run whose S in lik's binade e is sum to lik as one-by-one
// additions would; false (lik unchanged) when that cannot be shown. e must
// be ExponentOf(lik), lik below 0.
inline bool AddRun(double& lik, int e, long long sum) {
  if (sum == kUnusable) return false;
  const double u = PowerOfTwo(e - 52);
  const double next = lik + u * static_cast<double>(sum);
  if (!(next > -PowerOfTwo(e + 1) + u)) return false;
  lik = next;
  return true;
}

}  // namespace binadesum

#endif
