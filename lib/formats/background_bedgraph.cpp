/*
 * Writes background rates as a bedGraph track and reads them back as rows. The reader goes line by
 * line and stops at the first malformed one, so a returned vector holds every data line in file
 * order.
 */
#include "background_bedgraph.h"

#include "fail.h"
#include "text_lines.h"

namespace qz {

std::string BackgroundPath(const std::string& prefix) { return prefix + ".background.bedGraph"; }

std::string FormatBackgroundBedGraph(const std::vector<ScanBackground>& rows) {
  std::string s =
      "track type=bedGraph name=quenzar_background description=\"quenzar-scan background rate "
      "(4Ne*r per kb) of each window core, over its analysed SNPs; 0.015 is the grid's floor, "
      "a bound\"\n";
  // Rates are written with three decimals, so a reread file gives the rounded rate, not the one in
  // memory.
  for (const ScanBackground& b : rows)
    s += b.chrom + "\t" + std::to_string(b.start) + "\t" + std::to_string(b.end) + "\t" +
         FixedText(b.rate, 3) + "\n";
  return s;
}

std::vector<ScanBackground> ReadBackgroundBedGraph(const std::string& path) {
  std::vector<ScanBackground> rows;
  const std::vector<std::string> lines = ReadLines(path, "background bedGraph file");
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (Blank(line) || line[0] == '#' || line.compare(0, 5, "track") == 0 ||
        line.compare(0, 7, "browser") == 0)
      continue;
    // Names the line only, for faults of the whole row or of start and end together; each number
    // gets its own place naming its column.
    const Error at = FieldAt(path, i);
    const std::vector<std::string> f = SplitTabs(line);
    if (f.size() != 4)
      Refuse(at, "", std::to_string(f.size()) + " tab-separated fields where 4 are expected (chrom, start, end, value)");
    ScanBackground b;
    b.chrom = f[0];
    if (b.chrom.empty()) Refuse(at, "", "the chromosome name is empty");
    b.start = IntegerAt(f[1], FieldAt(path, i, "start"));
    b.end = IntegerAt(f[2], FieldAt(path, i, "end"));
    CheckBedSpan(b.start, b.end, at);
    b.rate = NonNegative(f[3], FieldAt(path, i, "value"));
    rows.push_back(std::move(b));
  }
  return rows;
}

}  // namespace qz
