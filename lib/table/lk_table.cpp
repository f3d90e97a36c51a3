#include "lk_table.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <istream>
#include <ostream>
#include <sstream>
#include <utility>
#include <vector>

#include "atomicfile.h"
#include "fail.h"
#include "inputguard.h"
#include "ldhat_files.h"
#include "readfile.h"
#include "report.h"
#include "singlelik.h"

namespace qz {

long long config_row_count(int n) { return NumCanonConfig(n); }

Config canonical_config(Config c, int n) {
  int counts[9] = {c[0], c[1], c[2], c[3], 0, 0, 0, 0, 0};
  OrderPtHap(counts, n);
  return {counts[0], counts[1], counts[2], counts[3]};
}

int config_row_index(const Config& c) {
  const int counts[9] = {c[0], c[1], c[2], c[3], 0, 0, 0, 0, 0};
  return CanonIndex(counts);
}

namespace {

// Calls f with every canonical configuration of n haplotypes in row order
// (a = c10 + c11 = 1..n/2, b = c01 + c11 = 1..a, c01 = 0..b) until it
// returns false.
template <class F>
void ForEachCanonical(int n, F f) {
  for (int a = 1; a <= n / 2; ++a)
    for (int b = 1; b <= a; ++b)
      for (int c01 = 0; c01 <= b; ++c01) {
        const int c11 = b - c01, c10 = a - c11;
        if (!f(Config{n - a - b + c11, c10, c01, c11})) return;
      }
}

}  // namespace

std::vector<Config> canonical_configs(int n) {
  std::vector<Config> out;
  ForEachCanonical(n, [&](const Config& c) {
    out.push_back(c);
    return true;
  });
  return out;
}

std::vector<double> uniform_rate_grid(int numRate, double maxRate) {
  std::vector<double> g(static_cast<size_t>(numRate));
  for (int k = 0; k < numRate; ++k) g[static_cast<size_t>(k)] = numRate == 1 ? maxRate : maxRate * k / (numRate - 1);
  return g;
}

namespace {

// A failure of the table file `name`: "NAME: TEXT", where TEXT names the
// place (a row) itself when there is one.
Error TableError(const std::string& name, const std::string& text, const std::string& place = "",
                 const std::string& token = "") {
  Error e = FileError(name, text);
  e.place = place;
  e.token = token;
  e.join = Error::Join::kInText;
  return e;
}

class TokenReader {
 public:
  TokenReader(std::istream& in, const std::string& name) : in_(in), name_(name) {}
  template <typename T>
  // `place` is the row the number belongs to ("" in the header).
  T number(const std::string& what, const std::string& place = "") {
    T v{};
    if (!(in_ >> v))
      fail(TableError(name_, std::string(in_.eof() ? "file ends where " : "bad token where ") + what + " was expected",
                      place));
    return v;
  }
  // Skips characters up to and including `c`.
  void skip_past(char c, const std::string& where) {
    int ch;
    while ((ch = in_.get()) != EOF)
      if (ch == c) return;
    fail(TableError(name_, "file ends before the '" + std::string(1, c) + "' of " + where, where));
  }

