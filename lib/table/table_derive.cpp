/*
 * Shrinks a table one haplotype at a time: each new value is the log of a sum of four
 * probabilities read from the larger table at the same rate. Both derive_table overloads check the
 * target size, then loop over derive_one_fewer, passing through every size between.
 */
#include "table_derive.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "fail.h"

namespace qz {

LdhatTable derive_one_fewer(const LdhatTable& from) {
  int m = from.numHap();
  if (m < 3) fail("cannot derive a table for fewer than 2 haplotypes");
  LdhatTable to = canonical_table(m - 1, from.theta, from.rates());
  to.sizes = from.sizes;
  to.sizesRecorded = from.sizesRecorded;
  const size_t nr = from.num_rate(), rows = to.num_rows();
  std::vector<double>& lik = to.values();
  lik.resize(rows * nr);
  for (size_t row = 0; row < rows; ++row) {
    size_t src[4];
    for (int kind = 0; kind < 4; ++kind) {
      Config c = to.config(row);
      ++c[static_cast<size_t>(kind)];
      // The raw counts need not be a row: {2,0,0,1} plus one 01 haplotype gives {2,0,1,1}, which
      // the table for 4 lists only in relabelled form.
      src[kind] = static_cast<size_t>(config_row_index(canonical_config(c, m)));
      if (src[kind] >= from.num_rows()) fail("internal error: derived row outside the larger table");
    }
    for (size_t k = 0; k < nr; ++k) {
      double v[4], top = -INFINITY;
      for (int kind = 0; kind < 4; ++kind) {
        v[kind] = from.at(src[kind], k);
        top = std::max(top, v[kind]);
      }
      // Scaled by the largest, the terms cannot all underflow; four equal values v give v + log 4.
      double s = 0;
      for (double x : v) s += std::exp(x - top);
      lik[row * nr + k] = top + std::log(s);
    }
  }
  return to;
}

namespace {

void check_target(const LdhatTable& from, int numHap) {
  if (numHap < 2) fail("the derived table needs at least 2 haplotypes");
  if (numHap > from.numHap())
    fail("cannot derive a table for " + std::to_string(numHap) + " haplotypes from one for " +
         std::to_string(from.numHap()) + " (only fewer)");
}

}  // namespace

LdhatTable derive_table(const LdhatTable& from, int numHap) {
  check_target(from, numHap);
  // Needed because the code below takes one step unconditionally.
  if (numHap == from.numHap()) return from;
  // Each step from the one before, without a copy of `from`.
  LdhatTable t = derive_one_fewer(from);
  while (t.numHap() > numHap) t = derive_one_fewer(t);
  return t;
}

LdhatTable derive_table(LdhatTable&& from, int numHap) {
  check_target(from, numHap);
  LdhatTable t = std::move(from);
  while (t.numHap() > numHap) t = derive_one_fewer(t);
  return t;
}

}  // namespace qz
