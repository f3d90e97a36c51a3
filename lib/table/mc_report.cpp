/*
 * Writes the simulation report as lines of text and reads the standard errors back from it. The
 * writer puts a keyword first on each data line, and the reader picks out the "row " lines by that
 * prefix and ignores the rest. Both index the errors as row * rates + rate, so a change to the row
 * line's fields must be made in both.
 */
#include "mc_report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <ostream>
#include <sstream>

#include "fail.h"

namespace qz {

void write_mc_report(std::ostream& out, const McTable& t, double minEss, unsigned long long seed) {
  const LdhatTable& tab = t.table;
  size_t nr = tab.num_rate();
  std::vector<int> weak = weak_rows(t, minEss);
  char buf[200];
  out << "# quenzar-table --simulate report\n";
  out << "haplotypes " << tab.numHap() << "\n";
  std::snprintf(buf, sizeof buf, "theta %g\n", tab.theta);
  out << buf << "seed " << seed << "\nmin_ess " << minEss << "\nweak_rows " << weak.size() << "\n";
  out << "# rate number, rate, genealogies drawn at that rate\n";
  for (size_t k = 0; k < nr; ++k) {
    std::snprintf(buf, sizeof buf, "rate %zu %.4f %lld\n", k + 1, tab.rates()[k], t.genealogiesPerRate[k]);
    out << buf;
  }
  out << "# row, c00 c10 c01 c11, smallest effective number of genealogies over the rates,\n"
         "# ok or weak (below min_ess), then the standard error of the log-likelihood at each rate\n";
  for (size_t r = 0; r < tab.num_rows(); ++r) {
    // Row r holds entries r * nr up to (r + 1) * nr: with 3 rates, row 1 covers 3 to 5. At least
    // one rate is needed.
    double minE = *std::min_element(t.ess.begin() + static_cast<std::ptrdiff_t>(r * nr),
                                    t.ess.begin() + static_cast<std::ptrdiff_t>((r + 1) * nr));
    const Config c = tab.config(r);
    // The flag compares the unrounded minimum: against a min_ess of 100, 99.96 prints as 100.0 but
    // is weak.
    std::snprintf(buf, sizeof buf, "row %zu %d %d %d %d %.1f %s", r + 1, c[0], c[1], c[2], c[3], minE,
                  minE < minEss ? "weak" : "ok");
    out << buf;
    for (size_t k = 0; k < nr; ++k) {
      double se = t.seLog[r * nr + k];
      // Stream extraction cannot parse "inf" or "nan", so a non-finite error goes out as 1e9 to
      // stay readable.
      std::snprintf(buf, sizeof buf, " %.4g", std::isfinite(se) ? se : 1e9);
      out << buf;
    }
    out << "\n";
  }
}

std::vector<double> read_mc_report_errors(const std::string& path, size_t rows, size_t numRate) {
  std::ifstream in(path);
  if (!in) {
    fail(NamedFileError(path, "cannot open report '" + path + "'"));
  }
  std::vector<double> se(rows * numRate, -1);
  std::string line;
  size_t seen = 0;
  while (std::getline(in, line)) {
    if (line.rfind("row ", 0) != 0) continue;
    std::istringstream ss(line.substr(4));
    size_t row;
    int c[4];
    double minE;
    std::string flag;
    // Row numbers start at 1; the range check comes before (row - 1) is used as an index, where 0
    // would wrap.
    if (!(ss >> row >> c[0] >> c[1] >> c[2] >> c[3] >> minE >> flag) || row < 1 || row > rows) {
      Error e = FileError(path, "bad row line '" + line.substr(0, 40) + "'");
      e.token = line.substr(0, 40);
      fail(e);
    }
    for (size_t k = 0; k < numRate; ++k)
      if (!(ss >> se[(row - 1) * numRate + k])) {
        // "FILE: row R has too few errors", the row named in the text.
        Error e = FileError(path, "row " + std::to_string(row) + " has too few errors");
        e.place = "row " + std::to_string(row);
        e.join = Error::Join::kInText;
        fail(e);
      }
    ++seen;
  }
  // Catches a report cut off between rows.
  if (seen != rows) fail(FileError(path, std::to_string(seen) + " rows, expected " + std::to_string(rows)));
  return se;
}

}  // namespace qz