 private:
  std::istream& in_;
  const std::string& name_;
};

// The bytes left in a stream that can seek (a file, a string), or 0 when it
// cannot tell.
unsigned long long BytesLeft(std::istream& in) {
  const std::streampos at = in.tellg();
  if (at < 0) return 0;
  in.seekg(0, std::ios::end);
  const std::streampos end = in.tellg();
  in.clear();
  in.seekg(at);
  return end > at ? static_cast<unsigned long long>(end - at) : 0;
}

// The history of a "sizes ..." record in the text before the rate labels:
// false (and a constant history) when there is none.
bool sizes_record(const std::string& text, const std::string& name, SizeHistory& sizes) {
  std::istringstream in(text);
  std::string word;
  sizes = SizeHistory();
  while (in >> word) {
    if (word != "sizes") continue;
    std::string h;
    if (!(in >> h)) fail(TableError(name, "the size history record 'sizes' has no history"));
    sizes = parse_size_history(h, name, "the size history record");
    return true;
  }
  return false;
}

}  // namespace

bool read_table_sizes(std::istream& in, const std::string& name, SizeHistory& sizes, double* theta) {
  // The six header numbers, then the text up to the label's 'o'.
  double v[6];
  for (double& x : v)
    if (!(in >> x)) fail(TableError(name, "not a lookup table (the header cannot be read)"));
  if (theta) *theta = v[3];
  std::string before;
  int ch;
  while ((ch = in.get()) != EOF && ch != 'o') before += static_cast<char>(ch);
  return sizes_record(before, name, sizes);
}

LdhatTable canonical_table(int numHap, double theta, std::vector<double> rates) {
  LdhatTable t;
  t.theta = theta;
  LikTable& k = t.lik;
  k.numHap = numHap;
  k.numRate = static_cast<int>(rates.size());
  k.rateGrid = std::move(rates);
  k.numConfig = static_cast<int>(config_row_count(numHap));
  k.configCounts.reserve(4 * static_cast<size_t>(k.numConfig));
  ForEachCanonical(numHap, [&](const Config& c) {
    k.configCounts.insert(k.configCounts.end(), c.begin(), c.end());
    return true;
  });
  return t;
}

LdhatTable read_lk_table(std::istream& in, const std::string& name) {
  TokenReader r(in, name);
  const int numHap = r.number<int>("the number of haplotypes");
  int numConfig = r.number<int>("the number of rows");
  r.number<int>("the integer of the second header line");
  const double theta = r.number<double>("theta");
  int numRate = r.number<int>("the number of rates");
  double maxRate = r.number<double>("the largest rate");
  if (numHap < 2 || numHap > 100000) fail(TableError(name, "the number of haplotypes " + std::to_string(numHap) + " is out of range", "",
                    std::to_string(numHap)));
  if (numConfig != config_row_count(numHap))
    fail(TableError(name,
                    "header says " + std::to_string(numConfig) + " rows but " + std::to_string(numHap) +
                        " haplotypes have " + std::to_string(config_row_count(numHap)),
                    "", std::to_string(numConfig)));
  if (numRate < 2 || numRate > 100000) fail(TableError(name, "the number of rates " + std::to_string(numRate) + " is out of range", "",
                    std::to_string(numRate)));
  const double bytes = static_cast<double>(numConfig) * (numRate * sizeof(double) + sizeof(Config));
  if (!FitsInMemory(bytes))
    fail(TableError(name, "the table's " + std::to_string(numConfig) + " rows of " + std::to_string(numRate) +
                              " rates need more memory than this machine has"));
  SizeHistory sizes;
  bool recorded;
  {
    std::string before;
    int ch;
    while ((ch = in.get()) != EOF && ch != 'o') before += static_cast<char>(ch);
    if (ch == EOF) fail(TableError(name, "file ends before the 'o' of the rate labels (\"Rho\")"));
    recorded = sizes_record(before, name, sizes);
  }
  std::vector<double> labels(static_cast<size_t>(numRate));
  for (double& v : labels) v = r.number<double>("a rate label");
  if (!(labels.back() > 0)) fail(TableError(name, "the largest rate label must be positive"));
  (void)maxRate;
  // The rows are checked against the canonical order as they are read and
  // the table is made once the text has held them all, so that a header
  // claiming more rows than its text holds costs no memory: the values are
  // reserved whole only when the rest of the text can hold them (a byte at
  // least for every count and value), else they grow as rows are read.
  const size_t nr = static_cast<size_t>(numRate);
  const unsigned long long rows = static_cast<unsigned long long>(numConfig);
  std::vector<double> lik;
  if (BytesLeft(in) >= rows * (nr + 4)) lik.reserve(rows * nr);
  size_t row = 0;
  ForEachCanonical(numHap, [&](const Config& want) {
    std::string where = "row " + std::to_string(row + 1);
    r.skip_past('#', where);
    Config c;
    for (int& x : c) x = r.number<int>("a count of " + where, where);
    if (c != want) {
      std::ostringstream msg;
      msg << where << " has counts " << c[0] << " " << c[1] << " " << c[2] << " " << c[3]
          << ", expected " << want[0] << " " << want[1] << " " << want[2] << " " << want[3];
      fail(TableError(name, msg.str(), where));
    }
    r.skip_past(':', where);
    for (size_t k = 0; k < nr; ++k) {
      double v = r.number<double>("a log-likelihood of " + where, where);
      if (!std::isfinite(v)) fail(TableError(name, where + " holds a value that is not finite", where));
      lik.push_back(v);
    }
    ++row;
    return true;
  });
  LdhatTable t = canonical_table(numHap, theta, uniform_rate_grid(numRate, labels.back()));
  t.sizes = std::move(sizes);
  t.sizesRecorded = recorded;
  t.values() = std::move(lik);
  return t;
}

namespace {

// The name the quiet console of the analysis's reader gives its messages;
// LastMessage takes it off again.
const char kReaderProgram[] = "quenzar-table";

LdhatTable read_as_quenzar(const std::string& path) {
  LdhatTable t;
  QuietFailure failure;
  if (!LoadLikTableQuietly(path, kReaderProgram, t.lik, failure))
    fail(failure.file.empty() && failure.text.empty() ? FileError(path, "cannot read the lookup table")
                                                        : QuietReaderError(failure));
  std::ifstream in(path, std::ios::binary);
  t.sizesRecorded = read_table_sizes(in, path, t.sizes, &t.theta);
  return t;
}

}  // namespace

LdhatTable read_lk_table_file(const std::string& path, TableRead how) {
  if (how == TableRead::kAsQuenzar) return read_as_quenzar(path);
  std::ifstream in(path);
  if (!in) {
    fail(NamedFileError(path, "cannot open table '" + path + "'"));
  }
  return read_lk_table(in, path);
}

void write_lk_table(std::ostream& out, const LdhatTable& t, int decimals) { write_lk_table(out, t, decimals, t.rates()); }

void write_lk_table(std::ostream& out, const LdhatTable& t, int decimals, const std::vector<double>& grid) {
  char buf[128];
  std::snprintf(buf, sizeof buf, "%d %zu\n1  %f \n%zu %f\n", t.numHap(), t.num_rows(), t.theta, grid.size(),
                grid.empty() ? 0.0 : grid.back());
  out << buf << (t.sizes.constant() ? "" : "sizes " + t.sizes.text()) << "\n\n";
  out << "Type    00  01  10  11 Rho ";
  for (size_t k = 0; k < grid.size(); ++k) {
    std::snprintf(buf, sizeof buf, k == 0 ? "%6.1f" : "%8.1f", grid[k]);
    out << buf;
  }
  out << " \n\n";
  int width = decimals + 6;
  for (size_t row = 0; row < t.num_rows(); ++row) {
    const Config c = t.config(row);
    std::snprintf(buf, sizeof buf, "%4zu #%4d%4d%4d%4d  : ", row + 1, c[0], c[1], c[2], c[3]);
    out << buf;
    for (size_t k = 0; k < grid.size(); ++k) {
      std::snprintf(buf, sizeof buf, "%*.*f", width, decimals, t.at(row, k));
      out << buf;
    }
    out << " \n";
  }
}

void write_lk_table_file(const std::string& path, const LdhatTable& t, int decimals) {
  const std::string reason =
      ReplaceFileStream(path, [&](std::ostream& out) { write_lk_table(out, t, decimals); });
  if (!reason.empty()) fail(NamedFileError(path, "cannot write '" + path + "': " + reason));
}

void round_as_written(LdhatTable& t, int decimals, const std::string& name) {
  LikTable& out = t.lik;
  const int numRate = out.numRate;
  const int numConfig = out.numConfig;
  char buf[400];
  // The largest rate as its label reads (one decimal), the others spread
  // evenly below it as the reader spreads them.
  if (numRate > 0) {
    std::snprintf(buf, sizeof buf, "%.1f", out.rateGrid.back());
    out.rateGrid.back() = std::strtod(buf, nullptr);
    RetouchRecombRate(out);
  }
  for (int c = 0; c < numConfig; ++c) {
    double* lik = &out.configLik[static_cast<size_t>(c) * numRate];
    for (int k = 0; k < numRate; ++k) {
      std::snprintf(buf, sizeof buf, "%.*f", decimals, lik[k]);
      const double v = std::strtod(buf, nullptr);
      if (!std::isfinite(v)) {
        const std::string row = "row " + std::to_string(c + 1);
        fail(TableError(name,
                        row + " of " + std::to_string(numConfig) + ": log-likelihood " + std::to_string(k + 1) +
                            " of " + std::to_string(numRate) + " cannot be read (found " + ShowToken(buf) + ")",
                        row, buf));
      }
      lik[k] = v;
    }
  }
}

}  // namespace qz
