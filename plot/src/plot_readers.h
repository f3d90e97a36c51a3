// Readers of the files the pictures are drawn from: Quenzar's results file,
// quenzar-sim's truth file, and the scan's BED, bedGraph and windows table.
// Every reader throws ToolError with one line naming the file, the line
// and what is wrong ("res.txt line 3: ..."). Tables with a header locate
// their columns by name and ignore columns they do not know.
#pragma once

#include <string>
#include <vector>

#include "ldhat_files.h"
#include "recomb_map.h"

namespace qz {

// Quenzar's results file: ReadResultsFile (ldhat_files.h).

// The truth file: one hotspot a line, start and end in kb, rate per kb.
std::vector<Hotspot> ReadTruthFile(const std::string& path);

// A hotspot row of the scan's BED: BED coordinates (0-based start,
// half-open end, bp); rates per kb; pValue and qValue as written ("" when
// the file has no such column or the row holds ".").
struct ScanHotspot {
  std::string chrom, name, flag;
  long long start = 0, end = 0;
  double rate = 0, gain = 0, background = 0;
  std::string pValue, qValue;
};
// A bedGraph row: a window core's background rate per kb, BED coordinates.
struct ScanBackground {
  std::string chrom;
  long long start = 0, end = 0;
  double rate = 0;
};
// A row of windows.tsv. Positions are 1-based inclusive bp, -1 where the
// table holds "."; samples, haplotypes and selected -1 likewise.
// backgroundFlag: "at_min", "at_max" or "". threshold: the gain threshold
// the window's analysis used (calibrated scans), NaN when not given or
// "inf".
struct ScanWindow {
  std::string id, chrom, mode, reason, nextGap, backgroundFlag;
  bool ok = true;
  long long firstBp = -1, lastBp = -1, coreFrom = -1, coreTo = -1;
  long long samples = -1, haplotypes = -1, selected = -1;
  double background = 0;
  bool hasBackground = false;
  double threshold = 0;
  bool hasThreshold = false;
};
struct ScanData {
  std::vector<ScanHotspot> hotspots;
  bool hasPValues = false;  // the BED has a p_value column
  bool calibratedThreshold = false;  // the thresholds differ from -T (--threshold calibrated)
  std::vector<ScanBackground> background;
  std::vector<ScanWindow> windows;
};
ScanData ReadScanFiles(const std::string& bed, const std::string& bedGraph,
                       const std::string& windowsTsv);

// A region to zoom into. For a scan: "CHR", "CHR:FROM-TO" or "CHR:FROM-",
// positions 1-based inclusive bp (commas allowed, as in 1,000,000). A text
// that is one of the known chromosome names is that whole chromosome (so
// "HLA-A*01:01" works); otherwise the name is everything before the last
// ':' that is followed by a range. For a region picture: "FROM-TO" in kb,
// the locs file's units.
struct ScanRegion {
  std::string chrom;
  long long from = 1, to = -1;  // to -1: to the end of the chromosome
};
ScanRegion ParseScanRegion(const std::string& text, const std::vector<std::string>& known = {});
void ParseKbRegion(const std::string& text, double& fromKb, double& toKb);

}  // namespace qz
