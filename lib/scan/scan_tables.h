// The lookup tables of a scan: the one given, and the ones derived from it
// for the samples' sizes, each read exactly as Quenzar reads a table file.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "fail.h"
#include "lk_table.h"
#include "records.h"
#include "size_history.h"

namespace qz {

class ScanTables {
 public:
  // Reads the table file as Quenzar reads it (TableRead::kAsQuenzar); error
  // names the file and what is wrong.
  bool Load(const std::string& file, Error& error);

  int numHap() const { return own_.numHap(); }
  // The header's theta per site (for the summary, the remedy and the
  // history's check), and the size history the file records
  // (sizesRecorded() false: none, the table reads as made under constant
  // size).
  double theta() const { return own_.theta; }
  const SizeHistory& sizes() const { return own_.sizes; }
  bool sizesRecorded() const { return own_.sizesRecorded; }

  // The table for n haplotypes: the file's when it is made for n; otherwise
  // the table that quenzar-table --from derives from it, with the values it
  // writes (2 decimals) as they read back, so that the analysis equals
  // Quenzar's on the derived table's file. Fails for a table made for fewer
  // than n haplotypes. Safe from several threads.
  const LikTable* For(int n, Error& error);

  // The text of the table file for n (after For(n) succeeded): the file
  // itself, or the derived table as quenzar-table --from writes it.
  std::string TextFor(int n, Error& error);

  // Memory of the table for n, in MB (about, before it is made).
  double MbFor(int n) const;

 private:
  // A derived table, rounded as it reads back (round_as_written), and the
  // grid it was derived at, which its file's header and labels print.
  struct Derived {
    LdhatTable table;
    std::vector<double> grid;
  };
  std::string file_;
  LdhatTable own_;
  std::mutex mutex_;
  std::map<int, std::unique_ptr<Derived>> derived_;
};

}  // namespace qz
