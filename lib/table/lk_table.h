// Two-locus likelihood lookup tables: canonical configurations, their row
// order, and reading/writing the table file layout.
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

struct LkTable {
  int numHap = 0;
  double theta = 0;             // per-site mutation rate the table was made for
  std::vector<double> rates;    // uniform grid from 0 to rates.back()
  std::vector<Config> configs;  // row order
  std::vector<double> lik;      // row-major: row x rate
  SizeHistory sizes;            // the size history the table was made under
  size_t num_rate() const { return rates.size(); }
  double at(size_t row, size_t rate) const { return lik[row * rates.size() + rate]; }
};

std::vector<double> uniform_rate_grid(int numRate, double maxRate);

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

// Reads a table file, checking that it is complete: the header, the rate
// labels, and every canonical row in order with numRate values. Throws
// ToolError naming the file, the row and what was expected.
LkTable read_lk_table(std::istream& in, const std::string& name);
LkTable read_lk_table_file(const std::string& path);

// Writes the published layout with the given number of decimals.
void write_lk_table(std::ostream& out, const LkTable& t, int decimals = 2);

// The analysis's table of t as it reads t's file written with the given
// number of decimals (write_lk_table), without the text: the rate grid from
// the largest rate's label, the likelihoods rounded to the decimals and
// read back as the reader reads them. Fails as the reader would, with its
// message about `name` in error, when a value would not read back (not
// finite).
bool to_lik_table(const LkTable& t, int decimals, const std::string& name, LikTable& out,
                  std::string& error);

}  // namespace qz
