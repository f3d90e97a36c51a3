/*
 * Gives each sample size its lookup table, from the one file loaded first. A request for the
 * file's own size is answered from it directly, and a smaller size is derived once and kept in a
 * map that the mutex guards. Load must finish before threads share the object, since the loaded
 * table is read without the lock. TextFor returns an empty text, with no error set, for a size not
 * yet derived.
 */
#include "scan_tables.h"

#include <cstdio>
#include <exception>
#include <fstream>
#include <sstream>
#include <utility>

#include "lk_table.h"
#include "table_derive.h"

namespace qz {

namespace {

// The record of a failure the table code threw.
Error Caught(const std::exception& e) {
  const auto* tool = dynamic_cast<const ToolError*>(&e);
  return tool ? tool->error() : TextError(e.what());
}

}  // namespace

bool ScanTables::Load(const std::string& file, Error& error) {
  file_ = file;
  try {
    own_ = read_lk_table_file(file, TableRead::kAsQuenzar);
  } catch (const std::exception& e) {
    error = Caught(e);
    return false;
  }
  return true;
}

const LikTable* ScanTables::For(int n, Error& error) {
  if (n == own_.numHap()) return &own_.lik;
  if (n > own_.numHap()) {
    char theta[40] = "";
    if (own_.theta > 0) std::snprintf(theta, sizeof theta, " --theta %g", own_.theta);
    error = FileError(file_, "the lookup table is made for " + std::to_string(own_.numHap()) +
                                 " haplotypes, fewer than the " + std::to_string(n) +
                                 " of the samples: make one with " + "'quenzar-table --compute -n " +
                                 std::to_string(n) + theta + "'");
    return nullptr;
  }
  // Held through the derivation, so threads asking for the same n wait and share one table; a
  // failure is not stored, and the next call tries again.
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = derived_.find(n);
  if (it != derived_.end()) return &it->second->table.lik;
  std::unique_ptr<Derived> derived(new Derived);
  try {
    // As quenzar-table --from derives it, from the file read strictly.
    derived->table = derive_table(read_lk_table_file(file_), n);
    // Taken before the rounding below, because TextFor prints the rates as derived.
    derived->grid = derived->table.rates();
    // The values quenzar-table --from writes (2 decimals) as they read back.
    round_as_written(derived->table, 2, file_ + " (derived for " + std::to_string(n) + " haplotypes)");
  } catch (const std::exception& e) {
    error = Caught(e);
    return nullptr;
  }
  // Stays valid after the move and later insertions: the map owns a pointer, and the table itself
  // does not move.
  const LikTable* table = &derived->table.lik;
  derived_[n] = std::move(derived);
  return table;
}

std::string ScanTables::TextFor(int n, Error& error) {
  if (n != own_.numHap()) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = derived_.find(n);
    if (it == derived_.end()) return "";
    // The rounded values print as the derived ones do at 2 decimals.
    std::ostringstream os;
    write_lk_table(os, it->second->table, 2, it->second->grid);
    return os.str();
  }
  std::ifstream in(file_, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  if (!in && !in.eof()) error = FileError(file_, "cannot read the lookup table again");
  return s.str();
}

double ScanTables::MbFor(int n) const {
  // Odd n rounds down: n = 11 gives p = 5 like n = 10, so 5 * 6 * 10 / 6 = 50 rows of numRate
  // values.
  const long long p = n / 2;
  return static_cast<double>(p * (p + 1) * (p + 5) / 6) * own_.lik.numRate * 8.0 / 1e6;
}

}  // namespace qz
