// The LDhat lookup table of the programs (LdhatTable, built on the
// analysis's LikTable): its rows' order, its reader, writer and read-back.
//
// A configuration of two SNPs in n haplotypes is the counts (c00, c10, c01,
// c11) of the four two-SNP haplotypes, the first digit being the allele at
// the first SNP. Canonical form: at each SNP allele 1 is carried by at most
// half of the haplotypes, and c10 >= c01. Rows run over a = c10 + c11 =
// 1..n/2, b = c01 + c11 = 1..a, c01 = 0..b. Rows print their counts in the
// order c00, c10, c01, c11 (as the published tables do, whatever their label
// row says), and each row holds the natural log of the probability of one
// particular sample (every haplotype's alleles given) with those counts.
#pragma once

#include <array>
#include <cstddef>
#include <iosfwd>
#include <string>
#include <vector>

#include "records.h"
#include "size_history.h"

namespace qz {

using Config = std::array<int, 4>;  // c00, c10, c01, c11

// Number of rows of a table for n haplotypes (64-bit: it passes the int
// range near n = 4,700).
long long config_row_count(int n);
Config canonical_config(Config c, int n);
// Row number of a canonical configuration (independent of n). The rules of
// canonical form and row order are the analysis's own (OrderPtHap,
// CanonIndex), so tables and the analysis cannot disagree.
int config_row_index(const Config& canonical);
// All canonical configurations with both SNPs polymorphic, in row order.
std::vector<Config> canonical_configs(int n);

std::vector<double> uniform_rate_grid(int numRate, double maxRate);

// A lookup table as the programs hold it: the analysis's record of the rows
// and values, with the header's theta and the size history the table was
// made under. The record is the one the analysis searches with, so a table
// read, derived or rounded here is handed to it as it is (`lik`), never
// copied into another form.
struct LdhatTable {
  // numHap; rateGrid and numRate: the grid (uniform from 0 in every table
  // read from a file, the grid asked for in one computed or simulated);
  // configCounts: 4 counts a row in row order, numConfig rows; configLik:
  // the log-likelihoods, row r and rate k at r * numRate + k.
  LikTable lik{};
  double theta = 0;            // per-site mutation rate the table was made for
  SizeHistory sizes;           // the size history the table was made under
  bool sizesRecorded = false;  // the file held the history's record (read_table_sizes)

  int numHap() const { return lik.numHap; }
  size_t num_rows() const { return static_cast<size_t>(lik.numConfig); }
  size_t num_rate() const { return static_cast<size_t>(lik.numRate); }
  const std::vector<double>& rates() const { return lik.rateGrid; }
  Config config(size_t row) const {
    const int* c = &lik.configCounts[4 * row];
    return {c[0], c[1], c[2], c[3]};
  }
  double at(size_t row, size_t rate) const { return lik.configLik[row * num_rate() + rate]; }
  // Row-major: row x rate.
  const std::vector<double>& values() const { return lik.configLik; }
  std::vector<double>& values() { return lik.configLik; }
};

// A table for numHap haplotypes at the grid `rates` with every canonical
// row's counts in row order and no values yet: its maker fills values()
// with num_rows() x num_rate() of them.
LdhatTable canonical_table(int numHap, double theta, std::vector<double> rates);

// The size history a table was made under is recorded on a line of its own
// between the header and the rate labels, "sizes START:SIZE,..." (the text
// form of size_history.h), written only when it is not constant. Readers of
// the published layout skip whatever stands there up to the label ending in
// 'o' ("Rho"), and the record holds no 'o', so Quenzar and every reader of
// the published tables read such a table unchanged; a table without the
// record (the published ones, and those made without a history) reads as
// made under constant size, which `recorded` tells apart.
//
// Reads the header of a table and the record from the text before the rate
// labels: true with the history when there is one, false when there is
// none; *theta (when given) is the header's theta. Throws ToolError naming
// `name` when the header or the record cannot be read.
bool read_table_sizes(std::istream& in, const std::string& name, SizeHistory& sizes, double* theta = nullptr);

// How a table file is read; both give the one table, with its theta and
// history, and throw ToolError with one line naming the file.
enum class TableRead {
  // The tools' checks: the header, the rate labels, and every canonical row
  // in order with numRate finite values; the message names the row and what
  // was expected.
  kStrict,
  // As Quenzar reads it: the analysis's reader (its header checks, rows as
  // the file has them, its messages), then theta and the history from the
  // header, so that an analysis on the table equals Quenzar's on the file.
  kAsQuenzar,
};

// Reads a table strictly (TableRead::kStrict) from a stream; `name` names it
// in messages and is the record's file (the row at fault its place). A file
// that cannot be opened gives "cannot open table 'PATH'", the path its file and token.
LdhatTable read_lk_table(std::istream& in, const std::string& name);
LdhatTable read_lk_table_file(const std::string& path, TableRead how = TableRead::kStrict);

// Writes the published layout with the given number of decimals.
void write_lk_table(std::ostream& out, const LdhatTable& t, int decimals = 2);
// The same with the header's largest rate and the rate labels taken from
// `grid` (t.num_rate() rates) in place of t's grid: a table rounded by
// round_as_written, written as the file of the table it was rounded from
// (whose values print the same at those decimals).
void write_lk_table(std::ostream& out, const LdhatTable& t, int decimals, const std::vector<double>& grid);
// Writes the layout to the file path through the atomic writer, row by row
// as it is formatted (the text is never held whole); a device or FIFO
// (/dev/null) is written in place as ReplaceFile writes it. Throws ToolError
// "cannot write 'PATH': REASON", leaving path unchanged.
void write_lk_table_file(const std::string& path, const LdhatTable& t, int decimals = 2);

// Makes t the table the analysis's reader reads from t's file written with
// the given number of decimals (write_lk_table), without the text: the
// values rounded to the decimals as they are written and read back, the
// grid the reader makes from the largest rate's label (one decimal). Throws
// ToolError with the reader's message about `name` where a value would not
// read back (not finite; the record's file `name`, place the row, token the
// text of the value); t is then of no use.
void round_as_written(LdhatTable& t, int decimals, const std::string& name);

}  // namespace qz
