// The tools' strict reader of LDhat lookup tables (TableRead::kStrict) on
// arbitrary bytes: it either refuses the text with a ToolError or returns a
// table with every canonical row in order, finite values and a uniform grid
// from 0, without asking for memory the text cannot fill.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "fail.h"
#include "lk_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return -1;
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  qz::LdhatTable t;
  try {
    t = qz::read_lk_table(in, "table");
  } catch (const qz::ToolError&) {
    return 0;  // a refusal: the one line the programs print
  }
  const size_t rows = t.num_rows(), rates = t.num_rate();
  if (t.numHap() < 2 || static_cast<long long>(rows) != qz::config_row_count(t.numHap()) || rates < 2)
    std::abort();
  if (t.values().size() != rows * rates || t.lik.configCounts.size() != 4 * rows) std::abort();
  // Every row holds at least its counts and values: the text bounds the table.
  if (rows * (rates + 4) > size) std::abort();
  for (size_t row = 0; row < rows; ++row) {
    const qz::Config c = t.config(row);
    if (qz::canonical_config(c, t.numHap()) != c || qz::config_row_index(c) != static_cast<int>(row)) std::abort();
  }
  for (double v : t.values())
    if (!std::isfinite(v)) std::abort();
  if (t.rates()[0] != 0.0 || !(t.rates().back() > 0)) std::abort();
  for (size_t k = 1; k < rates; ++k)
    if (!(t.rates()[k] > t.rates()[k - 1])) std::abort();
  return 0;
}
