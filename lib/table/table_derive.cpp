#include "table_derive.h"

#include <algorithm>
#include <cmath>

#include "fail.h"

namespace qz {

LkTable derive_one_fewer(const LkTable& from) {
  int m = from.numHap;
  if (m < 3) fail("cannot derive a table for fewer than 2 haplotypes");
  LkTable to;
  to.numHap = m - 1;
  to.theta = from.theta;
  to.rates = from.rates;
  to.sizes = from.sizes;
  to.configs = canonical_configs(m - 1);
  size_t nr = from.rates.size();
  to.lik.resize(to.configs.size() * nr);
  for (size_t row = 0; row < to.configs.size(); ++row) {
    size_t src[4];
    for (int kind = 0; kind < 4; ++kind) {
      Config c = to.configs[row];
      ++c[static_cast<size_t>(kind)];
      src[kind] = static_cast<size_t>(config_row_index(canonical_config(c, m)));
      if (src[kind] >= from.configs.size()) fail("internal error: derived row outside the larger table");
    }
    for (size_t k = 0; k < nr; ++k) {
      double v[4], top = -INFINITY;
      for (int kind = 0; kind < 4; ++kind) {
        v[kind] = from.at(src[kind], k);
        top = std::max(top, v[kind]);
      }
      double s = 0;
      for (double x : v) s += std::exp(x - top);
      to.lik[row * nr + k] = top + std::log(s);
    }
  }
  return to;
}

LkTable derive_table(const LkTable& from, int numHap) {
  if (numHap < 2) fail("the derived table needs at least 2 haplotypes");
  if (numHap > from.numHap)
    fail("cannot derive a table for " + std::to_string(numHap) + " haplotypes from one for " +
         std::to_string(from.numHap) + " (only fewer)");
  LkTable t = from;
  while (t.numHap > numHap) t = derive_one_fewer(t);
  return t;
}

}  // namespace qz
