/*
 * Writes sequence and locs text, and reads a results file into a region with its hotspots. The
 * reader depends on line order: the first line fills the region, and each later one becomes a
 * hotspot.
 */
#include "ldhat_files.h"

#include <cstdio>

#include "fail.h"
#include "text_lines.h"

namespace qz {

std::string format_sites(const std::vector<std::string>& rows, bool genotypes) {
  // The first row sets the SNP count for all, so rows must be equally long.
  size_t s = rows.empty() ? 0 : rows[0].size();
  std::string out = std::to_string(rows.size()) + " " + std::to_string(s) + " " + (genotypes ? "2" : "1") + "\n";
  for (size_t i = 0; i < rows.size(); ++i) {
    out += ">Seq" + std::to_string(i + 1) + "\n";
    // 120 characters become lines of 50, 50 and 20. With no SNPs the loop writes nothing, so a
    // blank line stands for the sequence.
    for (size_t j = 0; j < s; j += 50) out += rows[i].substr(j, 50) + "\n";
    if (s == 0) out += "\n";
  }
  return out;
}

std::string format_locs_milli(const std::vector<long long>& posMilli, double length) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%zu %.3f L\n", posMilli.size(), length);
  std::string out = buf;
  for (long long p : posMilli) {
    // 12045 becomes 12.045; the zero padding keeps it from reading 12.45. Positions must not be
    // negative, as the remainder would carry its own sign.
    std::snprintf(buf, sizeof buf, "%lld.%03lld\n", p / 1000, p % 1000);
    out += buf;
  }
  return out;
}

Error QuietReaderError(const QuietFailure& failure) {
  return failure.file.empty() ? TextError(failure.text) : FileError(failure.file, failure.text);
}

RegionResults ReadResultsFile(const std::string& path) {
  // Only trailing blank lines are dropped; one in the middle fails the field count.
  std::vector<std::string> lines = ReadLines(path, "results file");
  while (!lines.empty() && Blank(lines.back())) lines.pop_back();
  if (lines.empty())
    fail(FileError(path, "the results file is empty; its first line must be the region line "
                         "'0 first_kb last_kb background 0.000'"));
  RegionResults res;
  for (size_t i = 0; i < lines.size(); ++i) {
    const Error at = FieldAt(path, i);
    const std::vector<std::string> f = SplitWhitespace(lines[i]);
    if (f.size() != 5)
      Refuse(at, "", std::to_string(f.size()) + " fields where 5 are expected (index, start, end, rate, gain)");
    const long long index = IntegerAt(f[0], FieldAt(path, i, "index"));
    // The index must equal the 0-based line number, so a missing, repeated or reordered line is
    // refused.
    if (index != static_cast<long long>(i))
      Refuse(at, f[0], "index " + f[0] + " where " + std::to_string(i) + " is expected");
    const double start = NumberAt(f[1], FieldAt(path, i, "start"));
    const double end = NumberAt(f[2], FieldAt(path, i, "end"));
    const double rate = NonNegative(f[3], FieldAt(path, i, "rate"));
    const double gain = NumberAt(f[4], FieldAt(path, i, "gain"));
    // A region may start and end at the same SNP, whereas a hotspot must have positive width. The
    // region line's gain must be a number but is not kept.
    if (i == 0) {
      if (end < start) Refuse(at, f[2], "the last SNP (" + f[2] + ") is before the first (" + f[1] + ")");
      res.firstKb = start;
      res.lastKb = end;
      res.background = rate;
    } else {
      if (end <= start) Refuse(at, f[2], "the hotspot's end (" + f[2] + ") is not after its start (" + f[1] + ")");
      res.hotspots.push_back({static_cast<int>(i), start, end, rate, gain});
    }
  }
  return res;
}

}  // namespace qz
