#include "scan_tables.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "fail.h"
#include "lk_table.h"
#include "readfile.h"
#include "table_derive.h"

namespace qz {

namespace {

std::string MessageOr(const std::string& message, const std::string& fallback) {
  return message.empty() ? fallback : message;
}

}  // namespace

bool ScanTables::Load(const std::string& file, std::string& error) {
  file_ = file;
  std::string message;
  if (!LoadLikTableQuietly(file, "quenzar-scan", own_, message)) {
    error = MessageOr(message, file + ": cannot read the lookup table");
    return false;
  }
  try {
    std::ifstream in(file, std::ios::binary);
    sizesRecorded_ = read_table_sizes(in, file, sizes_, &theta_);
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }
  return true;
}

const LikTable* ScanTables::For(int n, std::string& error) {
  if (n == own_.numHap) return &own_;
  if (n > own_.numHap) {
    char theta[40] = "";
    if (theta_ > 0) std::snprintf(theta, sizeof theta, " --theta %g", theta_);
    error = file_ + ": the lookup table is made for " + std::to_string(own_.numHap) +
            " haplotypes, fewer than the " + std::to_string(n) + " of the samples: make one with " +
            "'quenzar-table --compute -n " + std::to_string(n) + theta + "'";
    return nullptr;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = derived_.find(n);
  if (it != derived_.end()) return it->second.get();
  std::unique_ptr<LkTable> derived;
  try {
    const LkTable src = read_lk_table_file(file_);
    derived.reset(new LkTable(derive_table(src, n)));
  } catch (const std::exception& e) {
    error = e.what();
    return nullptr;
  }
  // The values quenzar-table --from writes (2 decimals) as they read back.
  std::unique_ptr<LikTable> table(new LikTable);
  const std::string name = file_ + " (derived for " + std::to_string(n) + " haplotypes)";
  std::string message;
  if (!to_lik_table(*derived, 2, name, *table, message)) {
    error = MessageOr(message, name + ": cannot read the derived table");
    return nullptr;
  }
  derivedFrom_[n] = std::move(derived);
  return (derived_[n] = std::move(table)).get();
}

std::string ScanTables::TextFor(int n, std::string& error) {
  if (n != own_.numHap) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = derivedFrom_.find(n);
    if (it == derivedFrom_.end()) return "";
    std::ostringstream os;
    write_lk_table(os, *it->second, 2);
    return os.str();
  }
  std::ifstream in(file_, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  if (!in && !in.eof()) error = file_ + ": cannot read the lookup table again";
  return s.str();
}

double ScanTables::MbFor(int n) const {
  const long long p = n / 2;
  return static_cast<double>(p * (p + 1) * (p + 5) / 6) * own_.numRate * 8.0 / 1e6;
}

}  // namespace qz
